// The cells of a CSV export; see export_values.h.
#include "tools/export_values.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/utf8.h"

namespace tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kSoftReturn = static_cast<char>(0x8D);

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

std::uint64_t Load8(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The mask of the low `bytes` bytes of a word (0 to 8).
std::uint64_t LowBytes(std::size_t bytes) {
  return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

// The bytes of `word` that are neither blanks nor NULs, each as its top
// bit. (Exact per byte: adding 0x7F to the low seven bits carries into the
// top bit only from a byte that is not zero.)
std::uint64_t NonPadding(std::uint64_t word) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const auto non_zero = [](std::uint64_t v) { return (((v & kLow7) + kLow7) | v) & ~kLow7; };
  return non_zero(word ^ kBlanks) & non_zero(word);
}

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

// The bytes of `word` above 0x7F or needing quotes, each as its top bit.
// (A byte of x is zero exactly where the word and the pattern agree; the
// test may also flag a byte above a flagged one, never one below it, so the
// lowest flag is exact.)
std::uint64_t SpecialBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::uint64_t found = word & kHighs;
  for (const std::uint8_t special : {',', '"', '\r', '\n'}) {
    const std::uint64_t x = word ^ (kOnes * special);
    found |= (x - kOnes) & ~x & kHighs;
  }
  return found;
}

// The `take` bytes (at most 8) at `in` as the low bytes of a word, the
// rest zero. Read as one word ending where they end when the text from
// `begin` reaches that far back, so that no byte is stored to be read
// again; otherwise gathered byte by byte.
std::uint64_t LoadUpTo8(const char* begin, const char* in, std::size_t take) {
  if (take == 8) return Load8(in);
  if (in + take - begin >= 8) return Load8(in + take - 8) >> (8 * (8 - take));
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < take; ++k) word |= std::uint64_t{static_cast<std::uint8_t>(in[k])} << (8 * k);
  return word;
}

// The length of the whole UTF-8 character at `in`; 0 when the bytes there
// are not one.
std::size_t WholeUtf8Character(const char* in, const char* end) {
  const platform::Utf8Step step = platform::DecodeUtf8(std::string_view(in, static_cast<std::size_t>(end - in)));
  return step.result == platform::Utf8Result::kCharacter ? step.length : 0;
}

// Writes `stored` as UTF-8, eight bytes at a time where they are plain
// ASCII; `quotes` is set when it holds a byte that needs them. Bytes below
// 0x80 are ASCII in every page. A whole word is always stored, whatever
// part of it is text: the room for the field's quoting covers the rest.
// With kTrim the text ends after its last byte that is not padding (a
// blank or a NUL), found in the same pass.
template <bool kTrim>
char* WriteText(const Utf8Page& utf8, std::string_view stored, char* out, bool& quotes) {
  const char* in = stored.data();
  const char* const end = in + stored.size();
  // Kept in locals: the bytes written through `out` might otherwise be
  // taken to change `quotes`, which would be read back after every byte.
  bool special = false;
  char* kept = out;
  while (in < end) {
    const auto take = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - in, 8));
    const std::uint64_t word = LoadUpTo8(stored.data(), in, take);
    const std::uint64_t found = SpecialBytes(word);
    // The bytes before the first special one go as they are.
    const std::size_t plain =
        found == 0 ? take : std::min<std::size_t>(static_cast<std::size_t>(std::countr_zero(found)) / 8, take);
    std::memcpy(out, &word, sizeof word);
    if (const std::uint64_t text = kTrim ? NonPadding(word) & LowBytes(plain) : 0; text != 0) {
      kept = out + (63 - std::countl_zero(text)) / 8 + 1;
    }
    in += plain;
    out += plain;
    if (plain == take) continue;
    const auto byte = static_cast<std::uint8_t>(*in);
    if (byte < 0x80) {
      special = true;
      *out++ = *in++;
    } else if (const std::size_t length = utf8.utf8 ? WholeUtf8Character(in, end) : 0; length != 0) {
      std::memcpy(out, in, length);  // the text of a UTF-8 page is copied as it is
      in += length;
      out += length;
    } else {
      const Utf8Page::Character& ch = utf8.characters[byte];
      std::memcpy(out, ch.bytes, sizeof ch.bytes);
      out += ch.length;
      ++in;
    }
    kept = out;
  }
  quotes = quotes || special;
  return kTrim ? kept : out;
}

// The text without the padding before it: numbers are right-aligned.
std::string_view WithoutLeadingPadding(std::string_view text) {
  while (!text.empty()) {
    const std::size_t take = std::min<std::size_t>(text.size(), 8);
    const std::uint64_t text_bytes = NonPadding(LoadUpTo8(text.data(), text.data(), take)) & LowBytes(take);
    if (text_bytes != 0) return text.substr(static_cast<std::size_t>(std::countr_zero(text_bytes)) / 8);
    text.remove_prefix(take);
  }
  return text;
}

// Puts the text from `start` to `end` between quotes, its quotes doubled,
// working from the back so that it needs no second buffer; the new end.
char* Quote(char* start, char* end) {
  const auto quotes = static_cast<std::size_t>(std::count(start, end, '"'));
  char* const quoted_end = end + quotes + 2;
  char* to = quoted_end;
  *--to = '"';
  for (const char* from = end; from > start;) {
    const char c = *--from;
    *--to = c;
    if (c == '"') *--to = '"';
  }
  *--to = '"';
  return quoted_end;
}

char* WriteDate(const Utf8Page& utf8, std::string_view stored, char* out, bool& quotes) {
  const std::string_view date = WithoutPadding(stored);
  // Not a date: kept as stored, for the reader to see.
  if (date.size() != 8 || !AllDigits(date)) return WriteText<false>(utf8, date, out, quotes);
  const char text[10] = {date[0], date[1], date[2], date[3], '-', date[4], date[5], '-', date[6], date[7]};
  std::memcpy(out, text, sizeof text);
  return out + sizeof text;
}

char* WriteLogical(std::string_view stored, char* out) {
  const std::string_view value = WithoutPadding(stored);
  if (value.size() != 1) return out;
  switch (value[0]) {
    case 'T': case 't': case 'Y': case 'y': *out++ = 'T'; break;
    case 'F': case 'f': case 'N': case 'n': *out++ = 'F'; break;
    default: break;  // "?": not known
  }
  return out;
}

}  // namespace

CellKind CellKindOf(char type) {
  switch (type) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': return CellKind::kNumber;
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

char* WriteField(CellKind kind, const Utf8Page& utf8, std::string_view stored, char* out) {
  char* const start = out;
  bool quotes = false;
  switch (kind) {
    case CellKind::kNumber: out = WriteText<true>(utf8, WithoutLeadingPadding(stored), out, quotes); break;
    case CellKind::kDate: out = WriteDate(utf8, stored, out, quotes); break;
    case CellKind::kLogical: out = WriteLogical(stored, out); break;
    case CellKind::kText:
    case CellKind::kMemo: out = WriteText<true>(utf8, stored, out, quotes); break;
  }
  return quotes ? Quote(start, out) : out;
}

bool NoMemo(std::string_view stored) {
  for (const char c : stored) {
    if (!IsPadding(c) && c != '0') return false;
  }
  return true;
}

char* WriteMemoField(const Utf8Page& utf8, std::string_view memo, char* out) {
  char* const start = out;
  bool quotes = false;
  for (std::size_t at = memo.find(kSoftReturn); at != std::string_view::npos; at = memo.find(kSoftReturn)) {
    const bool soft_break = at + 1 < memo.size() && memo[at + 1] == '\n';
    out = WriteText<false>(utf8, memo.substr(0, soft_break ? at : at + 1), out, quotes);
    if (soft_break) {
      *out++ = '\r';
      *out++ = '\n';
      quotes = true;
    }
    memo.remove_prefix(soft_break ? at + 2 : at + 1);
  }
  out = WriteText<false>(utf8, memo, out, quotes);
  return quotes ? Quote(start, out) : out;
}

}  // namespace tools
