// The evaluator's stack machine, shared by the instruction loop
// (expression_eval.cpp) and the function bodies (expression_functions.cpp).
//
// The hot stack operations are always inlined: the evaluator's speed
// rests on them.
//
// Value stack: one byte buffer; each value is its bytes followed by its
// 16-bit length. Character and logical values are their bytes; numbers are
// 8-byte doubles, or 2-byte unsigned counts (LEN, AT, INSTR, ASC) that are
// widened wherever a number is used. The buffer belongs to the program-wide
// evaluator state and keeps its size between evaluations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expression_code.h"

namespace engine::expr {

// The longest character value.
constexpr std::size_t kMaxValue = 32765;

int ToInt16Slow(double value);

// Low 16 bits of a number truncated toward zero, as a signed integer.
inline int ToInt16(double value) {
  if (value > -2147483648.0 && value < 2147483648.0)
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(value) & 0xFFFF));
  return ToInt16Slow(value);
}

struct EvaluatorState {
  std::vector<char> stack;  // the value stack's buffer
  std::string scratch;      // room for building a function's result
};


class Machine {
 public:
  Machine(EvaluatorState& state, double recno, std::string_view record)
      : state_(state), stack_(state.stack.data()), capacity_(state.stack.size()), recno_(recno),
        record_(record) {}

  std::int16_t status() const { return status_; }
  // Keeps the first failure; returns false so callers can `return Fail(..)`.
  bool Fail(std::int16_t status);

  // The bytes may be a popped value still lying in the stack's buffer.
  [[gnu::always_inline]] bool Push(const char* bytes, std::size_t length) {
    if (length > kMaxValue || top_ + length + kLengthBytes > capacity_) return PushWithCare(bytes, length);
    MoveBytes(stack_ + top_, bytes, length);
    EndValue(length);
    return true;
  }
  bool Push(std::string_view bytes) { return Push(bytes.data(), bytes.size()); }
  // Pushes `count` bytes from `from` on of `value`, the value popped last:
  // its bytes are still in place, so a leading part needs no copy.
  bool PushPart(std::string_view value, std::size_t from, std::size_t count) {
    if (value.data() != stack_ + top_) return Push(value.data() + from, count);
    if (from > 0 && count > 0) std::memmove(stack_ + top_, value.data() + from, count);
    EndValue(count);
    return true;
  }
  bool PushFill(char byte, std::size_t count);
  bool PushNumber(double value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return Push(bytes, sizeof bytes);
  }
  bool PushCount(std::uint16_t count) {
    char bytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
    return Push(bytes, sizeof bytes);
  }
  bool PushLogical(bool value) { return Push(value ? "T" : "F", 1); }

  // A popped value's bytes stay readable until the next push.
  [[gnu::always_inline]] bool PopText(std::string_view& value) {
    if (top_ == 0) return Fail(kStackUnderflow);
    std::uint16_t length = 0;
    std::memcpy(&length, stack_ + top_ - kLengthBytes, kLengthBytes);
    top_ -= kLengthBytes + length;
    value = std::string_view(stack_ + top_, length);
    return true;
  }
  // Numbers are 8-byte doubles or 2-byte counts; anything else means the
  // code is damaged.
  [[gnu::always_inline]] bool PopNumber(double& value) {
    std::string_view bytes;
    if (!PopText(bytes)) return false;
    if (bytes.size() == sizeof value) {
      std::memcpy(&value, bytes.data(), sizeof value);
      return true;
    }
    if (bytes.size() != 2) return Fail(kCorruptCode);
    value = static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8);
    return true;
  }
  // A number truncated toward zero, its low 16 bits as a signed integer.
  bool PopInt(int& value) {
    double number = 0;
    if (!PopNumber(number)) return false;
    value = ToInt16(number);
    return true;
  }
  bool PopLogical(bool& value) {
    std::string_view bytes;
    if (!PopText(bytes)) return false;
    char first = bytes.empty() ? ' ' : bytes[0];
    value = first == 'T' || first == 't' || first == 'Y' || first == 'y';
    return true;
  }
  // The top value's bytes, to change in place.
  bool TopText(char*& bytes, std::size_t& length);
  bool Empty() const { return top_ == 0; }

  std::string& Scratch() { return state_.scratch; }
  double recno() const { return recno_; }
  std::string_view record() const { return record_; }

 private:
  static constexpr std::size_t kLengthBytes = 2;

  bool PushWithCare(const char* bytes, std::size_t length);
  // memmove, with short values (numbers, logicals, most literals) moved
  // inline: all loads come before the stores, so overlapping bytes are safe.
  [[gnu::always_inline]] static void MoveBytes(char* to, const char* from, std::size_t length) {
    struct Block {
      char bytes[16];
    };
    if (length > 32) {
      std::memmove(to, from, length);
    } else if (length >= 16) {
      Block head;
      Block tail;
      std::memcpy(&head, from, 16);
      std::memcpy(&tail, from + length - 16, 16);
      std::memcpy(to, &head, 16);
      std::memcpy(to + length - 16, &tail, 16);
    } else if (length >= 8) {
      std::uint64_t head = 0;
      std::uint64_t tail = 0;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + length - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
      std::uint32_t head = 0;
      std::uint32_t tail = 0;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + length - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + length - 4, &tail, 4);
    } else if (length > 0) {
      char first = from[0];
      char middle = from[length / 2];
      char last = from[length - 1];
      to[0] = first;
      to[length / 2] = middle;
      to[length - 1] = last;
    }
  }
  bool Reserve(std::size_t needed);
  // The length follows the bytes, in the host's byte order (the stack
  // never leaves the evaluator).
  void EndValue(std::size_t length) {
    top_ += length;
    auto length16 = static_cast<std::uint16_t>(length);
    std::memcpy(stack_ + top_, &length16, kLengthBytes);
    top_ += kLengthBytes;
  }

  EvaluatorState& state_;
  char* stack_;           // state_.stack's bytes, kept in step when it grows
  std::size_t capacity_;  // state_.stack's size
  double recno_;
  std::string_view record_;
  std::size_t top_ = 0;
  std::int16_t status_ = 0;
};

// SUBSTR(s, start, length) (MID$), which every selection criterion calls,
// so the evaluator runs it without the function dispatch: start below 1
// counts as 1; a negative length (-1 when omitted) or one past the end
// takes the rest.
// The part of `text` SUBSTR gives for `start` and `length`.
inline std::string_view SubstringOf(std::string_view text, int start, int length) {
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return text.substr(text.size());
  std::size_t rest = text.size() - from;
  std::size_t take = length < 0 || static_cast<std::size_t>(length) > rest ? rest : static_cast<std::size_t>(length);
  return text.substr(from, take);
}

[[gnu::always_inline]] inline bool Substring(Machine& m) {
  int length = 0;
  int start = 0;
  std::string_view text;
  if (!m.PopInt(length) || !m.PopInt(start) || !m.PopText(text)) return false;
  std::string_view part = SubstringOf(text, start, length);
  if (part.empty()) return m.Push("", 0);
  return m.PushPart(text, static_cast<std::size_t>(part.data() - text.data()), part.size());
}

// Runs function `code` (the byte after instruction 25) on the machine;
// `extra` is the byte after the code for the functions that carry one.
bool CallFunction(Machine& machine, std::uint8_t code, char extra);
// Instruction 27: DATE with `count` ("0" "1" "2") arguments.
bool CallDate(Machine& machine, char count);


}  // namespace engine::expr
