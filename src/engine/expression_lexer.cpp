// The expression lexer (see expression_lexer.h).
#include "engine/expression_lexer.h"

#include "engine/number_text.h"

namespace engine::expr {
namespace {

// Splits expression text into tokens, one for each call of Lexer::Next. Next skips blanks, notes
// where the token begins and lets its first character pick the reader, which fills the token and
// moves pos_ past what it took. Blanks are the space character alone, and letters are ASCII, so a
// tab or a byte above 127 outside a literal falls through to ReadOperator and gives kBadOperator.
// Operator spellings come from InfoOf, and the lists here only set which ones are tried and when.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool ContinuesName(char c) { return IsLetter(c) || IsDigit(c) || c == ':' || c == '_' || c == '$'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Operators of two characters, tried before the single ones.
constexpr Operator kTwoCharacter[] = {Operator::kNotEqual, Operator::kLessEqual, Operator::kGreaterEqual,
                                      Operator::kSame};
constexpr Operator kOneCharacter[] = {Operator::kOpen, Operator::kMultiply, Operator::kDivide,
                                      Operator::kPlus, Operator::kMinus,    Operator::kLess,
                                      Operator::kEqual, Operator::kGreater, Operator::kHash,
                                      Operator::kClose, Operator::kComma};
constexpr Operator kDotted[] = {Operator::kDotLess,      Operator::kDotEqual,        Operator::kDotGreater,
                                Operator::kDotNotEqual,  Operator::kDotLessEqual,    Operator::kDotGreaterEqual,
                                Operator::kAnd,          Operator::kOr,              Operator::kNot};

}  // namespace

void Lexer::SkipBlanks() {
  while (pos_ < source_.size() && source_[pos_] == ' ') ++pos_;
}

// Looks ahead on a copy of the position, so the next call of Next still starts at the same place.
bool Lexer::OpenParenFollows() const {
  std::size_t at = pos_;
  while (at < source_.size() && source_[at] == ' ') ++at;
  return at < source_.size() && source_[at] == '(';
}

std::int16_t Lexer::Next(Token& token) {
  SkipBlanks();
  token_start_ = pos_;
  // Only the kind is reset. The other members may hold values of an earlier token, so the kind
  // must be checked before they are read.
  token.kind = TokenKind::kEnd;
  if (pos_ >= source_.size()) return 0;
  char c = source_[pos_];
  if (IsLetter(c)) return ReadName(token);
  if (c == '"' || c == '\'') return ReadText(c, token);
  if (c == '[') return ReadText(']', token);
  // A point starts a number only when a digit follows: .5 is a number, while .AND. goes to
  // ReadOperator.
  if (IsDigit(c) || (c == '.' && pos_ + 1 < source_.size() && IsDigit(source_[pos_ + 1]))) {
    ReadNumber(token);
    return 0;
  }
  return ReadOperator(token);
}

std::int16_t Lexer::ReadName(Token& token) {
  token.kind = TokenKind::kName;
  token.name_length = 0;
  while (pos_ < source_.size() && ContinuesName(source_[pos_])) {
    // Tested before the store, so an eleventh character fails and the array keeps room for the
    // closing zero byte.
    if (token.name_length == kMaxNameLength) return kBadName;
    char c = source_[pos_++];
    token.name[token.name_length++] = Upper(c);
    if (c == '$') break;
  }
  token.name[token.name_length] = '\0';
  return 0;
}

std::int16_t Lexer::ReadText(char close, Token& token) {
  std::size_t start = pos_ + 1;
  // There is no escape: the first closing delimiter ends the literal, so a quote can appear only
  // inside another kind of delimiter.
  std::size_t end = source_.find(close, start);
  if (end == std::string_view::npos) return kMissingQuote;
  token.kind = TokenKind::kText;
  // The token views the source text without copying it, so that text must outlive the token.
  token.text = source_.substr(start, end - start);
  pos_ = end + 1;
  return 0;
}

void Lexer::ReadNumber(Token& token) {
  std::size_t start = pos_;
  bool seen_point = false;
  while (pos_ < source_.size()) {
    char c = source_[pos_];
    if (IsDigit(c)) {
      ++pos_;
    } else if (c == '.' && !seen_point) {
      // 5.AND. is the number 5 followed by .AND.
      if (pos_ + 1 < source_.size() && IsLetter(source_[pos_ + 1])) break;
      seen_point = true;
      ++pos_;
    } else {
      // A second point ends the number: 1.2.3 reads as 1.2 and then .3.
      break;
    }
  }
  token.kind = TokenKind::kNumber;
  token.number = TextToNumber(source_.substr(start, pos_ - start));
}

std::int16_t Lexer::ReadOperator(Token& token) {
  if (source_[pos_] == '.') return ReadDottedWord(token);
  for (Operator op : kTwoCharacter) {
    // At the last character substr gives one byte, which matches no entry. Trying pairs first
    // keeps <= from being read as < and then =.
    if (source_.substr(pos_, 2) == InfoOf(op).text) {
      token.kind = TokenKind::kOperator;
      token.op = op;
      pos_ += 2;
      return 0;
    }
  }
  for (Operator op : kOneCharacter) {
    if (source_[pos_] == InfoOf(op).text[0]) {
      token.kind = TokenKind::kOperator;
      token.op = op;
      ++pos_;
      return 0;
    }
  }
  return kBadOperator;
}

// A "." and letters up to the next "." form one of the dotted words, in
// any mix of case; anything else (.T., .F.) is not an operator.
std::int16_t Lexer::ReadDottedWord(Token& token) {
  std::size_t end = pos_ + 1;
  while (end < source_.size() && IsLetter(source_[end])) ++end;
  if (end >= source_.size() || source_[end] != '.') return kBadOperator;
  std::string_view word = source_.substr(pos_, end + 1 - pos_);
  for (Operator op : kDotted) {
    std::string_view text = InfoOf(op).text;
    // Equal lengths also keep the index into word within bounds below.
    if (text.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) same = Upper(word[i]) == text[i];
    if (same) {
      token.kind = TokenKind::kOperator;
      token.op = op;
      pos_ = end + 1;
      return 0;
    }
  }
  return kBadOperator;
}

}  // namespace engine::expr
