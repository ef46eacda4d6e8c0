// The cells of a CSV export; see export_values.h.
#include "tools/export_values.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/utf8.h"

namespace tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kSoftBreak = "\x8D\n";
constexpr std::size_t kBlockBytes = 16;

// Sixteen bytes of text looked at all at once: each comparison gives every
// byte that matches as all ones.
using Block = signed char __attribute__((vector_size(kBlockBytes)));
using BlockWords = std::uint64_t __attribute__((vector_size(kBlockBytes)));

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

std::string_view WithoutPadding(std::string_view text) {
  while (!text.empty() && IsPadding(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsPadding(text.front())) text.remove_prefix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::uint64_t Load(const char* in, std::size_t bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, in, bytes);
  return word;
}

std::uint64_t Byte(const char* in, std::size_t at) { return std::uint64_t{static_cast<std::uint8_t>(in[at])} << (8 * at); }

// The `take` bytes (at most 8) at `in` as the low bytes of a word, the rest
// zero, read without a byte outside them: two loads that overlap where
// they must (their common bytes are the same, so or-ing them keeps them).
std::uint64_t LoadUpTo8(const char* in, std::size_t take) {
  if (take >= 8) return Load(in, 8);
  if (take >= 4) return Load(in, 4) | Load(in + take - 4, 4) << (8 * (take - 4));
  if (take == 0) return 0;
  return Byte(in, 0) | Byte(in, take / 2) | Byte(in, take - 1);
}

// The `take` bytes (at most 16) at `in` as the first bytes of a block, the
// rest zero.
Block LoadBlock(const char* in, std::size_t take) {
  if (take >= kBlockBytes) {
    Block block;
    std::memcpy(&block, in, sizeof block);
    return block;
  }
  const BlockWords words = {LoadUpTo8(in, take), take > 8 ? LoadUpTo8(in + 8, take - 8) : 0};
  return reinterpret_cast<const Block&>(words);
}

// The bytes of a comparison's block that match, as bits (byte 0 as bit 0).
unsigned Matches(Block matched) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<const __m128i&>(matched)));
#else
  // Each byte's top bit gathered into the top byte of its word.
  constexpr std::uint64_t kTops = 0x8080808080808080, kGather = 0x0002040810204081;
  const auto& words = reinterpret_cast<const BlockWords&>(matched);
  return static_cast<unsigned>(((words[0] & kTops) * kGather) >> 56 | (((words[1] & kTops) * kGather) >> 56) << 8);
#endif
}

// The first `take` bytes of a block, as bits.
unsigned FirstBytes(std::size_t take) { return (1u << take) - 1; }

// The length of the whole UTF-8 character at `in`; 0 when the bytes there
// are not one.
std::size_t WholeUtf8Character(const char* in, const char* end) {
  const platform::Utf8Step step = platform::DecodeUtf8(std::string_view(in, static_cast<std::size_t>(end - in)));
  return step.result == platform::Utf8Result::kCharacter ? step.length : 0;
}

// Whether the text holds a byte that makes its field go between quotes.
bool NeedsQuotes(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += kBlockBytes) {
    const std::size_t take = std::min(text.size() - at, kBlockBytes);
    const Block block = LoadBlock(text.data() + at, take);
    if ((Matches((block == ',') | (block == '"') | (block == '\r') | (block == '\n')) & FirstBytes(take)) != 0) {
      return true;
    }
  }
  return false;
}

// Writes `text` as UTF-8, sixteen bytes at a time where they are plain
// ASCII, each quote doubled (a text with a quote goes between quotes).
// Bytes below 0x80 are ASCII in every page. A whole block is always
// stored, whatever part of it is text: the room MostFieldBytes makes
// covers the rest.
char* WriteText(const Utf8Page& utf8, std::string_view text, char* out) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    const auto take = std::min(static_cast<std::size_t>(end - in), kBlockBytes);
    const Block block = LoadBlock(in, take);
    std::memcpy(out, &block, sizeof block);
    // The bytes before the first one above 0x7F or quote go as they are.
    const unsigned found = Matches((block < 0) | (block == '"')) & FirstBytes(take);
    const std::size_t plain = found == 0 ? take : static_cast<std::size_t>(std::countr_zero(found));
    in += plain;
    out += plain;
    if (plain == take) continue;
    const auto byte = static_cast<std::uint8_t>(*in);
    if (byte < 0x80) {
      *out++ = '"';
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
  }
  return out;
}

// Writes the `text` of a field, between quotes when it needs them.
char* WriteQuotedWhenNeeded(const Utf8Page& utf8, std::string_view text, char* out) {
  const bool quoted = NeedsQuotes(text);
  if (quoted) *out++ = '"';
  out = WriteText(utf8, text, out);
  if (quoted) *out++ = '"';
  return out;
}

// Where a field's text lies among its stored bytes, the padding around it
// left out, and whether all of it can be copied as it is: no byte of it
// above 0x7F, needing quotes, or a control character (which could be a
// line end). What may need more goes byte by byte.
struct Extent {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool plain = true;
  std::uint64_t special = 0;  // of a field of at most 64 bytes: those bytes of its text, as bits
};

std::uint64_t LowBits(std::size_t bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

// The block at `at` of the `width` bytes at `in`, of which `readable`
// bytes may be read (the rest of the record): read whole when it lies
// among them, else only the bytes of the `width`.
Block BlockAt(const char* in, std::size_t at, std::size_t width, std::size_t readable) {
  if (at + kBlockBytes > readable) return LoadBlock(in + at, std::min(width - at, kBlockBytes));
  Block block;
  std::memcpy(&block, in + at, sizeof block);
  return block;
}

// The bytes of a block that are text (neither blanks nor NULs: the bytes
// that are 0 without the blank's bit), as bits.
std::uint64_t TextMarks(Block block) { return ~Matches((block & ~0x20) == 0) & 0xFFFF; }

// The bytes of a block that may need more than copying (as signed chars
// the bytes above 0x7F are below 0x20), as bits.
std::uint64_t SpecialMarks(Block block) { return Matches((block < 0x20) | (block == '"') | (block == ',')); }

// The `width` bits (at most 64) of `marks` from bit `at` on.
std::uint64_t BitsAt(const std::vector<std::uint64_t>& marks, std::size_t at, std::size_t width) {
  const std::size_t word = at / 64, shift = at % 64;
  std::uint64_t bits = marks[word] >> shift;
  if (shift + width > 64) bits |= marks[word + 1] << (64 - shift);
  return bits & LowBits(width);
}

// ExtentOf a field of at most 64 bytes: in as many steps whatever its bytes.
Extent ShortExtentOf(const RecordMarks& marks, std::size_t offset, std::size_t width) {
  const std::uint64_t text = BitsAt(marks.text, offset, width);
  const std::uint64_t special = BitsAt(marks.special, offset, width) & text;
  const auto end = static_cast<std::size_t>(std::bit_width(text));
  return {std::min(static_cast<std::size_t>(std::countr_zero(text)), end), end, special == 0, special};
}

// The field of `width` bytes at `offset` as the record's marks show it,
// 64 bytes at a time.
Extent ExtentOf(const RecordMarks& marks, std::size_t offset, std::size_t width) {
  Extent extent{width, 0, true};
  std::uint64_t special_text = 0;
  for (std::size_t group = 0; group < width; group += 64) {
    const std::size_t bytes = std::min<std::size_t>(width - group, 64);
    const std::uint64_t text = BitsAt(marks.text, offset + group, bytes);
    special_text |= BitsAt(marks.special, offset + group, bytes) & text;
    // countr_zero of no bits is 64, past the group.
    extent.begin = std::min(extent.begin, group + static_cast<std::size_t>(std::countr_zero(text)));
    if (text != 0) extent.end = group + static_cast<std::size_t>(std::bit_width(text));
  }
  extent.begin = std::min(extent.begin, extent.end);
  extent.plain = special_text == 0;
  extent.special = special_text;
  return extent;
}

// Copies the `bytes` at `in` to `out` a block at a time, `readable` as for
// BlockAt.
void CopyBlocks(const char* in, std::size_t bytes, std::size_t readable, char* out) {
  for (std::size_t at = 0; at < bytes; at += kBlockBytes) {
    const Block block = BlockAt(in, at, bytes, readable);
    std::memcpy(out + at, &block, sizeof block);
  }
}

// The bytes of the `width` bytes at `in` (at most 64) that make a field go
// between quotes, as bits; `readable` as for BlockAt.
std::uint64_t QuoteMarks(const char* in, std::size_t width, std::size_t readable) {
  std::uint64_t marks = 0;
  for (std::size_t at = 0; at < width; at += kBlockBytes) {
    const Block block = BlockAt(in, at, width, readable);
    marks |= std::uint64_t{Matches((block == ',') | (block == '"') | (block == '\r') | (block == '\n'))} << at;
  }
  return marks & LowBits(width);
}

// Writes the `bytes` of text at `in` (at most 64) as UTF-8, `marked` the
// bytes that may need more than copying, as bits: the runs between them
// copied a block at a time, each of them converted, each quote doubled.
char* WriteMarkedText(const Utf8Page& utf8, const char* in, std::size_t bytes, std::size_t readable,
                      std::uint64_t marked, char* out) {
  for (std::size_t at = 0; at < bytes;) {
    const std::size_t next = marked == 0 ? bytes : static_cast<std::size_t>(std::countr_zero(marked));
    CopyBlocks(in + at, next - at, readable - at, out);
    out += next - at;
    if (next == bytes) break;
    const auto byte = static_cast<std::uint8_t>(in[next]);
    std::size_t length = 1;
    if (byte < 0x80) {
      if (byte == '"') *out++ = '"';
      *out++ = in[next];
    } else if (utf8.utf8 && (length = WholeUtf8Character(in + next, in + bytes)) != 0) {
      std::memcpy(out, in + next, length);  // the text of a UTF-8 page is copied as it is
      out += length;
    } else {
      length = 1;
      const Utf8Page::Character& ch = utf8.characters[byte];
      std::memcpy(out, ch.bytes, sizeof ch.bytes);
      out += ch.length;
    }
    at = next + length;
    marked &= ~LowBits(at);
  }
  return out;
}

// Whether the eight bytes of `word` are all digits.
bool EightDigits(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0, kZeros = 0x3030303030303030, kSixes = 0x0606060606060606;
  return (word & kHigh) == kZeros && ((word + kSixes) & kHigh) == kZeros;
}

bool IsDate(std::string_view text) { return text.size() == 8 && AllDigits(text); }

// The date of a text that IsDate.
char* WriteDate(std::string_view date, char* out) {
  const char text[10] = {date[0], date[1], date[2], date[3], '-', date[4], date[5], '-', date[6], date[7]};
  std::memcpy(out, text, sizeof text);
  return out + sizeof text;
}

// The cell of each byte a logical field can hold: T or F, or none (0) for
// "?" or a blank, not known.
constexpr std::array<char, 256> kLogicalCells = [] {
  std::array<char, 256> cells{};
  for (const char c : {'T', 't', 'Y', 'y'}) cells[static_cast<std::uint8_t>(c)] = 'T';
  for (const char c : {'F', 'f', 'N', 'n'}) cells[static_cast<std::uint8_t>(c)] = 'F';
  return cells;
}();

// The logical value of a logical field (one byte wide in dBASE, which
// needs no trimming: a blank is no value either way).
char* WriteLogical(std::string_view stored, char* out) {
  const std::string_view value = stored.size() == 1 ? stored : WithoutPadding(stored);
  if (value.size() != 1) return out;
  const char cell = kLogicalCells[static_cast<std::uint8_t>(value[0])];
  *out = cell;
  return out + (cell != 0 ? 1 : 0);
}

// The field of a cell whose text needs more than copying: converted, and
// between quotes when it needs them. Out of the way of the common case.
[[gnu::noinline]] char* WriteConvertedCell(const Utf8Page& utf8, std::string_view stored, std::size_t begin,
                                           const Extent& extent, std::size_t readable, char* out) {
  const std::string_view value = stored.substr(begin, extent.end - begin);
  if (stored.size() > 64) return WriteQuotedWhenNeeded(utf8, value, out);
  const std::uint64_t quotes = QuoteMarks(stored.data(), stored.size(), readable);
  const bool quoted = (quotes & ~LowBits(begin) & LowBits(extent.end)) != 0;
  *out = '"';
  out += quoted ? 1 : 0;
  out = WriteMarkedText(utf8, value.data(), value.size(), readable - begin, extent.special >> begin, out);
  *out = '"';
  return out + (quoted ? 1 : 0);
}

// WriteCell, made in place in the loop over a row's cells.
[[gnu::always_inline]] inline char* WriteOneCell(const Cell& cell, const Utf8Page& utf8, std::string_view record,
                                                 const RecordMarks& marks, char* out) {
  const std::string_view stored(record.data() + cell.offset, cell.width);
  const CellKind kind = cell.kind;
  if (kind == CellKind::kLogical) return WriteLogical(stored, out);
  // A date as dBASE stores it, the commonest, without looking further.
  if (kind == CellKind::kDate && stored.size() == 8 && EightDigits(LoadUpTo8(stored.data(), 8))) {
    return WriteDate(stored, out);
  }
  const std::size_t readable = record.size() - cell.offset;
  const Extent extent = stored.size() <= 64 ? ShortExtentOf(marks, cell.offset, stored.size())
                                            : ExtentOf(marks, cell.offset, stored.size());
  // Text keeps its leading blanks; numbers are right-aligned.
  const bool text = kind == CellKind::kText || kind == CellKind::kMemo;
  const std::size_t begin = text ? 0 : extent.begin;
  const std::string_view value(stored.data() + begin, extent.end - begin);
  // Not a date: kept as stored, for the reader to see.
  if (kind == CellKind::kDate && IsDate(value)) return WriteDate(value, out);
  if (!extent.plain) return WriteConvertedCell(utf8, stored, begin, extent, readable, out);
  // Text as many blocks for every record: fewer steps that vary.
  CopyBlocks(value.data(), text ? stored.size() : value.size(), readable - begin, out);
  return out + value.size();
}

// Where the memo's first soft line break lies (npos: it has none). In a
// UTF-8 memo only at the start of a character: the 0x8D of a character
// such as U+014D (C5 8D) followed by a line feed is no break.
std::size_t SoftBreakAt(const Utf8Page& utf8, std::string_view memo) {
  if (!utf8.utf8) return memo.find(kSoftBreak);
  for (std::size_t at = 0; at < memo.size(); at += platform::Utf8CharacterLength(memo.substr(at))) {
    if (memo.substr(at).starts_with(kSoftBreak)) return at;
  }
  return std::string_view::npos;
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
    if (ch == '"') text = "\"\"";
    Utf8Page::Character& out = utf8.characters[byte];
    out.length = static_cast<std::uint8_t>(text.copy(out.bytes, sizeof out.bytes));
  }
  return utf8;
}

void MarkRecord(std::string_view record, RecordMarks& marks) {
  // One word more than the bytes need: BitsAt may read the next one.
  const std::size_t words = record.size() / 64 + 2;
  if (marks.text.size() != words) {
    marks.text.assign(words, 0);
    marks.special.assign(words, 0);
  }
  // The whole blocks, then the last bytes as a block filled up with NULs,
  // which are no text.
  const char* const in = record.data();
  const std::size_t whole = record.size() / kBlockBytes * kBlockBytes;
  std::uint64_t text = 0, special = 0;
  std::size_t at = 0;
  for (; at < whole; at += kBlockBytes) {
    Block block;
    std::memcpy(&block, in + at, sizeof block);
    text |= TextMarks(block) << (at % 64);
    special |= SpecialMarks(block) << (at % 64);
    if (at % 64 == 64 - kBlockBytes) {
      marks.text[at / 64] = text;
      marks.special[at / 64] = special;
      text = special = 0;
    }
  }
  if (at < record.size()) {
    const Block block = LoadBlock(in + at, record.size() - at);
    text |= TextMarks(block) << (at % 64);
    special |= SpecialMarks(block) << (at % 64);
  }
  marks.text[at / 64] = text;
  marks.special[at / 64] = special;
}

char* WriteCell(const Cell& cell, const Utf8Page& utf8, std::string_view record, const RecordMarks& marks,
                char* out) {
  return WriteOneCell(cell, utf8, record, marks, out);
}

char* WriteCells(const Cell* cells, std::size_t count, const Utf8Page& utf8, std::string_view record,
                 const RecordMarks& marks, char* out) {
  for (std::size_t n = 0; n < count; ++n) {
    out = WriteOneCell(cells[n], utf8, record, marks, out);
    *out++ = ',';
  }
  return out;
}

bool NoMemo(std::string_view stored) {
  for (const char c : stored) {
    if (!IsPadding(c) && c != '0') return false;
  }
  return true;
}

char* WriteMemoField(const Utf8Page& utf8, std::string_view memo, char* out) {
  const bool quoted = NeedsQuotes(memo);  // a soft line break holds an LF
  if (quoted) *out++ = '"';
  for (std::size_t at = SoftBreakAt(utf8, memo); at != std::string_view::npos; at = SoftBreakAt(utf8, memo)) {
    out = WriteText(utf8, memo.substr(0, at), out);
    *out++ = '\r';
    *out++ = '\n';
    memo.remove_prefix(at + kSoftBreak.size());
  }
  out = WriteText(utf8, memo, out);
  if (quoted) *out++ = '"';
  return out;
}

}  // namespace tools
