// The program-wide screen model and its read-back helpers.
#include "platform/screen.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// Only the cell bytes need filling here; the cursor and the carried characters take their blank
// state from the initializers in Screen.
constexpr Screen BlankScreen() {
  Screen blank;
  for (std::size_t i = 0; i < kScreenBytes; i += 2) {
    blank.bytes[i] = ' ';
    blank.bytes[i + 1] = kDefaultAttribute;
  }
  return blank;
}

}  // namespace

// The initializer is a constant expression, so the screen is already blank before any dynamic
// initializer runs.
Screen screen = BlankScreen();

void ResetScreen() { screen = BlankScreen(); }

std::uint8_t CharAt(int row, int column) {
  return OnScreen(row, column) ? screen.bytes[CellOffset(row, column)] : ' ';
}

std::uint8_t AttrAt(int row, int column) {
  return OnScreen(row, column) ? screen.bytes[CellOffset(row, column) + 1] : 0;
}

std::string TextAt(int row, int column, int length) {
  std::string text;
  // Starting off the screen gives an empty string; column 78 with length 10 gives three
  // characters, 78 to 80.
  for (int c = column; c < column + length && OnScreen(row, c); ++c) {
    text.push_back(static_cast<char>(CharAt(row, c)));
  }
  return text;
}

std::string RowText(int row) { return TextAt(row, 1, kColumns); }

char32_t CharacterAt(int row, int column) {
  const std::uint8_t code = CharAt(row, column);
  if (code == kPlaceholderCell && OnScreen(row, column)) {
    // Halving the byte offset gives the cell index: row 2, column 1 is byte 160, cell 80. A zero
    // there falls through to the square's own glyph.
    const char32_t carried = screen.characters[CellOffset(row, column) / 2];
    if (carried != 0) return carried;
  }
  return Cp437Glyph(code);
}

std::string RowUtf8(int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) AppendUtf8(text, CharacterAt(row, column));
  return text;
}

}  // namespace platform
