// The disassembler, driven by kInstructions.
#include "engine/expression_code.h"

#include <cstdio>
#include <cstring>

#include "engine/number_text.h"

namespace engine::expr {
namespace {

// Turns compiled code back into text, one instruction at a time. Disassemble measures an
// instruction, finds its name by using the byte as table index, and lets AppendOperands decode
// what follows; the helpers append to one shared output string. Measuring has to come first,
// because the operand readers do no bounds checks of their own.
void AppendNumber(double value, std::string& out) {
  char text[kNumberTextMax];
  std::string_view number(text, NumberToText(value, text));
  if (number[0] == ' ') number.remove_prefix(1);  // the sign position of positive numbers
  out.append(number);
}

void AppendQuoted(std::string_view bytes, std::string& out) {
  out += '"';
  for (char c : bytes) {
    // Where char is signed, a byte such as E9 would otherwise be negative and not print as two hex
    // digits.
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
    case Operands::kAddress:
      out += " @";
      out += std::to_string(ReadWord(code, pc + 1));
      return;
    case Operands::kLiteral:
      out += ' ';
      // The text starts 3 bytes in, after the instruction byte and the length word.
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
      out += ' ';
      out += std::to_string(ReadWord(code, pc + 1));
      out += ',';
      out += std::to_string(static_cast<std::uint8_t>(code[pc + 3]));
      return;
    case Operands::kFunction: {
      auto function = static_cast<std::uint8_t>(code[pc + 1]);
      out += ' ';
      // A function code past the table still measures as a two-byte call, so hex 21 prints as #33
      // instead of indexing beyond kFunctions.
      if (function <= kLastFunction) {
        out += kFunctions[function].name;
      } else {
        out += '#';
        out += std::to_string(function);
      }
      if (function <= kLastFunction && CallHasExtraByte(function)) {
        out += ' ';
        out += code[pc + 2];
      }
      return;
    }
  }
}

}  // namespace

std::string Disassemble(std::string_view code) {
  std::string out;
  std::size_t pc = 0;
  while (pc < code.size()) {
    if (!out.empty()) out += "; ";
    std::size_t length = InstructionLength(code, pc);
    // Without a length the next instruction cannot be found, and adding 0 to pc would loop
    // forever.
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
