// Turning the cell model into terminal output: the bytes that bring a
// terminal from what it shows to what the model holds, as one string for
// one write. Pure functions, so that tests check the exact bytes.
//
// Colours: DOS numbers colours BGR, ANSI RGB, so ansi = [0,4,2,6,1,5,3,7]
// [c & 7]; foregrounds 8-15 are the bright codes 90-97 (never SGR 1).
// Bit 7 of the attribute is a bright background (100-107) or, with
// `blink`, SGR 5 over the dim background.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace platform {

struct RenderOptions {
  bool blink = false;      // bit 7 blinks instead of brightening the background
  bool truecolor = false;  // exact VGA colours (38;2 / 48;2) instead of the palette
  // Codes shown by their ASCII stand-in (RAVEL_CHARSET=ascii, or glyphs the
  // terminal's wcwidth does not count as one column).
  std::array<bool, 256> ascii{};
  // The columns a character takes on the terminal (wcwidth), for the
  // characters beyond CP437 that cells carry; nullptr where the terminal
  // cannot show them (not UTF-8, or RAVEL_CHARSET=ascii): they keep the
  // placeholder. Only a character of one column is drawn as itself.
  int (*columns)(char32_t) = nullptr;
};

// What the terminal shows now, as far as the renderer knows.
struct TerminalView {
  Screen cells;
  bool valid = false;  // false: nothing known, the next frame repaints all
  Cursor cursor;
};

// The SGR sequence that selects an attribute ("\x1b[0;97;44m").
std::string AttributeSgr(std::uint8_t attribute, const RenderOptions& options);

// The bytes of one cell's character (UTF-8 glyph or ASCII stand-in).
std::string CellGlyph(std::uint8_t code, const RenderOptions& options);
// The same for a cell whose placeholder carries `character` (0 for none):
// the character itself where the terminal shows it in one column.
std::string CellGlyph(std::uint8_t code, char32_t character, const RenderOptions& options);

// The output that brings the terminal from `view` to `now` (changed cells,
// then the cursor's position, shape and visibility), and updates `view`.
// An invalid view is repainted whole after clearing the terminal.
std::string RenderFrame(TerminalView& view, const Screen& now, const RenderOptions& options);

// `text` as a line of its own for a terminal in its normal mode: in the
// colours of `attribute`, then the terminal's own colours again, then a
// line end.
std::string ColouredLine(const std::string& text, std::uint8_t attribute, const RenderOptions& options);

// The notice shown instead of the screen on a terminal smaller than 80 x 25
// (clipped to its width).
std::string SmallTerminalNotice(int rows, int columns);

}  // namespace platform
