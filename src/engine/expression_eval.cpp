// The evaluator: runs compiled code on a record buffer with the stack
// machine of expression_machine.h. Whatever bytes it is given as code it
// never reads outside the code, the record or its stack: every instruction
// is measured against the code's end before it runs, every field against
// the record's end, and jumps may only go forward, so every run ends.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/expression.h"
#include "engine/expression_code.h"
#include "engine/expression_machine.h"
#include "engine/number_text.h"

namespace engine {
namespace expr {
namespace {

constexpr std::size_t kStackStart = 512;
constexpr std::size_t kStackStep = 256;
// The host's string space for the value stack.
constexpr std::size_t kStackLimit = std::size_t{1} << 20;
constexpr std::size_t kLengthBytes = 2;

EvaluatorState g_evaluator;

bool IsTrue(char byte) { return byte == 'T' || byte == 't' || byte == 'Y' || byte == 'y'; }

int CompareBytes(std::string_view left, std::string_view right) {
  std::size_t common = left.size() < right.size() ? left.size() : right.size();
  int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
  if (order != 0 || left.size() == right.size()) return order;
  // A proper prefix: the shorter operand offers its own length (modulo
  // 256) against the longer one's next byte; a tie goes to the shorter.
  bool left_shorter = left.size() < right.size();
  int shorter = static_cast<int>((left_shorter ? left.size() : right.size()) & 0xFF);
  int next = static_cast<unsigned char>(left_shorter ? right[common] : left[common]);
  int shorter_first = shorter != next ? shorter - next : -1;
  return left_shorter ? shorter_first : -shorter_first;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the length of the shorter operand counts, a to z as A to Z.
int CompareFolded(std::string_view left, std::string_view right) {
  std::size_t common = left.size() < right.size() ? left.size() : right.size();
  for (std::size_t i = 0; i < common; ++i) {
    auto a = static_cast<unsigned char>(Fold(left[i]));
    auto b = static_cast<unsigned char>(Fold(right[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// The truth of `order` (negative, zero, positive) for comparison `op`.
bool Holds(std::uint8_t op, int order) {
  switch (op) {
    case kTextEqual: case kFoldedEqual: case kTextSame: return order == 0;
    case kTextLess: case kFoldedLess: return order < 0;
    case kTextGreater: case kFoldedGreater: return order > 0;
    case kTextNotEqual: case kFoldedNotEqual: return order != 0;
    case kTextLessEqual: case kFoldedLessEqual: return order <= 0;
    default: return order >= 0;  // kTextGreaterEqual, kFoldedGreaterEqual
  }
}

bool HoldsForNumbers(std::uint8_t op, double left, double right) {
  switch (op) {
    case kNumberEqual: return left == right;
    case kNumberLess: return left < right;
    case kNumberGreater: return left > right;
    case kNumberNotEqual: return left != right;
    case kNumberLessEqual: return left <= right;
    default: return left >= right;  // kNumberGreaterEqual
  }
}

bool IsFoldedComparison(std::uint8_t op) { return op >= kFoldedEqual && op <= kFoldedGreaterEqual; }
bool IsNumberComparison(std::uint8_t op) { return op >= kTextEqual && op <= kNumberGreaterEqual && (op & 1); }

class Evaluation {
 public:
  Evaluation(std::string_view code, double recno, std::string_view record)
      : code_(code), machine_(g_evaluator, recno, record) {}

  std::int16_t Run(std::string& result);

 private:
  bool Step(std::uint8_t op, std::size_t length);
  bool Jump(std::size_t target);
  bool Field(bool number);
  bool Arithmetic(std::uint8_t op);
  bool Concatenate(bool move_blanks);
  bool Compare(std::uint8_t op);
  bool ShortCircuit(bool decides_on);
  bool Finish(char type, std::string& result);

  std::string_view code_;
  Machine machine_;
  std::size_t pc_ = 0;
  bool finished_ = false;
};

std::int16_t Evaluation::Run(std::string& result) {
  while (!finished_) {
    std::size_t length = InstructionLength(code_, pc_);
    if (length == 0) {
      machine_.Fail(kCorruptCode);
      break;
    }
    auto op = static_cast<std::uint8_t>(code_[pc_]);
    if (op == kEnd) {
      Finish(code_[pc_ + 1], result);
      break;
    }
    if (!Step(op, length)) break;
  }
  if (machine_.status() != 0) result.clear();
  return machine_.status();
}

// One instruction other than kEnd; moves pc_ past it (or to its target).
bool Evaluation::Step(std::uint8_t op, std::size_t length) {
  std::size_t next = pc_ + length;
  bool done = true;
  switch (op) {
    case kInvalid: return machine_.Fail(kCorruptCode);
    case kJump: return Jump(ReadWord(code_, pc_ + 1));
    case kNop: break;
    case kPushText: done = machine_.Push(code_.substr(pc_ + 3, length - 3)); break;
    case kPushNumber: {
      double value = 0;
      std::memcpy(&value, code_.data() + pc_ + 1, sizeof value);
      done = machine_.PushNumber(value);
      break;
    }
    case kFieldText: done = Field(false); break;
    case kFieldNumber: done = Field(true); break;
    case kMultiply: case kDivide: case kAdd: case kSubtract: done = Arithmetic(op); break;
    case kConcat: done = Concatenate(false); break;
    case kConcatBlanks: done = Concatenate(true); break;
    case kAnd: return ShortCircuit(false);
    case kOr: return ShortCircuit(true);
    case kNot: {
      bool value = false;
      done = machine_.PopLogical(value) && machine_.PushLogical(!value);
      break;
    }
    case kNegate: {
      double value = 0;
      done = machine_.PopNumber(value) && machine_.PushNumber(-value);
      break;
    }
    case kCall: {
      auto function = static_cast<std::uint8_t>(code_[pc_ + 1]);
      char extra = length > 2 ? code_[pc_ + 2] : '\0';
      done = CallFunction(machine_, function, extra);
      break;
    }
    case kIif: {
      bool condition = false;
      if (!machine_.PopLogical(condition)) return false;
      if (!condition) return Jump(ReadWord(code_, pc_ + 1));
      break;
    }
    case kDate: done = CallDate(machine_, code_[pc_ + 1]); break;
    default: done = Compare(op); break;  // kTextEqual .. kTextSame
  }
  pc_ = next;
  return done;
}

// Compiled code only jumps forward; a jump back could loop for ever.
bool Evaluation::Jump(std::size_t target) {
  if (target <= pc_) return machine_.Fail(kCorruptCode);
  pc_ = target;
  return true;
}

bool Evaluation::Field(bool number) {
  std::size_t offset = ReadWord(code_, pc_ + 1);
  std::size_t width = static_cast<std::uint8_t>(code_[pc_ + 3]);
  std::string_view record = machine_.record();
  if (offset > record.size() || width > record.size() - offset) return machine_.Fail(kRecordTooShort);
  std::string_view bytes = record.substr(offset, width);
  return number ? machine_.PushNumber(TextToNumber(bytes)) : machine_.Push(bytes);
}

bool Evaluation::Arithmetic(std::uint8_t op) {
  double right = 0;
  double left = 0;
  if (!machine_.PopNumber(right) || !machine_.PopNumber(left)) return false;
  switch (op) {
    case kMultiply: return machine_.PushNumber(left * right);
    case kDivide: return right == 0 ? machine_.Fail(kDivideOverflow) : machine_.PushNumber(left / right);
    case kAdd: return machine_.PushNumber(left + right);
    default: return machine_.PushNumber(left - right);
  }
}

// "+" appends the right string to the left one; "-" appends it before the
// left one's trailing blanks ("AB  " - "CD" is "ABCD  ").
bool Evaluation::Concatenate(bool move_blanks) {
  std::string_view right;
  std::string_view left;
  if (!machine_.PopText(right) || !machine_.PopText(left)) return false;
  if (left.size() + right.size() > kMaxValue) return machine_.Fail(kStackOverflow);
  std::string& joined = machine_.Scratch();
  std::size_t kept = left.size();
  if (move_blanks)
    while (kept > 0 && left[kept - 1] == ' ') --kept;
  joined.assign(left.data(), kept);
  joined.append(right);
  joined.append(left.size() - kept, ' ');
  return machine_.Push(joined);
}

bool Evaluation::Compare(std::uint8_t op) {
  if (IsNumberComparison(op)) {
    double right = 0;
    double left = 0;
    return machine_.PopNumber(right) && machine_.PopNumber(left) &&
           machine_.PushLogical(HoldsForNumbers(op, left, right));
  }
  std::string_view right;
  std::string_view left;
  if (!machine_.PopText(right) || !machine_.PopText(left)) return false;
  int order = IsFoldedComparison(op) ? CompareFolded(left, right) : CompareBytes(left, right);
  return machine_.PushLogical(Holds(op, order));
}

// .AND. (decides on false) and .OR. (decides on true): when the left value
// decides, push it as "F" or "T" and skip the right operand; otherwise the
// right operand's value becomes the result unchanged.
bool Evaluation::ShortCircuit(bool decides_on) {
  bool value = false;
  if (!machine_.PopLogical(value)) return false;
  if (value == decides_on) return machine_.PushLogical(value) && Jump(ReadWord(code_, pc_ + 1));
  pc_ += 3;
  return true;
}

bool Evaluation::Finish(char type, std::string& result) {
  finished_ = true;
  if (machine_.Empty()) {
    result.clear();
    return true;
  }
  if (type == 'N') {
    double value = 0;
    if (!machine_.PopNumber(value)) return false;
    char text[kNumberTextMax];
    result.assign(text, NumberToText(value, text));
    return true;
  }
  if (type != 'C' && type != 'L' && type != 'O') return machine_.Fail(kCorruptCode);
  std::string_view value;
  if (!machine_.PopText(value)) return false;
  result.assign(value.data(), value.size());
  return true;
}

}  // namespace

EvaluatorState& Evaluator() { return g_evaluator; }

int ToInt16(double value) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::trunc(value), 65536.0);
  if (low < 0) low += 65536.0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low));
}

bool Machine::Fail(std::int16_t status) {
  if (status_ == 0) status_ = status;
  return false;
}

bool Machine::Reserve(std::size_t needed) {
  std::vector<char>& stack = state_.stack;
  if (top_ + needed <= stack.size()) return true;
  std::size_t size = stack.size() < kStackStart ? kStackStart : stack.size();
  while (size < top_ + needed) size += kStackStep;
  if (size > kStackLimit) return Fail(kStackOverflow);
  try {
    stack.resize(size);
  } catch (const std::bad_alloc&) {
    return Fail(kStackOverflow);
  }
  return true;
}

bool Machine::Push(const char* bytes, std::size_t length) {
  if (length > kMaxValue) return Fail(kStackOverflow);
  // The bytes may be a popped value still lying in the buffer, which
  // growing it would move.
  std::vector<char>& stack = state_.stack;
  bool inside = !stack.empty() && bytes >= stack.data() && bytes < stack.data() + stack.size();
  std::size_t from = inside ? static_cast<std::size_t>(bytes - stack.data()) : 0;
  if (!Reserve(length + kLengthBytes)) return false;
  if (length > 0) std::memmove(stack.data() + top_, inside ? stack.data() + from : bytes, length);
  top_ += length;
  stack[top_] = static_cast<char>(length & 0xFF);
  stack[top_ + 1] = static_cast<char>(length >> 8);
  top_ += kLengthBytes;
  return true;
}

bool Machine::PushFill(char byte, std::size_t count) {
  if (count > kMaxValue) return Fail(kStackOverflow);
  if (!Reserve(count + kLengthBytes)) return false;
  std::vector<char>& stack = state_.stack;
  std::memset(stack.data() + top_, byte, count);
  top_ += count;
  stack[top_] = static_cast<char>(count & 0xFF);
  stack[top_ + 1] = static_cast<char>(count >> 8);
  top_ += kLengthBytes;
  return true;
}

bool Machine::PushNumber(double value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return Push(bytes, sizeof bytes);
}

bool Machine::PushCount(std::uint16_t count) {
  char bytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
  return Push(bytes, sizeof bytes);
}

bool Machine::PushLogical(bool value) { return Push(value ? "T" : "F", 1); }

bool Machine::PopText(std::string_view& value) {
  if (top_ == 0) return Fail(kStackUnderflow);
  const char* stack = state_.stack.data();
  std::size_t length = static_cast<std::uint8_t>(stack[top_ - 2]) |
                       (static_cast<std::size_t>(static_cast<std::uint8_t>(stack[top_ - 1])) << 8);
  top_ -= kLengthBytes + length;
  value = std::string_view(stack + top_, length);
  return true;
}

bool Machine::PopNumber(double& value) {
  std::string_view bytes;
  if (!PopText(bytes)) return false;
  if (bytes.size() == sizeof value) {
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
  }
  if (bytes.size() == 2) {
    value = static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8);
    return true;
  }
  return Fail(kCorruptCode);  // not a number: the code is damaged
}

bool Machine::PopInt(int& value) {
  double number = 0;
  if (!PopNumber(number)) return false;
  value = ToInt16(number);
  return true;
}

bool Machine::PopLogical(bool& value) {
  std::string_view bytes;
  if (!PopText(bytes)) return false;
  value = !bytes.empty() && IsTrue(bytes[0]);
  return true;
}

bool Machine::TopText(char*& bytes, std::size_t& length) {
  std::string_view value;
  if (!PopText(value)) return false;
  top_ += value.size() + kLengthBytes;
  bytes = state_.stack.data() + (top_ - kLengthBytes - value.size());
  length = value.size();
  return true;
}

}  // namespace expr

std::int16_t EvaluateCode(std::string_view code, double recno, std::string_view record, std::string& result) {
  try {
    expr::Evaluation evaluation(code, recno, record);
    return evaluation.Run(result);
  } catch (const std::bad_alloc&) {
    result.clear();
    return kNoMemory;
  }
}

void ResetExpressionState() {
  std::vector<char>().swap(expr::g_evaluator.stack);
  std::string().swap(expr::g_evaluator.scratch);
}

}  // namespace engine
