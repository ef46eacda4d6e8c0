// The cells of a CSV export; see export_values.h.
#include "tools/export_values.h"

#include <cstring>

#include "platform/utf8.h"

namespace tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kSoftReturn = static_cast<char>(0x8D);
constexpr std::string_view kLineBreak = "\r\n";

// The bytes that make a CSV field go between quotes.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> table{};
  for (const char c : {',', '"', '\r', '\n'}) table[static_cast<std::uint8_t>(c)] = true;
  return table;
}();

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

std::string_view WithoutTrailingPadding(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsPadding(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view WithoutPadding(std::string_view text) {
  text = WithoutTrailingPadding(text);
  std::size_t start = 0;
  while (start < text.size() && IsPadding(text[start])) ++start;
  return text.substr(start);
}

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool AppendDate(const Utf8Page& utf8, std::string_view stored, std::string& out) {
  const std::string_view date = WithoutPadding(stored);
  if (date.size() != 8 || !AllDigits(date)) {
    return AppendText(utf8, date, out);  // not a date: kept as stored, for the reader to see
  }
  const char text[10] = {date[0], date[1], date[2], date[3], '-', date[4], date[5], '-', date[6], date[7]};
  out.append(text, sizeof text);
  return false;
}

void AppendLogical(std::string_view stored, std::string& out) {
  const std::string_view value = WithoutPadding(stored);
  if (value.size() != 1) return;
  switch (value[0]) {
    case 'T': case 't': case 'Y': case 'y': out += 'T'; break;
    case 'F': case 'f': case 'N': case 'n': out += 'F'; break;
    default: break;  // "?": not known
  }
}

// Whether none of the 8 bytes at `p` is above 0x7F or one that needs
// quotes: such a run is copied as it is. (A byte of x is zero exactly where
// the word and the pattern agree.)
bool PlainWord(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t found = word & kHighs;
  for (const std::uint8_t special : {',', '"', '\r', '\n'}) {
    const std::uint64_t x = word ^ (kOnes * special);
    found |= (x - kOnes) & ~x & kHighs;
  }
  return found == 0;
}

}  // namespace

CellKind CellKindOf(char type) {
  switch (type) {
    case 'N': case 'F': return CellKind::kNumber;
    case 'D': return CellKind::kDate;
    case 'L': return CellKind::kLogical;
    case 'M': return CellKind::kMemo;
    default: return CellKind::kText;
  }
}

Utf8Page Utf8PageOf(const platform::CodePage& page) {
  Utf8Page utf8;
  utf8.utf8 = page.utf8;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    char32_t ch = page.characters[byte] == platform::kNoCharacter ? kReplacement : page.characters[byte];
    if (page.utf8) ch = byte < 0x80 ? static_cast<char32_t>(byte) : kReplacement;
    std::string text;
    platform::AppendUtf8(text, ch);
    Utf8Page::Character& out = utf8.characters[byte];
    out.length = static_cast<std::uint8_t>(text.copy(out.bytes, sizeof out.bytes));
  }
  return utf8;
}

bool AppendText(const Utf8Page& utf8, std::string_view stored, std::string& out) {
  bool quotes = false;
  std::size_t plain = 0;  // bytes below 0x80 are ASCII in every page, and are copied in runs
  std::size_t at = 0;
  while (at < stored.size()) {
    if (at + 8 <= stored.size() && PlainWord(stored.data() + at)) {
      at += 8;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(stored[at]);
    if (byte < 0x80) {
      quotes = quotes || kNeedsQuotes[byte];
      ++at;
      continue;
    }
    if (utf8.utf8) {
      const platform::Utf8Step step = platform::DecodeUtf8(stored.substr(at));
      if (step.result == platform::Utf8Result::kCharacter) {
        at += step.length;
        continue;
      }
    }
    out.append(stored.substr(plain, at - plain));
    const Utf8Page::Character& ch = utf8.characters[byte];
    out.append(ch.bytes, ch.length);
    plain = ++at;
  }
  out.append(stored.substr(plain));
  return quotes;
}

bool AppendCell(CellKind kind, const Utf8Page& utf8, std::string_view stored, std::string& out) {
  switch (kind) {
    case CellKind::kNumber: return AppendText(utf8, WithoutPadding(stored), out);
    case CellKind::kDate: return AppendDate(utf8, stored, out);
    case CellKind::kLogical: AppendLogical(stored, out); return false;
    case CellKind::kText:
    case CellKind::kMemo: break;
  }
  return AppendText(utf8, WithoutTrailingPadding(stored), out);
}

bool NoMemo(std::string_view stored) {
  for (const char c : stored) {
    if (!IsPadding(c) && c != '0') return false;
  }
  return true;
}

bool AppendMemoCell(const Utf8Page& utf8, std::string_view memo, std::string& out) {
  bool quotes = false;
  for (std::size_t at = memo.find(kSoftReturn); at != std::string_view::npos; at = memo.find(kSoftReturn)) {
    const bool soft_break = at + 1 < memo.size() && memo[at + 1] == '\n';
    quotes = AppendText(utf8, memo.substr(0, soft_break ? at : at + 1), out) || quotes;
    if (soft_break) out.append(kLineBreak);
    quotes = quotes || soft_break;
    memo.remove_prefix(soft_break ? at + 2 : at + 1);
  }
  return AppendText(utf8, memo, out) || quotes;
}

void QuoteCsvField(std::string& row, std::size_t start) {
  const std::string cell = row.substr(start);
  row.resize(start);
  row += '"';
  for (const char c : cell) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

}  // namespace tools
