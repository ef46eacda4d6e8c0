// The evaluator's stack machine, shared by the instruction loop
// (expression_eval.cpp) and the function bodies (expression_functions.cpp).
//
// Value stack: one byte buffer; each value is its bytes followed by its
// 16-bit length. Character and logical values are their bytes; numbers are
// 8-byte doubles, or 2-byte unsigned counts (LEN, AT, INSTR, ASC) that are
// widened wherever a number is used. The buffer belongs to the program-wide
// evaluator state and keeps its size between evaluations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expression_code.h"

namespace engine::expr {

// The longest character value.
constexpr std::size_t kMaxValue = 32765;

struct EvaluatorState {
  std::vector<char> stack;  // the value stack's buffer
  std::string scratch;      // room for building a function's result
};

// The one evaluator state of the program.
EvaluatorState& Evaluator();

class Machine {
 public:
  Machine(EvaluatorState& state, double recno, std::string_view record)
      : state_(state), recno_(recno), record_(record) {}

  std::int16_t status() const { return status_; }
  // Keeps the first failure; returns false so callers can `return Fail(..)`.
  bool Fail(std::int16_t status);

  bool Push(const char* bytes, std::size_t length);
  bool Push(std::string_view bytes) { return Push(bytes.data(), bytes.size()); }
  bool PushFill(char byte, std::size_t count);
  bool PushNumber(double value);
  bool PushCount(std::uint16_t count);
  bool PushLogical(bool value);

  // A popped value's bytes stay readable until the next push.
  bool PopText(std::string_view& value);
  bool PopNumber(double& value);
  // A number truncated toward zero, its low 16 bits as a signed integer.
  bool PopInt(int& value);
  bool PopLogical(bool& value);
  // The top value's bytes, to change in place.
  bool TopText(char*& bytes, std::size_t& length);
  bool Empty() const { return top_ == 0; }

  std::string& Scratch() { return state_.scratch; }
  double recno() const { return recno_; }
  std::string_view record() const { return record_; }

 private:
  bool Reserve(std::size_t needed);

  EvaluatorState& state_;
  double recno_;
  std::string_view record_;
  std::size_t top_ = 0;
  std::int16_t status_ = 0;
};

// Runs function `code` (the byte after instruction 25) on the machine;
// `extra` is the byte after the code for the functions that carry one.
bool CallFunction(Machine& machine, std::uint8_t code, char extra);
// Instruction 27: DATE with `count` ("0" "1" "2") arguments.
bool CallDate(Machine& machine, char count);

// Low 16 bits of a number truncated toward zero, as a signed integer.
int ToInt16(double value);

}  // namespace engine::expr
