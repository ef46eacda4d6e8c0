// Instruction lengths and the disassembler, both driven by kInstructions.
#include "engine/expression_code.h"

#include <cstdio>
#include <cstring>

#include "engine/number_text.h"

namespace engine::expr {
namespace {

// Fixed operand sizes; kLiteral gives only its length word.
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

void AppendNumber(double value, std::string& out) {
  char text[kNumberTextMax];
  std::size_t length = NumberToText(value, text);
  // Drop the sign position of positive numbers.
  out.append(text[0] == ' ' ? text + 1 : text, text[0] == ' ' ? length - 1 : length);
}

void AppendQuoted(std::string_view bytes, std::string& out) {
  out += '"';
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  out += '"';
}

void AppendOperands(std::string_view code, std::size_t pc, const Instruction& ins, std::string& out) {
  switch (ins.operands) {
    case Operands::kNone: return;
    case Operands::kTypeLetter:
    case Operands::kCount: out += ' '; out += code[pc + 1]; return;
    case Operands::kAddress: out += " @" + std::to_string(ReadWord(code, pc + 1)); return;
    case Operands::kLiteral:
      out += ' ';
      AppendQuoted(code.substr(pc + 3, ReadWord(code, pc + 1)), out);
      return;
    case Operands::kDouble: {
      double value = 0;
      std::memcpy(&value, code.data() + pc + 1, sizeof value);
      out += ' ';
      AppendNumber(value, out);
      return;
    }
    case Operands::kField:
      out += ' ' + std::to_string(ReadWord(code, pc + 1)) + ',' +
             std::to_string(static_cast<std::uint8_t>(code[pc + 3]));
      return;
    case Operands::kFunction: {
      auto function = static_cast<std::uint8_t>(code[pc + 1]);
      out += ' ';
      out += function <= kLastFunction ? kFunctions[function].name : "#" + std::to_string(function);
      if (function <= kLastFunction && CallHasExtraByte(function)) {
        out += ' ';
        out += code[pc + 2];
      }
      return;
    }
  }
}

}  // namespace

std::size_t InstructionLength(std::string_view code, std::size_t pc) {
  if (pc >= code.size()) return 0;
  auto byte = static_cast<std::uint8_t>(code[pc]);
  if (byte > kLastOp) return 0;
  const Instruction& ins = kInstructions[byte];
  std::size_t length = 1 + OperandSize(ins.operands);
  if (pc + length > code.size()) return 0;
  if (ins.operands == Operands::kLiteral) length += ReadWord(code, pc + 1);
  if (ins.operands == Operands::kFunction) {
    auto function = static_cast<std::uint8_t>(code[pc + 1]);
    if (function <= kLastFunction && CallHasExtraByte(function)) ++length;
  }
  return pc + length > code.size() ? 0 : length;
}

std::string Disassemble(std::string_view code) {
  std::string out;
  std::size_t pc = 0;
  while (pc < code.size()) {
    if (!out.empty()) out += "; ";
    std::size_t length = InstructionLength(code, pc);
    if (length == 0) {
      out += '?';
      break;
    }
    const Instruction& ins = kInstructions[static_cast<std::uint8_t>(code[pc])];
    out += ins.name;
    AppendOperands(code, pc, ins, out);
    pc += length;
  }
  return out;
}

}  // namespace engine::expr
