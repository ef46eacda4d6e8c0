// The compiled form of an expression: a flat byte string of instructions
// for a stack machine. This unit owns the one instruction table and the one
// function table that the compiler, the evaluator and the disassembler all
// read, so the three can never disagree about an instruction's layout.
//
// Layout: addresses are byte offsets from the start of the code; 16-bit
// operands are little-endian. The code always ends with kEnd and the result
// type letter; a failed compilation writes kInvalid after its partial code.
//
//   BYTE   OPERANDS                          ACTION
//   00     -                                 invalid
//   01     type letter                       end: top of stack is the result
//   02     address (2)                       jump
//   03     -                                 no operation
//   04     length (2), bytes                 push a character literal
//   05     double (8)                        push a number literal
//   06     field offset (2), width (1)       push the field's bytes
//   07     field offset (2), width (1)       push the number written in the field
//   08-0B  -                                 number * / + -
//   0C 0D  -                                 concatenate / concatenate moving blanks
//   0E-20  -                                 comparisons (see kInstructions)
//   21 22  address (2)                       .AND. / .OR. with a short-circuit jump
//   23 24  -                                 .NOT. / negate
//   25     function code (1) [, one more]    call a function (kFunctions)
//   26     address (2)                       IIF: pop the condition, jump when false
//   27     argument count "0" "1" "2"        DATE with a format
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/status.h"

namespace engine::expr {

// Status codes under the names the compiler and evaluator use (the rest
// are those of status.h).
constexpr std::int16_t kUnknownName = kBadFieldName;          // 106
constexpr std::int16_t kRecordTooShort = kBadRecordLength;    // 114
constexpr std::int16_t kBadName = kBadFieldOrFunction;        // 133
constexpr std::int16_t kCorruptCode = kBadCode;               // 139
constexpr std::int16_t kNullString = kIllegalFunction;        // 142
constexpr std::int16_t kReplicateOverflow = kStringSpace;     // 143
constexpr std::int16_t kSpaceOverflow = 144;
constexpr std::int16_t kLpadOverflow = 145;
constexpr std::int16_t kRpadOverflow = 146;
constexpr std::int16_t kStringOverflow = kStringSpaceOrNull;  // 147

enum Op : std::uint8_t {
  kInvalid = 0x00,
  kEnd = 0x01,
  kJump = 0x02,
  kNop = 0x03,
  kPushText = 0x04,
  kPushNumber = 0x05,
  kFieldText = 0x06,
  kFieldNumber = 0x07,
  kMultiply = 0x08,
  kDivide = 0x09,
  kAdd = 0x0A,
  kSubtract = 0x0B,
  kConcat = 0x0C,
  kConcatBlanks = 0x0D,
  kTextEqual = 0x0E,
  kNumberEqual = 0x0F,
  kTextLess = 0x10,
  kNumberLess = 0x11,
  kTextGreater = 0x12,
  kNumberGreater = 0x13,
  kTextNotEqual = 0x14,
  kNumberNotEqual = 0x15,
  kTextLessEqual = 0x16,
  kNumberLessEqual = 0x17,
  kTextGreaterEqual = 0x18,
  kNumberGreaterEqual = 0x19,
  kFoldedEqual = 0x1A,
  kFoldedLess = 0x1B,
  kFoldedGreater = 0x1C,
  kFoldedNotEqual = 0x1D,
  kFoldedLessEqual = 0x1E,
  kFoldedGreaterEqual = 0x1F,
  kTextSame = 0x20,
  kAnd = 0x21,
  kOr = 0x22,
  kNot = 0x23,
  kNegate = 0x24,
  kCall = 0x25,
  kIif = 0x26,
  kDate = 0x27,
  // Fields of later tables stored in binary (see field_text.h): pushed as
  // the number or the text they are shown as.
  kFieldInteger = 0x28,   // 4-byte integer (I, and Visual FoxPro's memo pointers)
  kFieldDouble = 0x29,    // 8-byte double (B)
  kFieldCurrency = 0x2A,  // 8-byte ten-thousandths (Y)
  kFieldDateTime = 0x2B,  // Julian day and milliseconds (T), as text
};

constexpr std::uint8_t kLastOp = kFieldDateTime;

// What follows an instruction byte.
enum class Operands : std::uint8_t {
  kNone,
  kTypeLetter,  // one byte
  kAddress,     // 2 bytes
  kLiteral,     // 2-byte length, then that many bytes
  kDouble,      // 8 bytes
  kField,       // 2-byte offset, 1-byte width
  kFunction,    // function code, and for some functions one more byte
  kCount,       // one byte "0" "1" "2"
};

struct Instruction {
  std::uint8_t byte;
  const char* name;  // the disassembler's mnemonic
  Operands operands;
};

constexpr Instruction kInstructions[] = {
    {kInvalid, "INVALID", Operands::kNone},
    {kEnd, "END", Operands::kTypeLetter},
    {kJump, "JUMP", Operands::kAddress},
    {kNop, "NOP", Operands::kNone},
    {kPushText, "TEXT", Operands::kLiteral},
    {kPushNumber, "NUMBER", Operands::kDouble},
    {kFieldText, "FIELD.C", Operands::kField},
    {kFieldNumber, "FIELD.N", Operands::kField},
    {kMultiply, "MUL", Operands::kNone},
    {kDivide, "DIV", Operands::kNone},
    {kAdd, "ADD", Operands::kNone},
    {kSubtract, "SUB", Operands::kNone},
    {kConcat, "CAT", Operands::kNone},
    {kConcatBlanks, "CAT.BLANKS", Operands::kNone},
    {kTextEqual, "EQ.C", Operands::kNone},
    {kNumberEqual, "EQ.N", Operands::kNone},
    {kTextLess, "LT.C", Operands::kNone},
    {kNumberLess, "LT.N", Operands::kNone},
    {kTextGreater, "GT.C", Operands::kNone},
    {kNumberGreater, "GT.N", Operands::kNone},
    {kTextNotEqual, "NE.C", Operands::kNone},
    {kNumberNotEqual, "NE.N", Operands::kNone},
    {kTextLessEqual, "LE.C", Operands::kNone},
    {kNumberLessEqual, "LE.N", Operands::kNone},
    {kTextGreaterEqual, "GE.C", Operands::kNone},
    {kNumberGreaterEqual, "GE.N", Operands::kNone},
    {kFoldedEqual, "EQ.FOLD", Operands::kNone},
    {kFoldedLess, "LT.FOLD", Operands::kNone},
    {kFoldedGreater, "GT.FOLD", Operands::kNone},
    {kFoldedNotEqual, "NE.FOLD", Operands::kNone},
    {kFoldedLessEqual, "LE.FOLD", Operands::kNone},
    {kFoldedGreaterEqual, "GE.FOLD", Operands::kNone},
    {kTextSame, "SAME.C", Operands::kNone},
    {kAnd, "AND", Operands::kAddress},
    {kOr, "OR", Operands::kAddress},
    {kNot, "NOT", Operands::kNone},
    {kNegate, "NEG", Operands::kNone},
    {kCall, "CALL", Operands::kFunction},
    {kIif, "IIF", Operands::kAddress},
    {kDate, "DATE", Operands::kCount},
    {kFieldInteger, "FIELD.I", Operands::kField},
    {kFieldDouble, "FIELD.B", Operands::kField},
    {kFieldCurrency, "FIELD.Y", Operands::kField},
    {kFieldDateTime, "FIELD.T", Operands::kField},
};
static_assert(sizeof kInstructions / sizeof kInstructions[0] == kLastOp + 1);
constexpr bool InstructionsInByteOrder() {
  for (std::size_t i = 0; i <= kLastOp; ++i)
    if (kInstructions[i].byte != i) return false;
  return true;
}
static_assert(InstructionsInByteOrder());

// Function codes (the byte after kCall).
enum Function : std::uint8_t {
  kLen = 0x00,
  kRecno = 0x01,
  kAbs = 0x02,
  kIifFunction = 0x03,  // compiled inline, never called
  kMax = 0x04,
  kMin = 0x05,
  kVal = 0x06,
  kAsc = 0x07,
  kAt = 0x08,
  kDeleted = 0x09,
  kStr = 0x0A,
  kTime = 0x0B,
  kToday = 0x0C,  // DATE$: today as mm-dd-yyyy
  kChr = 0x0D,
  kRight = 0x0E,
  kLeft = 0x0F,
  kUpper = 0x10,
  kLower = 0x11,
  kCaps = 0x12,
  kTrim = 0x13,
  kRtrim = 0x14,
  kLtrim = 0x15,
  kReplicate = 0x16,
  kSpace = 0x17,
  kSubstr = 0x18,
  kStuff = 0x19,
  kLpad = 0x1A,
  kRpad = 0x1B,
  kStrDollar = 0x1C,
  kStringDollar = 0x1D,
  kInstr = 0x1E,
  kInt = 0x1F,
  kRecord = 0x20,
};

constexpr std::uint8_t kLastFunction = kRecord;

// Argument letters of a function's signature, in source order:
//   C character, N number, I number used as a 16-bit integer,
//   L logical, X any type (both IIF branches the same),
//   P character or number (its type letter follows the function code),
//   i an optional integer compiled as the literal -1 when omitted.
struct FunctionInfo {
  std::uint8_t code;
  const char* name;       // its main name (or its own name for STR$ ...)
  const char* signature;  // see above
  char result;            // C N L, or X for the type of the branches
  bool main_name;         // listed among the main names (prefix rule)
};

constexpr FunctionInfo kFunctions[] = {
    {kLen, "LEN", "C", 'N', true},
    {kRecno, "RECNO", "", 'N', true},
    {kAbs, "ABS", "N", 'N', true},
    {kIifFunction, "IIF", "LXX", 'X', true},
    {kMax, "MAX", "NN", 'N', true},
    {kMin, "MIN", "NN", 'N', true},
    {kVal, "VAL", "C", 'N', true},
    {kAsc, "ASC", "C", 'N', true},
    {kAt, "AT", "CC", 'N', true},
    {kDeleted, "DELETED", "", 'L', true},
    {kStr, "STR", "NIi", 'C', true},
    {kTime, "TIME", "", 'C', true},
    {kToday, "DATE", "", 'C', true},
    {kChr, "CHR", "I", 'C', true},
    {kRight, "RIGHT", "CI", 'C', true},
    {kLeft, "LEFT", "CI", 'C', true},
    {kUpper, "UPPER", "C", 'C', true},
    {kLower, "LOWER", "C", 'C', true},
    {kCaps, "CAPS", "C", 'C', true},
    {kTrim, "TRIM", "C", 'C', true},
    {kRtrim, "RTRIM", "C", 'C', true},
    {kLtrim, "LTRIM", "C", 'C', true},
    {kReplicate, "REPLICATE", "CI", 'C', true},
    {kSpace, "SPACE", "I", 'C', true},
    {kSubstr, "SUBSTR", "CIi", 'C', true},
    {kStuff, "STUFF", "CIIC", 'C', true},
    {kLpad, "LPAD", "CIP", 'C', true},
    {kRpad, "RPAD", "CIP", 'C', true},
    {kStrDollar, "STR$", "N", 'C', false},
    {kStringDollar, "STRING$", "IP", 'C', false},
    {kInstr, "INSTR", "CC", 'N', false},  // with an optional leading start position
    {kInt, "INT", "N", 'N', false},
    {kRecord, "RECORD", "", 'C', true},
};
static_assert(sizeof kFunctions / sizeof kFunctions[0] == kLastFunction + 1);
constexpr bool FunctionsInCodeOrder() {
  for (std::size_t i = 0; i <= kLastFunction; ++i)
    if (kFunctions[i].code != i) return false;
  return true;
}
static_assert(FunctionsInCodeOrder());

// Whether a call of `code` carries one more byte after the function code.
constexpr bool CallHasExtraByte(std::uint8_t code) {
  return code == kLpad || code == kRpad || code == kStringDollar || code == kInstr;
}

// The second set of names, looked up (exactly) before the main names.
struct Alias {
  const char* name;
  std::uint8_t code;
};
constexpr Alias kAliases[] = {
    {"STR$", kStrDollar},    {"CHR$", kChr},     {"RIGHT$", kRight}, {"LEFT$", kLeft},  {"UCASE$", kUpper},
    {"LCASE$", kLower},      {"RTRIM$", kRtrim}, {"LTRIM$", kLtrim}, {"STRING$", kStringDollar},
    {"SPACE$", kSpace},      {"MID$", kSubstr},  {"INSTR", kInstr},  {"INT", kInt},
};

// 16-bit little-endian operand at `at` (the caller has checked the bounds).
inline std::uint16_t ReadWord(std::string_view code, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(code[at]) |
                                    (static_cast<std::uint8_t>(code[at + 1]) << 8));
}

// Bytes of the fixed operands (for kLiteral only its length word).
constexpr std::size_t OperandSize(Operands operands) {
  switch (operands) {
    case Operands::kNone: return 0;
    case Operands::kTypeLetter: return 1;
    case Operands::kAddress: return 2;
    case Operands::kLiteral: return 2;
    case Operands::kDouble: return 8;
    case Operands::kField: return 3;
    case Operands::kFunction: return 1;
    case Operands::kCount: return 1;
  }
  return 0;
}

// The fixed length of every byte as an instruction (its byte and fixed
// operands; 0 for bytes that are no instruction), derived from
// kInstructions, so that measuring an instruction is one table lookup.
struct FixedLengths {
  std::uint8_t bytes[256];
};
constexpr FixedLengths MakeFixedLengths() {
  FixedLengths lengths{};
  for (std::size_t i = 0; i <= kLastOp; ++i)
    lengths.bytes[i] = static_cast<std::uint8_t>(1 + OperandSize(kInstructions[i].operands));
  return lengths;
}
constexpr FixedLengths kFixedLengths = MakeFixedLengths();

// The length a literal's text or a call's extra byte adds to the
// instruction at `pc`, whose fixed part lies inside the code.
inline std::size_t VariableLength(std::string_view code, std::size_t pc) {
  auto byte = static_cast<std::uint8_t>(code[pc]);
  if (byte == kPushText) return ReadWord(code, pc + 1);
  if (byte == kCall) {
    auto function = static_cast<std::uint8_t>(code[pc + 1]);
    return function <= kLastFunction && CallHasExtraByte(function) ? 1 : 0;
  }
  return 0;
}

// The byte length of the instruction at `pc`, operands included; 0 when
// the byte is not an instruction or its operands run past the end.
inline std::size_t InstructionLength(std::string_view code, std::size_t pc) {
  if (pc >= code.size()) return 0;
  std::size_t length = kFixedLengths.bytes[static_cast<std::uint8_t>(code[pc])];
  if (length == 0 || pc + length > code.size()) return 0;
  length += VariableLength(code, pc);
  return pc + length > code.size() ? 0 : length;
}

// The code as text for tests and debugging: "MNEMONIC operands" per
// instruction, separated by "; " (addresses as @offset, literals quoted,
// fields as offset,width); damaged or truncated code ends with "?".
std::string Disassemble(std::string_view code);

}  // namespace engine::expr
