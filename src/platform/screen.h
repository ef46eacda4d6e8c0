// The 80 x 25 text screen as DOS video memory: 4000 bytes, two per cell
// (CP437 character code, then attribute byte), row-major from row 1,
// column 1. The cursor belongs to the model. Everything the programs show
// is drawn into this one program-wide instance; a backend shows it.
//
// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink
// (shown as a bright background unless RAVEL_BLINK=on).
//
// A cell can carry a character CP437 lacks (a letter of the data file's
// code page): its code is then the placeholder, the small square, and the
// character is kept beside the 4000 bytes. A UTF-8 terminal draws the
// character; anything that reads the codes sees the square.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::size_t kScreenBytes = 2 * kRows * kColumns;  // 4000

// Light grey on black, the attribute of a cleared DOS screen.
constexpr std::uint8_t kDefaultAttribute = 0x07;

constexpr int kCells = kRows * kColumns;

// The code of a cell that shows a character CP437 cannot: the small black
// square, never a letter.
constexpr std::uint8_t kPlaceholderCell = 0xFE;

struct Cursor {
  int row = 1;        // 1..25
  int column = 1;     // 1..80
  bool visible = true;
  // Shape as the BIOS gives it: first and last scan line of the cell.
  // Thin (up to 3 lines, e.g. 8-9 or 6-7) shows as an underline, taller
  // (e.g. 2-8) as a block.
  int start = 6;
  int stop = 7;
};

struct Screen {
  std::array<std::uint8_t, kScreenBytes> bytes{};
  Cursor cursor;
  // For each cell, row-major: the character a placeholder code stands for,
  // 0 for none. It counts only while the cell's code is kPlaceholderCell.
  std::array<char32_t, kCells> characters{};
};

// The program-wide screen.
extern Screen screen;

// Blanks every cell in light grey on black and puts the cursor at row 1,
// column 1, visible, thin.
void ResetScreen();

// Whether (row, column), both from 1, lies on the screen.
constexpr bool OnScreen(int row, int column) {
  return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

// Byte offset of the character of cell (row, column), both from 1; the
// attribute is the byte after it. The caller checks OnScreen first.
constexpr std::size_t CellOffset(int row, int column) {
  return static_cast<std::size_t>(((row - 1) * kColumns + (column - 1)) * 2);
}

// Whether a cursor shape is the thin (underline) one.
constexpr bool ThinCursor(const Cursor& c) { return c.stop - c.start + 1 <= 3; }

// Reading the model back (tests and diagnostics). Cells off the screen read
// as a blank with attribute 0; TextAt stops at the end of the screen.
std::uint8_t CharAt(int row, int column);
std::uint8_t AttrAt(int row, int column);
std::string TextAt(int row, int column, int length);
// The 80 characters of one row.
std::string RowText(int row);
// The character a cell shows: the one its placeholder stands for, else the
// glyph of its code (0 and 255 as blanks).
char32_t CharacterAt(int row, int column);
// The 80 characters of one row as UTF-8, as a UTF-8 terminal shows them.
std::string RowUtf8(int row);

}  // namespace platform
