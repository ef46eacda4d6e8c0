// Tokens of the expression language, read left to right with the blanks
// between them skipped: names (a letter, then letters, digits, ":" and
// "_", a "$" ending the name; at most 10 characters, upper-cased), string
// literals between "", '' or [], number literals (digits with at most one
// point, or a point and a digit; no sign, no exponent) and the operators,
// longest first. The lexer owns no state beyond its position in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/expression_code.h"

namespace engine::expr {

constexpr std::size_t kMaxNameLength = 10;

enum class Operator : std::uint8_t {
  kOpen, kMultiply, kDivide, kPlus, kMinus,
  kLess, kEqual, kGreater, kHash, kNotEqual, kLessEqual, kGreaterEqual,
  kDotLess, kDotEqual, kDotGreater, kDotNotEqual, kDotLessEqual, kDotGreaterEqual, kSame,
  kAnd, kOr, kNot, kClose, kComma,
};

// Binding level of the binary operators (1 binds tightest); 0 for the
// others.
struct OperatorInfo {
  Operator op;
  const char* text;
  int level;
  std::uint8_t text_instruction;    // for character operands, 0 = none
  std::uint8_t number_instruction;  // for number operands, 0 = none
};

constexpr int kProductLevel = 1;
constexpr int kSumLevel = 2;
constexpr int kRelationLevel = 3;
constexpr int kAndLevel = 4;
constexpr int kOrLevel = 5;

constexpr OperatorInfo kOperators[] = {
    {Operator::kOpen, "(", 0, 0, 0},
    {Operator::kMultiply, "*", kProductLevel, 0, 0x08},
    {Operator::kDivide, "/", kProductLevel, 0, 0x09},
    {Operator::kPlus, "+", kSumLevel, 0x0C, 0x0A},
    {Operator::kMinus, "-", kSumLevel, 0x0D, 0x0B},
    {Operator::kLess, "<", kRelationLevel, 0x10, 0x11},
    {Operator::kEqual, "=", kRelationLevel, 0x0E, 0x0F},
    {Operator::kGreater, ">", kRelationLevel, 0x12, 0x13},
    {Operator::kHash, "#", kRelationLevel, 0x14, 0x15},
    {Operator::kNotEqual, "<>", kRelationLevel, 0x14, 0x15},
    {Operator::kLessEqual, "<=", kRelationLevel, 0x16, 0x17},
    {Operator::kGreaterEqual, ">=", kRelationLevel, 0x18, 0x19},
    {Operator::kDotLess, ".LT.", kRelationLevel, 0x1B, 0x11},
    {Operator::kDotEqual, ".EQ.", kRelationLevel, 0x1A, 0x0F},
    {Operator::kDotGreater, ".GT.", kRelationLevel, 0x1C, 0x13},
    {Operator::kDotNotEqual, ".NE.", kRelationLevel, 0x1D, 0x15},
    {Operator::kDotLessEqual, ".LE.", kRelationLevel, 0x1E, 0x17},
    {Operator::kDotGreaterEqual, ".GE.", kRelationLevel, 0x1F, 0x19},
    {Operator::kSame, "==", kRelationLevel, 0x20, 0x0F},
    {Operator::kAnd, ".AND.", kAndLevel, 0x21, 0},
    {Operator::kOr, ".OR.", kOrLevel, 0x22, 0},
    {Operator::kNot, ".NOT.", 0, 0x23, 0},
    {Operator::kClose, ")", 0, 0, 0},
    {Operator::kComma, ",", 0, 0, 0},
};
static_assert(sizeof kOperators / sizeof kOperators[0] == 24);
constexpr bool OperatorsInOrder() {
  for (std::size_t i = 0; i < 24; ++i)
    if (static_cast<std::size_t>(kOperators[i].op) != i) return false;
  return true;
}
static_assert(OperatorsInOrder());

inline const OperatorInfo& InfoOf(Operator op) { return kOperators[static_cast<std::size_t>(op)]; }

enum class TokenKind : std::uint8_t { kEnd, kName, kText, kNumber, kOperator };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  Operator op = Operator::kOpen;  // kOperator
  char name[kMaxNameLength + 1] = {};  // kName, upper-cased
  std::size_t name_length = 0;
  std::string_view text;  // kText: the bytes between the delimiters
  double number = 0;      // kNumber

  std::string_view Name() const { return {name, name_length}; }
  bool Is(Operator o) const { return kind == TokenKind::kOperator && op == o; }
};

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  // Reads the next token into `token`: 0, or 132, 133, 134.
  std::int16_t Next(Token& token);
  // Whether the next character that is not a blank is "(".
  bool OpenParenFollows() const;
  // Where the token Next read last begins (past its leading blanks); the
  // length of the text when it was the end.
  std::size_t TokenStart() const { return token_start_; }

 private:
  std::int16_t ReadName(Token& token);
  std::int16_t ReadText(char close, Token& token);
  void ReadNumber(Token& token);
  std::int16_t ReadOperator(Token& token);
  std::int16_t ReadDottedWord(Token& token);
  void SkipBlanks();

  std::string_view source_;
  std::size_t pos_ = 0;
  std::size_t token_start_ = 0;
};

}  // namespace engine::expr
