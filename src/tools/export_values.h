// The cells of a CSV export: how the bytes a data file stores for a field
// become the UTF-8 text of one CSV field (RFC 4180).
//
//   type   stored                 cell
//   C      text, blank-padded     the text from the file's code page, trailing
//                                 blanks (and NULs) dropped
//   N, F   number, right-aligned  the number as stored, without its padding
//   D      CCYYMMDD               YYYY-MM-DD; empty when blank
//   L      T t Y y / F f N n      T / F; empty for "?" or blank
//   M      first memo block       the memo's text (see AppendMemoCell)
//
// Field types the engine may know besides are exported as text. Nothing
// here allocates once the strings have grown to a row's size.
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

// Each of the Append functions below appends a cell's text and returns
// whether that text must go between quotes in a CSV field (it holds a
// comma, a quote, a CR or an LF; see QuoteCsvField).

// Appends `stored` (text in the page of `utf8`) as UTF-8.
bool AppendText(const Utf8Page& utf8, std::string_view stored, std::string& out);

// Appends the cell of a field's stored bytes: kind kText, kNumber, kDate
// or kLogical (a memo's cell is its text, AppendMemoCell).
bool AppendCell(CellKind kind, const Utf8Page& utf8, std::string_view stored, std::string& out);

// Whether a memo field's stored bytes point at no memo (blank, or block 0).
bool NoMemo(std::string_view stored);

// Appends a memo's text as read from the memo file: its soft line breaks
// (141, 10), where the memo's editor wrapped a line, become line breaks
// (13, 10) as memo display shows them; the rest is converted as text.
bool AppendMemoCell(const Utf8Page& utf8, std::string_view memo, std::string& out);

// Puts the text of `row` from `start` on (one cell, just appended) between
// double quotes, its quotes doubled: the CSV field of a cell that holds a
// comma, a quote, a CR or an LF.
void QuoteCsvField(std::string& row, std::size_t start);

}  // namespace tools
