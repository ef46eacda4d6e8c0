// The cells of a CSV export; see export_values.h.
#include "tools/export_values.h"

#include "platform/cp437.h"

namespace tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kSoftReturn = static_cast<char>(0x8D);
constexpr std::string_view kLineBreak = "\r\n";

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

void AppendDate(const Utf8Page& utf8, std::string_view stored, std::string& out) {
  const std::string_view date = WithoutPadding(stored);
  if (date.size() != 8 || !AllDigits(date)) {
    AppendText(utf8, date, out);  // not a date: kept as stored, for the reader to see
    return;
  }
  out.append(date.substr(0, 4)).append(1, '-').append(date.substr(4, 2)).append(1, '-').append(date.substr(6, 2));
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
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char32_t ch = page.characters[byte] == platform::kNoCharacter ? kReplacement : page.characters[byte];
    std::string text;
    platform::AppendUtf8(text, ch);
    Utf8Page::Character& out = utf8.characters[byte];
    out.length = static_cast<std::uint8_t>(text.copy(out.bytes, sizeof out.bytes));
  }
  return utf8;
}

void AppendText(const Utf8Page& utf8, std::string_view stored, std::string& out) {
  std::size_t plain = 0;  // bytes below 0x80 are ASCII in every page, and are copied in runs
  for (std::size_t at = 0; at < stored.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(stored[at]);
    if (byte < 0x80) continue;
    out.append(stored.substr(plain, at - plain));
    const Utf8Page::Character& ch = utf8.characters[byte];
    out.append(ch.bytes, ch.length);
    plain = at + 1;
  }
  out.append(stored.substr(plain));
}

void AppendCell(CellKind kind, const Utf8Page& utf8, std::string_view stored, std::string& out) {
  switch (kind) {
    case CellKind::kNumber: AppendText(utf8, WithoutPadding(stored), out); break;
    case CellKind::kDate: AppendDate(utf8, stored, out); break;
    case CellKind::kLogical: AppendLogical(stored, out); break;
    case CellKind::kText:
    case CellKind::kMemo: AppendText(utf8, WithoutTrailingPadding(stored), out); break;
  }
}

bool NoMemo(std::string_view stored) {
  for (const char c : stored) {
    if (!IsPadding(c) && c != '0') return false;
  }
  return true;
}

void AppendMemoCell(const Utf8Page& utf8, std::string_view memo, std::string& out) {
  for (std::size_t at = memo.find(kSoftReturn); at != std::string_view::npos; at = memo.find(kSoftReturn)) {
    const bool soft_break = at + 1 < memo.size() && memo[at + 1] == '\n';
    AppendText(utf8, memo.substr(0, soft_break ? at : at + 1), out);
    if (soft_break) out.append(kLineBreak);
    memo.remove_prefix(soft_break ? at + 2 : at + 1);
  }
  AppendText(utf8, memo, out);
}

void AppendCsvField(std::string_view cell, std::string& row) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    row.append(cell);
    return;
  }
  row += '"';
  for (std::size_t quote = cell.find('"'); quote != std::string_view::npos; quote = cell.find('"')) {
    row.append(cell.substr(0, quote + 1)).append(1, '"');
    cell.remove_prefix(quote + 1);
  }
  row.append(cell).append(1, '"');
}

}  // namespace tools
