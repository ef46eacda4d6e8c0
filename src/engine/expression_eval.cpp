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
#include "engine/field_text.h"
#include "engine/number_text.h"

namespace engine {
namespace expr {
namespace {

constexpr std::size_t kStackStart = 512;
constexpr std::size_t kStackStep = 256;
// The host's string space for the value stack.
constexpr std::size_t kStackLimit = std::size_t{1} << 20;

EvaluatorState g_evaluator;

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

// a to z as A to Z, every other byte as itself.
struct FoldTable {
  unsigned char bytes[256];
};
constexpr FoldTable MakeFoldTable() {
  FoldTable table{};
  for (int i = 0; i < 256; ++i) table.bytes[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  return table;
}
constexpr FoldTable kFold = MakeFoldTable();

// Only the length of the shorter operand counts, a to z as A to Z.
int CompareFolded(std::string_view left, std::string_view right) {
  std::size_t common = left.size() < right.size() ? left.size() : right.size();
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char a = kFold.bytes[static_cast<unsigned char>(left[i])];
    unsigned char b = kFold.bytes[static_cast<unsigned char>(right[i])];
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

// What Step gives instead of the next instruction's address: the end
// instruction has been run, or the evaluation failed. Both lie above any
// address.
constexpr std::size_t kFinished = static_cast<std::size_t>(-2);
constexpr std::size_t kStop = static_cast<std::size_t>(-1);

class Evaluation {
 public:
  Evaluation(std::string_view code, double recno, std::string_view record)
      : code_(code), machine_(g_evaluator, recno, record) {}

  std::int16_t Run(std::string& result);

 private:
  std::size_t Step(std::string_view code, std::size_t pc, std::uint8_t op, std::size_t length,
                   std::string& result);
  std::size_t Jump(std::size_t pc, std::size_t target);
  std::size_t Corrupt();
  bool Field(std::string_view code, std::size_t pc, bool number);
  bool BinaryField(std::string_view code, std::size_t pc, std::uint8_t op);
  bool Arithmetic(std::uint8_t op);
  bool Concatenate(bool move_blanks);
  bool Compare(std::uint8_t op);
  std::size_t ShortCircuit(std::string_view code, std::size_t pc, bool decides_on);
  void Finish(char type, std::string& result);
  std::int16_t Done(std::string& result);

  const std::string_view code_;
  Machine machine_;
};

// The program counter and the code live in locals, so that they stay in
// registers across the calls into the functions. Each instruction's fixed
// part is measured against the end of the code here; a literal's text and
// a call's extra byte are measured by their own cases.
std::int16_t Evaluation::Run(std::string& result) {
  const std::string_view code = code_;
  std::size_t pc = 0;
  while (pc < code.size()) {
    auto op = static_cast<std::uint8_t>(code[pc]);
    std::size_t length = kFixedLengths.bytes[op];
    if (length == 0 || pc + length > code.size()) break;
    pc = Step(code, pc, op, length, result);
    if (pc >= kFinished) return Done(result);
  }
  machine_.Fail(kCorruptCode);
  return Done(result);
}

std::int16_t Evaluation::Done(std::string& result) {
  if (machine_.status() != 0) result.clear();
  return machine_.status();
}

// One instruction; gives the next one's address, kFinished or kStop.
[[gnu::always_inline]] inline std::size_t Evaluation::Step(std::string_view code, std::size_t pc, std::uint8_t op,
                                                           std::size_t length, std::string& result) {
  bool done = true;
  switch (op) {
    case kInvalid: return Corrupt();
    case kEnd: Finish(code[pc + 1], result); return kFinished;
    case kJump: return Jump(pc, ReadWord(code, pc + 1));
    case kNop: break;
    case kPushText:
      length += ReadWord(code, pc + 1);
      if (pc + length > code.size()) return Corrupt();
      done = machine_.Push(code.data() + pc + 3, length - 3);
      break;
    case kPushNumber: done = machine_.Push(code.data() + pc + 1, sizeof(double)); break;
    case kFieldText: done = Field(code, pc, false); break;
    case kFieldNumber: done = Field(code, pc, true); break;
    case kFieldInteger: case kFieldDouble: case kFieldCurrency: case kFieldDateTime:
      done = BinaryField(code, pc, op);
      break;
    case kMultiply: case kDivide: case kAdd: case kSubtract: done = Arithmetic(op); break;
    case kConcat: done = Concatenate(false); break;
    case kConcatBlanks: done = Concatenate(true); break;
    case kAnd: return ShortCircuit(code, pc, false);
    case kOr: return ShortCircuit(code, pc, true);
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
      if (code[pc + 1] == static_cast<char>(kSubstr)) {
        done = Substring(machine_);
        break;
      }
      length += VariableLength(code, pc);
      if (pc + length > code.size()) return Corrupt();
      done = CallFunction(machine_, static_cast<std::uint8_t>(code[pc + 1]), length > 2 ? code[pc + 2] : '\0');
      break;
    }
    case kIif: {
      bool condition = false;
      if (!machine_.PopLogical(condition)) return kStop;
      if (!condition) return Jump(pc, ReadWord(code, pc + 1));
      break;
    }
    case kDate: done = CallDate(machine_, code[pc + 1]); break;
    default: done = Compare(op); break;  // kTextEqual .. kTextSame
  }
  return done ? pc + length : kStop;
}

std::size_t Evaluation::Corrupt() {
  machine_.Fail(kCorruptCode);
  return kStop;
}

// Compiled code only jumps forward; a jump back could loop for ever.
std::size_t Evaluation::Jump(std::size_t pc, std::size_t target) {
  return target <= pc ? Corrupt() : target;
}

[[gnu::always_inline]] inline bool Evaluation::Field(std::string_view code, std::size_t pc, bool number) {
  std::size_t offset = ReadWord(code, pc + 1);
  std::size_t width = static_cast<std::uint8_t>(code[pc + 3]);
  std::string_view record = machine_.record();
  if (offset > record.size() || width > record.size() - offset) return machine_.Fail(kRecordTooShort);
  std::string_view bytes = record.substr(offset, width);
  return number ? machine_.PushNumber(TextToNumber(bytes)) : machine_.Push(bytes);
}

bool Evaluation::BinaryField(std::string_view code, std::size_t pc, std::uint8_t op) {
  const std::size_t offset = ReadWord(code, pc + 1);
  const std::size_t width = static_cast<std::uint8_t>(code[pc + 3]);
  const std::string_view record = machine_.record();
  const std::size_t needed = op == kFieldInteger ? 4 : 8;
  if (width != needed) return machine_.Fail(kCorruptCode);
  if (offset > record.size() || width > record.size() - offset) return machine_.Fail(kRecordTooShort);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data() + offset);
  std::uint64_t bits = 0;
  for (std::size_t i = width; i-- > 0;) bits = bits << 8 | bytes[i];
  switch (op) {
    case kFieldInteger: return machine_.PushNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    case kFieldDouble: {
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return machine_.PushNumber(value);
    }
    case kFieldCurrency: return machine_.PushNumber(static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0);
    default: {
      FieldDesc field;
      field.stored = 'T';
      field.width = 8;
      std::string& text = machine_.Scratch();
      text = BinaryFieldText(field, bytes, kDateTimeTextWidth);
      return machine_.Push(text);
    }
  }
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
inline std::size_t Evaluation::ShortCircuit(std::string_view code, std::size_t pc, bool decides_on) {
  bool value = false;
  if (!machine_.PopLogical(value)) return kStop;
  if (value != decides_on) return pc + 3;
  if (!machine_.PushLogical(value)) return kStop;
  return Jump(pc, ReadWord(code, pc + 1));
}

void Evaluation::Finish(char type, std::string& result) {
  if (machine_.Empty()) {
    result.clear();
    return;
  }
  if (type == 'N') {
    double value = 0;
    if (!machine_.PopNumber(value)) return;
    char text[kNumberTextMax];
    result.assign(text, NumberToText(value, text));
    return;
  }
  if (type != 'C' && type != 'L' && type != 'O') {
    machine_.Fail(kCorruptCode);
    return;
  }
  std::string_view value;
  if (!machine_.PopText(value)) return;
  if (value.size() == 1 && result.size() == 1) {
    result[0] = value[0];  // the usual logical result, without a new string
  } else {
    result.assign(value.data(), value.size());
  }
}

// ---- The quick path for selection criteria ----------------------------------
//
// The conditions of the selection commands compile to comparisons of the
// leading part of a character field with a literal,
//   FIELD.C offset,width; NUMBER start; NUMBER length; CALL SUBSTR; TEXT ...; compare
// joined by .AND. and .OR. and ended by END L. Such code runs here without
// the value stack, carrying one logical value from comparison to
// comparison. Whatever this path does not recognise (other instructions,
// two values at once, a record too short for a field, damaged addresses)
// goes to the general evaluator, which works out the same result and
// reports whatever fails.

// Offsets of the parts of one comparison from its first byte.
constexpr std::size_t kStartAt = 4;      // NUMBER start
constexpr std::size_t kLengthAt = 13;    // NUMBER length
constexpr std::size_t kCallAt = 22;      // CALL SUBSTR
constexpr std::size_t kLiteralAt = 24;   // TEXT length, bytes
constexpr std::size_t kLiteralBytesAt = kLiteralAt + 3;

double ReadDouble(const char* bytes) {
  double value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The comparison at `pc`: false when the code there is not one this path
// runs; otherwise its truth, and in `pc` the address after it.
bool SliceComparison(std::string_view code, std::size_t& pc, std::string_view record, bool& truth) {
  if (code.size() - pc < kLiteralBytesAt) return false;
  const char* p = code.data() + pc;
  if (p[0] != kFieldText || p[kStartAt] != kPushNumber || p[kLengthAt] != kPushNumber || p[kCallAt] != kCall ||
      p[kCallAt + 1] != static_cast<char>(kSubstr) || p[kLiteralAt] != kPushText) {
    return false;
  }
  const std::size_t literal_length = ReadWord(code, pc + kLiteralAt + 1);
  const std::size_t compare_at = pc + kLiteralBytesAt + literal_length;
  if (literal_length > kMaxValue || compare_at >= code.size()) return false;
  const auto op = static_cast<std::uint8_t>(code[compare_at]);
  if (op < kTextEqual || op > kTextSame || IsNumberComparison(op)) return false;
  const std::size_t offset = ReadWord(code, pc + 1);
  const std::size_t width = static_cast<std::uint8_t>(p[3]);
  if (offset > record.size() || width > record.size() - offset) return false;
  const std::string_view part = SubstringOf(record.substr(offset, width), ToInt16(ReadDouble(p + kStartAt + 1)),
                                            ToInt16(ReadDouble(p + kLengthAt + 1)));
  const std::string_view literal = code.substr(pc + kLiteralBytesAt, literal_length);
  const int order = IsFoldedComparison(op) ? CompareFolded(part, literal) : CompareBytes(part, literal);
  truth = Holds(op, order);
  pc = compare_at + 1;
  return true;
}

// Runs `code` when it is a chain of such comparisons; false (nothing
// changed) when it is not.
bool RunCriteria(std::string_view code, std::string_view record, std::string& result) {
  std::size_t pc = 0;
  bool value = false;
  bool have_value = false;
  while (pc < code.size()) {
    const auto op = static_cast<std::uint8_t>(code[pc]);
    if (op == kEnd) {
      if (!have_value || pc + 1 >= code.size() || code[pc + 1] != 'L') return false;
      const char letter = value ? 'T' : 'F';
      if (result.size() == 1) {
        result[0] = letter;
      } else {
        result.assign(1, letter);
      }
      return true;
    }
    if (op == kAnd || op == kOr) {
      if (!have_value || code.size() - pc < 3) return false;
      const std::size_t target = ReadWord(code, pc + 1);
      if (value == (op == kOr)) {
        // The left value decides: it stays, and the right operand is skipped.
        if (target <= pc) return false;
        pc = target;
      } else {
        // The right operand's value becomes the result.
        have_value = false;
        pc += 3;
      }
      continue;
    }
    if (have_value || !SliceComparison(code, pc, record, value)) return false;
    have_value = true;
  }
  return false;
}

}  // namespace

int ToInt16Slow(double value) {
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
  stack_ = stack.data();
  capacity_ = stack.size();
  return true;
}

// Push for the cases the quick path leaves: values too long, a buffer
// that must grow, and bytes that lie in the buffer (which growing moves).
bool Machine::PushWithCare(const char* bytes, std::size_t length) {
  if (length > kMaxValue) return Fail(kStackOverflow);
  bool inside = stack_ != nullptr && bytes >= stack_ && bytes < stack_ + capacity_;
  std::size_t from = inside ? static_cast<std::size_t>(bytes - stack_) : 0;
  if (!Reserve(length + kLengthBytes)) return false;
  if (length > 0) std::memmove(stack_ + top_, inside ? stack_ + from : bytes, length);
  EndValue(length);
  return true;
}

bool Machine::PushFill(char byte, std::size_t count) {
  if (count > kMaxValue) return Fail(kStackOverflow);
  if (!Reserve(count + kLengthBytes)) return false;
  std::memset(stack_ + top_, byte, count);
  EndValue(count);
  return true;
}

bool Machine::TopText(char*& bytes, std::size_t& length) {
  std::string_view value;
  if (!PopText(value)) return false;
  top_ += value.size() + kLengthBytes;
  bytes = stack_ + (top_ - kLengthBytes - value.size());
  length = value.size();
  return true;
}

}  // namespace expr

std::int16_t EvaluateCode(std::string_view code, double recno, std::string_view record, std::string& result) {
  if (expr::RunCriteria(code, record, result)) return 0;
  try {
    expr::Evaluation evaluation(code, recno, record);
    return evaluation.Run(result);
  } catch (const std::bad_alloc&) {
    result.clear();
    return kStackOverflow;  // no room left for the values
  }
}

void ResetExpressionState() {
  std::vector<char>().swap(expr::g_evaluator.stack);
  std::string().swap(expr::g_evaluator.scratch);
}

}  // namespace engine
