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
#include <vector>

#include "platform/codepage.h"

namespace tools {

enum class CellKind : std::uint8_t { kText, kNumber, kDate, kLogical, kMemo };

// The kind of cell a field of type letter `type` gives.
CellKind CellKindOf(char type);

// The CSV text of every byte of a code page: the UTF-8 of its character (a
// byte the page has none for becomes U+FFFD), a quote doubled (a field that
// holds one goes between quotes). Text of a UTF-8 page (`utf8`) is copied
// as it is, each byte that is not UTF-8 becoming U+FFFD.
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

// The room the field of `stored` bytes needs: each byte as three of UTF-8,
// each of those doubled between the quotes, and the whole blocks of 16
// bytes the writers store at a time.
constexpr std::size_t MostFieldBytes(std::size_t stored) { return 6 * stored + 16; }

// A field of the records as a cell: the `width` bytes at `offset` of each
// record, and the kind of value they store.
struct Cell {
  std::size_t offset = 0;
  std::size_t width = 0;
  CellKind kind = CellKind::kText;
};

// What one pass over a record, sixteen bytes at a time, finds for every
// cell of it: which bytes are text (neither blanks nor NULs) and which may
// need more than copying (above 0x7F, a control character, a comma, a
// quote), a bit for each byte. Kept from one record to the next.
struct RecordMarks {
  std::vector<std::uint64_t> text;
  std::vector<std::uint64_t> special;
};

void MarkRecord(std::string_view record, RecordMarks& marks);

// The field of a cell of kind kText, kNumber, kDate or kLogical (a memo's
// field is its text, WriteMemoField) of `record`, marked by MarkRecord.
// The bytes of the record after the cell may be read along with it.
char* WriteCell(const Cell& cell, const Utf8Page& utf8, std::string_view record, const RecordMarks& marks,
                char* out);

// The fields of the `count` cells at `cells` (as WriteCell, each of them
// inside the record), each followed by a comma.
char* WriteCells(const Cell* cells, std::size_t count, const Utf8Page& utf8, std::string_view record,
                 const RecordMarks& marks, char* out);

// Whether a memo field's stored bytes point at no memo (blank, or block 0).
bool NoMemo(std::string_view stored);

// The field of a memo's text as read from the memo file: its soft line
// breaks (141, 10), where the memo's editor wrapped a line, become line
// breaks (13, 10) as memo display shows them; the rest is converted as
// text.
char* WriteMemoField(const Utf8Page& utf8, std::string_view memo, char* out);

}  // namespace tools
