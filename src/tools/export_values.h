// The cells of a CSV export: how the bytes a data file stores for a field
// become the UTF-8 text of one CSV field (RFC 4180).
//
//   type   stored                 cell
//   C      text, blank-padded     the text from the file's code page, trailing
//                                 blanks (and NULs) dropped
//   N, F   number, right-aligned  the number as stored, without its padding
//   D      CCYYMMDD               YYYY-MM-DD; empty when blank
//   L      T t Y y / F f N n      T / F; empty for "?" or blank
//   M      first memo block       the memo's text (see WriteMemoField)
//
// Field types the engine may know besides are exported as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tools {

enum class CellKind : std::uint8_t { kText, kNumber, kDate, kLogical, kMemo };

// The kind of cell a field of type letter `type` gives.
CellKind CellKindOf(char type);

// The UTF-8 text of every byte of a code page; a byte the page has no
// character for becomes U+FFFD. Text of a UTF-8 page (`utf8`) is copied as
// it is, each byte that is not UTF-8 becoming U+FFFD.
struct Utf8Page {
  bool utf8 = false;
  struct Character {
    char bytes[4];
    std::uint8_t length;
  };
  std::array<Character, 256> characters{};
};

Utf8Page Utf8PageOf(const platform::CodePage& page);

// The writers below put a cell's CSV field at `out` (between double quotes,
// its quotes doubled, when it holds a comma, a quote, a CR or an LF) and
// return where it ends. The caller makes room for MostFieldBytes of what
// is stored; nothing is allocated.

// The most bytes the field of `stored` bytes can take: each byte as three
// of UTF-8, each of those doubled between the quotes.
constexpr std::size_t MostFieldBytes(std::size_t stored) { return 6 * stored + 2; }

// The field of a stored value of kind kText, kNumber, kDate or kLogical (a
// memo's field is its text, WriteMemoField).
char* WriteField(CellKind kind, const Utf8Page& utf8, std::string_view stored, char* out);

// Whether a memo field's stored bytes point at no memo (blank, or block 0).
bool NoMemo(std::string_view stored);

// The field of a memo's text as read from the memo file: its soft line
// breaks (141, 10), where the memo's editor wrapped a line, become line
// breaks (13, 10) as memo display shows them; the rest is converted as
// text.
char* WriteMemoField(const Utf8Page& utf8, std::string_view memo, char* out);

}  // namespace tools
