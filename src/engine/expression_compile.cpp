// The expression compiler: recursive descent, one procedure per binding
// level, every binary level left-associative. Each procedure emits the code
// of what it parsed and returns its type letter (0 after a failure). The
// first failure is kept (sticky status) and ends the compilation.
#include <cstring>
#include <new>

#include "engine/expression.h"
#include "engine/expression_code.h"
#include "engine/expression_lexer.h"

namespace engine {
namespace expr {
namespace {

// Nesting the compiler's working space allows: parentheses, argument
// lists, .NOT. and signs, each taking one level.
constexpr int kMaxNesting = 40;
constexpr std::size_t kMaxCode = 0xFFFF;
constexpr std::size_t kMaxLiteral = 32765;

class Compiler {
 public:
  Compiler(const std::vector<FieldDesc>& fields, std::string_view source, std::string& code)
      : fields_(fields), lexer_(source), code_(code) {}

  // Compiles the whole text; returns the status and the result type.
  std::int16_t Run(char& type);
  // After a failure: where in the text the token it stopped at begins.
  std::size_t FailedAt() const { return failed_at_; }

 private:
  void Advance();
  char Fail(std::int16_t status);
  bool Failed() const { return status_ != 0; }

  char Expression();
  char AndTerm();
  char Relation();
  char Sum();
  char Product();
  char Operand();
  char Group();
  char Prefix(std::uint8_t instruction, Operator op);
  char Name();
  char Field(const FieldDesc& field);

  bool OpenArguments();
  bool CloseArguments();
  bool Separator();
  char Argument(char letter);
  char Call(std::uint8_t function);
  char CallWithSignature(const FunctionInfo& info);
  char Iif();
  char DateWithFormat();
  char Instr();

  void Emit(std::uint8_t byte);
  void EmitWord(std::uint16_t word);
  void EmitNumber(double value);
  void EmitText(std::string_view text);
  std::size_t EmitJump(std::uint8_t instruction);
  void PatchJump(std::size_t at);

  const std::vector<FieldDesc>& fields_;
  Lexer lexer_;
  std::string& code_;
  Token token_;
  std::int16_t status_ = 0;
  int nesting_ = 0;        // levels of the working space in use
  int open_groups_ = 0;    // parentheses and argument lists not yet closed
  std::size_t failed_at_ = 0;
};

bool IsOperand(const Token& token) {
  return token.kind == TokenKind::kName || token.kind == TokenKind::kText || token.kind == TokenKind::kNumber;
}

bool IsOperator(const Token& token, int level) {
  return token.kind == TokenKind::kOperator && InfoOf(token.op).level == level;
}

std::int16_t Compiler::Run(char& type) {
  Advance();
  char result = Failed() ? 0 : Expression();
  if (!Failed() && token_.kind != TokenKind::kEnd) Fail(kBadOperator);
  if (Failed()) {
    code_ += static_cast<char>(kInvalid);
    type = 'E';
    return status_;
  }
  Emit(kEnd);
  Emit(static_cast<std::uint8_t>(result));
  type = result;
  return status_;
}

void Compiler::Advance() {
  if (Failed()) return;
  std::int16_t status = lexer_.Next(token_);
  if (status != 0) Fail(status);
}

char Compiler::Fail(std::int16_t status) {
  if (status_ == 0) {
    status_ = status;
    failed_at_ = lexer_.TokenStart();
  }
  return 0;
}

// expression = and-term { .OR. and-term }
char Compiler::Expression() {
  char left = AndTerm();
  while (!Failed() && token_.Is(Operator::kOr)) {
    if (left != 'L') return Fail(kTypeMismatch);
    std::size_t jump = EmitJump(kOr);
    Advance();
    char right = AndTerm();
    if (Failed()) return 0;
    if (right != 'L') return Fail(kTypeMismatch);
    PatchJump(jump);
  }
  return Failed() ? 0 : left;
}

// and-term = relation { .AND. relation }
char Compiler::AndTerm() {
  char left = Relation();
  while (!Failed() && token_.Is(Operator::kAnd)) {
    if (left != 'L') return Fail(kTypeMismatch);
    std::size_t jump = EmitJump(kAnd);
    Advance();
    char right = Relation();
    if (Failed()) return 0;
    if (right != 'L') return Fail(kTypeMismatch);
    PatchJump(jump);
  }
  return Failed() ? 0 : left;
}

// relation = sum { relational-operator sum }; both sides C or both N.
char Compiler::Relation() {
  char left = Sum();
  while (!Failed() && IsOperator(token_, kRelationLevel)) {
    const OperatorInfo& info = InfoOf(token_.op);
    Advance();
    char right = Sum();
    if (Failed()) return 0;
    if (left != right || (left != 'C' && left != 'N')) return Fail(kTypeMismatch);
    Emit(left == 'C' ? info.text_instruction : info.number_instruction);
    left = 'L';
  }
  return Failed() ? 0 : left;
}

// sum = product { ("+" or "-") product }; both N or both C.
char Compiler::Sum() {
  char left = Product();
  while (!Failed() && IsOperator(token_, kSumLevel)) {
    const OperatorInfo& info = InfoOf(token_.op);
    Advance();
    char right = Product();
    if (Failed()) return 0;
    if (left != right || (left != 'C' && left != 'N')) return Fail(kTypeMismatch);
    Emit(left == 'C' ? info.text_instruction : info.number_instruction);
  }
  return Failed() ? 0 : left;
}

// product = operand { ("*" or "/") operand }; both N. After an operand
// comes an operator or the end of the text.
char Compiler::Product() {
  char left = Operand();
  if (!Failed() && IsOperand(token_)) return Fail(kBadOperator);
  while (!Failed() && IsOperator(token_, kProductLevel)) {
    const OperatorInfo& info = InfoOf(token_.op);
    Advance();
    char right = Operand();
    if (!Failed() && IsOperand(token_)) return Fail(kBadOperator);
    if (Failed()) return 0;
    if (left != 'N' || right != 'N') return Fail(kTypeMismatch);
    Emit(info.number_instruction);
  }
  return Failed() ? 0 : left;
}

// operand = name | literal | "(" expression ")" | function call
//         | .NOT. relation | "-" product | "+" product
char Compiler::Operand() {
  if (Failed()) return 0;
  if (nesting_ >= kMaxNesting) return Fail(kStackOverflow);
  ++nesting_;
  char type = 0;
  switch (token_.kind) {
    case TokenKind::kEnd:
      // The text ended where an operand belongs: inside parentheses or an
      // argument list the ")" is missing; after a binary operator the
      // operator has nothing to work on.
      type = Fail(open_groups_ > 0 ? kMissingRightParen : kTypeMismatch);
      break;
    case TokenKind::kNumber:
      EmitNumber(token_.number);
      Advance();
      type = 'N';
      break;
    case TokenKind::kText:
      EmitText(token_.text);
      Advance();
      type = 'C';
      break;
    case TokenKind::kName:
      type = Name();
      break;
    case TokenKind::kOperator:
      if (token_.op == Operator::kOpen) type = Group();
      else if (token_.op == Operator::kNot) type = Prefix(kNot, Operator::kNot);
      else if (token_.op == Operator::kMinus) type = Prefix(kNegate, Operator::kMinus);
      else if (token_.op == Operator::kPlus) type = Prefix(kNop, Operator::kPlus);
      else type = Fail(kBadOperator);
      break;
  }
  --nesting_;
  return Failed() ? 0 : type;
}

char Compiler::Group() {
  ++open_groups_;
  Advance();
  char type = Expression();
  if (Failed()) return 0;
  if (!token_.Is(Operator::kClose)) return Fail(kMissingRightParen);
  --open_groups_;
  Advance();
  return Failed() ? 0 : type;
}

// .NOT. takes a relation and needs "L"; the signs take a product and need
// "N"; a wrong type (or nothing at all) fails with 136 for all three.
char Compiler::Prefix(std::uint8_t instruction, Operator op) {
  Advance();
  if (Failed()) return 0;
  if (token_.kind == TokenKind::kEnd) return Fail(kMissingRightParen);
  char wanted = op == Operator::kNot ? 'L' : 'N';
  char type = op == Operator::kNot ? Relation() : Product();
  if (Failed()) return 0;
  if (type != wanted) return Fail(kMissingRightParen);
  if (instruction != kNop) Emit(instruction);
  return type;
}

// Name resolution, first match wins: an alias or a main function name
// when "(" follows, TIME$ and DATE$ when it does not, a field of the data
// file.
char Compiler::Name() {
  std::string_view name = token_.Name();
  bool call = lexer_.OpenParenFollows();
  if (call) {
    for (const Alias& alias : kAliases)
      if (name == alias.name) return Call(alias.code);
    for (const FunctionInfo& info : kFunctions) {
      if (!info.main_name) continue;
      std::string_view entry = info.name;
      bool exact = entry == name;
      bool prefix = name.size() >= 4 && entry.size() > name.size() && entry.substr(0, name.size()) == name;
      if (exact || prefix) return Call(info.code);
    }
  }
  if (!call && (name == "TIME$" || name == "DATE$")) {
    Emit(kCall);
    Emit(name == "TIME$" ? kTime : kToday);
    Advance();
    return Failed() ? 0 : 'C';
  }
  for (const FieldDesc& field : fields_)
    if (FieldNameIs(field.name, name)) return Field(field);
  return Fail(kUnknownName);
}

// The instruction that pushes a binary field: its number, the text of a
// date and time, or the bytes of a type without a reading of its own.
std::uint8_t BinaryFieldOp(const FieldDesc& field) {
  switch (field.width == 4 || field.width == 8 ? field.stored : '\0') {
    case 'I': case 'M': case 'G': case 'P': return field.width == 4 ? kFieldInteger : kFieldText;
    case 'B': return field.width == 8 ? kFieldDouble : kFieldText;
    case 'Y': return field.width == 8 ? kFieldCurrency : kFieldText;
    case 'T': return field.width == 8 ? kFieldDateTime : kFieldText;
    default: return kFieldText;
  }
}

// Character, date and logical fields push their bytes; numeric and memo
// fields the number written in them.
char Compiler::Field(const FieldDesc& field) {
  if (field.width > 0xFF) return Fail(kUnknownName);
  bool number = field.type == 'N' || field.type == 'M' || field.type == 'F';
  std::uint8_t op = number ? kFieldNumber : kFieldText;
  if (field.binary) {
    op = BinaryFieldOp(field);
    number = op != kFieldText && op != kFieldDateTime;
  }
  Emit(op);
  EmitWord(field.offset);
  Emit(static_cast<std::uint8_t>(field.width));
  Advance();
  if (Failed()) return 0;
  return number ? 'N' : (field.type == 'L' ? 'L' : 'C');
}

// Takes the name and the "(" after it.
bool Compiler::OpenArguments() {
  Advance();
  Advance();
  ++open_groups_;
  return !Failed();
}

bool Compiler::CloseArguments() {
  if (Failed()) return false;
  if (!token_.Is(Operator::kClose)) return Fail(kMissingRightParen);
  --open_groups_;
  Advance();
  return !Failed();
}

bool Compiler::Separator() {
  if (Failed()) return false;
  if (!token_.Is(Operator::kComma)) return Fail(kMissingArgument);
  Advance();
  return !Failed();
}

// One argument of a signature letter (see FunctionInfo); returns its type.
char Compiler::Argument(char letter) {
  char type = Expression();
  if (Failed()) return 0;
  bool fits = false;
  switch (letter) {
    case 'C': fits = type == 'C'; break;
    case 'N': case 'I': case 'i': fits = type == 'N'; break;
    case 'L': fits = type == 'L'; break;
    case 'P': fits = type == 'C' || type == 'N'; break;
    default: fits = type == 'C' || type == 'N' || type == 'L'; break;
  }
  return fits ? type : Fail(kTypeMismatch);
}

char Compiler::Call(std::uint8_t function) {
  if (!OpenArguments()) return 0;
  if (function == kIifFunction) return Iif();
  if (function == kToday) return DateWithFormat();
  if (function == kInstr) return Instr();
  return CallWithSignature(kFunctions[function]);
}

char Compiler::CallWithSignature(const FunctionInfo& info) {
  char pad_type = 0;
  std::size_t count = std::strlen(info.signature);
  for (std::size_t i = 0; i < count; ++i) {
    char letter = info.signature[i];
    if (i > 0) {
      if (letter == 'i' && !token_.Is(Operator::kComma)) {
        EmitNumber(-1);  // the omitted length or decimals
        continue;
      }
      if (!Separator()) return 0;
    }
    char type = Argument(letter);
    if (Failed()) return 0;
    if (letter == 'P') pad_type = type;
  }
  if (!CloseArguments()) return 0;
  Emit(kCall);
  Emit(info.code);
  if (pad_type != 0) Emit(static_cast<std::uint8_t>(pad_type));
  return Failed() ? 0 : info.result;
}

// IIF(condition, first, second): condition; 26 to the second branch;
// first branch; 02 past the second branch; second branch.
char Compiler::Iif() {
  if (Argument('L') == 0 || Failed()) return 0;
  std::size_t to_second = EmitJump(kIif);
  if (!Separator()) return 0;
  char first = Argument('X');
  if (Failed()) return 0;
  std::size_t past_second = EmitJump(kJump);
  PatchJump(to_second);
  if (!Separator()) return 0;
  char second = Argument('X');
  if (Failed()) return 0;
  if (first != second) return Fail(kTypeMismatch);
  PatchJump(past_second);
  if (!CloseArguments()) return 0;
  return first;
}

// DATE(), DATE(format), DATE(format, date): instruction 27 with the count.
char Compiler::DateWithFormat() {
  char count = '0';
  if (!token_.Is(Operator::kClose)) {
    if (Argument('C') == 0) return 0;
    count = '1';
    if (token_.Is(Operator::kComma)) {
      Advance();
      if (Argument('C') == 0) return 0;
      count = '2';
    }
  }
  if (!CloseArguments()) return 0;
  Emit(kDate);
  Emit(static_cast<std::uint8_t>(count));
  return Failed() ? 0 : 'C';
}

// INSTR([start,] s, t): a number first is the start position.
char Compiler::Instr() {
  char first = Argument('P');
  if (Failed()) return 0;
  char count = '2';
  if (first == 'N') {
    count = '3';
    if (!Separator() || Argument('C') == 0) return 0;
  }
  if (!Separator() || Argument('C') == 0) return 0;
  if (!CloseArguments()) return 0;
  Emit(kCall);
  Emit(kInstr);
  Emit(static_cast<std::uint8_t>(count));
  return Failed() ? 0 : 'N';
}

void Compiler::Emit(std::uint8_t byte) {
  if (Failed()) return;
  if (code_.size() >= kMaxCode) {
    Fail(kStackOverflow);
    return;
  }
  code_ += static_cast<char>(byte);
}

void Compiler::EmitWord(std::uint16_t word) {
  Emit(static_cast<std::uint8_t>(word & 0xFF));
  Emit(static_cast<std::uint8_t>(word >> 8));
}

void Compiler::EmitNumber(double value) {
  std::uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  Emit(kPushNumber);
  for (std::uint8_t byte : bytes) Emit(byte);
}

void Compiler::EmitText(std::string_view text) {
  if (text.size() > kMaxLiteral || code_.size() + text.size() + 3 > kMaxCode) {
    Fail(kStackOverflow);
    return;
  }
  Emit(kPushText);
  EmitWord(static_cast<std::uint16_t>(text.size()));
  code_.append(text);
}

// Emits a jump with its address still open; returns where the address goes.
std::size_t Compiler::EmitJump(std::uint8_t instruction) {
  Emit(instruction);
  std::size_t at = code_.size();
  EmitWord(0);
  return at;
}

// Points the jump whose address is at `at` to the end of the code so far.
void Compiler::PatchJump(std::size_t at) {
  if (Failed()) return;
  std::size_t target = code_.size();
  code_[at] = static_cast<char>(target & 0xFF);
  code_[at + 1] = static_cast<char>(target >> 8);
}

}  // namespace
}  // namespace expr

std::int16_t CompileWithFields(const std::vector<FieldDesc>& fields, std::string_view source,
                               std::string& code, std::string& type) {
  std::size_t failed_at = 0;
  return CompileWithFields(fields, source, code, type, failed_at);
}

std::int16_t CompileWithFields(const std::vector<FieldDesc>& fields, std::string_view source,
                               std::string& code, std::string& type, std::size_t& failed_at) {
  try {
    std::string compiled;
    char result = 'O';
    std::int16_t status = 0;
    if (source.find_first_not_of(' ') == std::string_view::npos) {
      compiled = {static_cast<char>(expr::kEnd), 'O'};
    } else {
      expr::Compiler compiler(fields, source, compiled);
      status = compiler.Run(result);
      if (status != 0) failed_at = compiler.FailedAt();
    }
    code.swap(compiled);
    type.assign(1, result);
    return status;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace engine
