// The key bound of a selection: working it out from the selection
// expression and the index's key expression, and the walks' steps inside it.
#include "selection/key_bound.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/index_seek.h"
#include "engine/status.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace selection {
namespace {

using engine::kEndOfIndex;
constexpr std::int16_t kPreviousEntry = -1;
constexpr std::int16_t kLastEntry = 2;
constexpr std::string_view kAnd = ".AND.";
constexpr std::string_view kOr = ".OR.";
constexpr std::string_view kEqual = ").EQ.";

KeyBound g_bound;

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

std::string Upper(std::string_view text) {
  std::string upper;
  for (const char c : text) upper += static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return upper;
}

bool IsLetter(unsigned char folded) { return folded >= 'A' && folded <= 'Z'; }

// ---- Working the bound out ---------------------------------------------------

// The character field the key begins with: the key expression F, F+...,
// UPPER(F) or UPPER(F)+... with F a character field. Its field number, or 0.
int KeyField() {
  std::string key;
  for (const char c : shell::state.key_expression) {
    if (c != ' ') key += static_cast<char>(Fold(static_cast<unsigned char>(c)));
  }
  std::string_view rest = key;
  std::string_view name;
  constexpr std::string_view kUpper = "UPPER(";
  if (rest.substr(0, kUpper.size()) == kUpper) {
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return 0;
    name = rest.substr(kUpper.size(), close - kUpper.size());
    rest.remove_prefix(close + 1);
  } else {
    name = rest.substr(0, rest.find('+'));
    rest.remove_prefix(name.size());
  }
  if (name.empty() || !(rest.empty() || rest.front() == '+')) return 0;
  const int count = std::clamp<int>(shell::state.field_count, 0, records::kMaxFields);
  for (int field = 1; field <= count; ++field) {
    const records::FieldEntry& entry = records::field_table.entries[static_cast<std::size_t>(field)];
    std::string stored = Upper(entry.name);
    stored.erase(stored.find_last_not_of(' ') + 1);
    if (stored == name) return entry.type == "C" ? field : 0;
  }
  return 0;
}

// The length of the string literal at the start of `text` ("...", '...' or
// [...]), or 0 when none starts there.
std::size_t LiteralLength(std::string_view text) {
  if (text.empty()) return 0;
  const char open = text.front();
  const char close = open == '[' ? ']' : open;
  if (open != '"' && open != '\'' && open != '[') return 0;
  const std::size_t end = text.find(close, 1);
  return end == std::string_view::npos ? 0 : end + 1;
}

// The conditions of `expression` joined at its top level, outside literals;
// nothing when any join is .OR.
std::vector<std::string_view> AndedConditions(std::string_view expression) {
  std::vector<std::string_view> conditions;
  std::size_t start = 0;
  for (std::size_t at = 0; at < expression.size();) {
    const std::size_t literal = LiteralLength(expression.substr(at));
    if (literal > 0) {
      at += literal;
      continue;
    }
    const std::string join = Upper(expression.substr(at, kAnd.size()));
    if (join.substr(0, kOr.size()) == kOr) return {};
    if (join == kAnd) {
      conditions.push_back(expression.substr(start, at - start));
      at += kAnd.size();
      start = at;
      continue;
    }
    ++at;
  }
  conditions.push_back(expression.substr(start));
  return conditions;
}

// The text a condition's right side gives: literals joined by "+".
std::optional<std::string> LiteralsValue(std::string_view text) {
  std::string value;
  while (true) {
    const std::size_t length = LiteralLength(text);
    if (length < 2) return std::nullopt;
    value += text.substr(1, length - 2);
    text.remove_prefix(length);
    if (text.empty()) return value;
    if (text.front() != '+') return std::nullopt;
    text.remove_prefix(1);
  }
}

// The bytes a key must begin with (by fold) for a record to pass condition
// MID$(F,1,n).EQ.<literals> on field `field`: the first min(n, |value|,
// width) of the value; empty for any other condition.
std::string BeginningFrom(std::string_view condition, int field) {
  const records::FieldEntry& entry = records::field_table.entries[static_cast<std::size_t>(field)];
  std::string name = Upper(entry.name);
  name.erase(name.find_last_not_of(' ') + 1);
  const std::string head = "MID$(" + name + ",1,";
  if (Upper(condition.substr(0, head.size())) != head) return {};
  condition.remove_prefix(head.size());
  std::size_t digits = 0;
  while (digits < condition.size() && digits < 4 && condition[digits] >= '0' && condition[digits] <= '9') ++digits;
  if (digits == 0 || Upper(condition.substr(digits, kEqual.size())) != kEqual) return {};
  const auto length = static_cast<std::size_t>(std::stoi(std::string(condition.substr(0, digits))));
  const std::optional<std::string> value = LiteralsValue(condition.substr(digits + kEqual.size()));
  if (!value) return {};
  const std::size_t width = static_cast<std::size_t>(std::max<int>(entry.width, 0));
  return value->substr(0, std::min({length, width}));
}

// Whether the selection expression is what the selection code was compiled
// from: only then does its text tell which records can pass.
bool ExpressionIsInForce() {
  std::int16_t status = 0;
  std::string code, type;
  engine::CompileExpression(shell::state.data_handle, status, state.expression, code, type);
  return status == 0 && code == state.code;
}

std::string WorkOutBound() {
  if (state.code.empty() || shell::state.index_handle == 0 || shell::state.index_key_type != 0) return {};
  const int field = KeyField();
  if (field == 0) return {};
  std::string longest;
  for (const std::string_view condition : AndedConditions(state.expression)) {
    std::string beginning = BeginningFrom(condition, field);
    if (beginning.size() > longest.size()) longest = std::move(beginning);
  }
  const auto key_length = static_cast<std::size_t>(std::max<int>(shell::state.index_key_length, 0));
  longest.resize(std::min(longest.size(), key_length));
  if (longest.empty() || !ExpressionIsInForce()) return {};
  return Upper(longest);
}

// ---- Texts in the bound ----------------------------------------------------------

// The bytes a key may hold at position i of the bound: both cases of a
// letter (the capital first, as it sorts), any other byte as itself.
std::string Choices(const KeyBound& b, std::size_t i) {
  const auto folded = static_cast<unsigned char>(b.folded[i]);
  if (!IsLetter(folded)) return std::string(1, static_cast<char>(folded));
  return {static_cast<char>(folded), static_cast<char>(folded + 32)};
}

// The first position where `beginning` (not in the bound) leaves it.
std::size_t Departure(const KeyBound& b, const std::string& beginning) {
  std::size_t i = 0;
  while (i + 1 < b.folded.size() &&
         Fold(static_cast<unsigned char>(beginning[i])) == static_cast<unsigned char>(b.folded[i])) {
    ++i;
  }
  return i;
}

// The text of the bound's length nearest to `beginning` (a key's first
// bytes, outside the bound) in direction `forward`: the smallest in the
// bound above it, or the largest below it; false when there is none.
bool NearestInBound(const KeyBound& b, const std::string& beginning, bool forward, std::string& found) {
  const std::size_t length = b.folded.size();
  for (std::size_t i = Departure(b, beginning) + 1; i-- > 0;) {
    const std::string choices = Choices(b, i);
    const auto have = static_cast<unsigned char>(beginning[i]);
    std::optional<char> pick;
    for (const char c : choices) {
      const auto u = static_cast<unsigned char>(c);
      if (forward && u > have && !pick) pick = c;
      if (!forward && u < have) pick = c;
    }
    if (!pick) continue;
    found = beginning.substr(0, i) + *pick;
    for (std::size_t j = i + 1; j < length; ++j) {
      const std::string rest = Choices(b, j);
      found += forward ? rest.front() : rest.back();
    }
    return true;
  }
  return false;
}

// The smallest text above every text that begins with `text`, or false
// when there is none (all bytes 0xFF).
bool Above(std::string text, std::string& above) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) == 0xFF) text.pop_back();
  if (text.empty()) return false;
  text.back() = static_cast<char>(static_cast<unsigned char>(text.back()) + 1);
  above = text;
  return true;
}

std::int16_t Seek(std::string& key, double& recno, std::int16_t op) {
  std::int16_t status = 0;
  engine::SeekIndex(shell::state.index_handle, status, key, recno, op);
  return status;
}

// From the entry (key, recno) the index is on, in direction `forward`: that
// entry when it lies in the bound, otherwise the nearest one that does.
std::int16_t Settle(const KeyBound& b, std::string& key, double& recno, bool forward) {
  while (!InKeyBound(b, key)) {
    std::string target;
    if (!NearestInBound(b, key.substr(0, b.folded.size()), forward, target)) return kEndOfIndex;
    std::int16_t status = 0;
    if (forward) {
      engine::SeekAtOrAfter(shell::state.index_handle, status, target, recno);
    } else if (Above(target, target)) {
      engine::SeekBefore(shell::state.index_handle, status, target, recno);
    } else {
      status = Seek(target, recno, kLastEntry);
    }
    if (status != 0) return status;
    key = target;
  }
  return 0;
}

}  // namespace

const KeyBound& CurrentKeyBound() {
  const shell::ProgramState& s = shell::state;
  if (g_bound.known && g_bound.code == state.code && g_bound.key_expression == s.key_expression &&
      g_bound.index_handle == s.index_handle) {
    return g_bound;
  }
  g_bound = KeyBound{};
  g_bound.folded = WorkOutBound();
  g_bound.code = state.code;
  g_bound.key_expression = s.key_expression;
  g_bound.index_handle = s.index_handle;
  g_bound.known = true;
  return g_bound;
}

void ForgetKeyBound() { g_bound = KeyBound{}; }

bool InKeyBound(const KeyBound& bound, const std::string& key) {
  const std::string& folded = bound.folded;
  if (key.size() < folded.size()) return folded.empty();
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (Fold(static_cast<unsigned char>(key[i])) != static_cast<unsigned char>(folded[i])) return false;
  }
  return true;
}

std::int16_t StepInBound(std::string& key, double& recno, std::int16_t op) {
  const KeyBound& b = CurrentKeyBound();
  const std::int16_t status = Seek(key, recno, op);
  if (status != 0 || b.folded.empty()) return status;
  return Settle(b, key, recno, op != kPreviousEntry);
}

std::int16_t SettleInBound(std::string& key, double& recno) {
  const KeyBound& b = CurrentKeyBound();
  if (b.folded.empty()) return 0;
  return Settle(b, key, recno, true);
}

}  // namespace selection
