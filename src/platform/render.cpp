// Cell model to terminal bytes: diff, colours, glyphs and cursor.
#include "platform/render.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Swaps the red and blue bits: 1 becomes 4, 3 becomes 6, and 0, 2, 5 and 7 stay.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette.
constexpr std::uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// `which` is 38 for the foreground or 48 for the background. `colour` indexes the palette
// unchecked, so it must be 0 to 15.
void AppendRgb(std::string& out, int which, int colour) {
  const std::uint32_t rgb = kVgaColours[colour];
  out += ";" + std::to_string(which) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// DECSCUSR: 3 blinking underline, 1 blinking block, as the PC cursor blinks.
std::string CursorShape(const Cursor& c) { return ThinCursor(c) ? "\x1b[3 q" : "\x1b[1 q"; }

// Compares with the cursor in the view before overwriting it. A hidden cursor is not moved, and a
// reappearing one is moved before it is shown.
std::string CursorOutput(TerminalView& view, const Cursor& c, bool all) {
  std::string out;
  if (all || ThinCursor(c) != ThinCursor(view.cursor)) out += CursorShape(c);
  if (c.visible) out += MoveTo(c.row, c.column);
  if (all || c.visible != view.cursor.visible) out += c.visible ? "\x1b[?25h" : "\x1b[?25l";
  view.cursor = c;
  return out;
}

}  // namespace

std::string AttributeSgr(std::uint8_t attribute, const RenderOptions& options) {
  const int fg = attribute & 0x0F;
  const bool high = (attribute & 0x80) != 0;
  // Without blink, 0xF0 gives 7 + 8 = 15, a bright background; with blink it stays 7.
  const int bg = ((attribute >> 4) & 0x07) + (high && !options.blink ? 8 : 0);
  // Starts from a reset, so a blink set by an earlier attribute does not linger.
  std::string out = "\x1b[0";
  if (high && options.blink) out += ";5";
  if (options.truecolor) {
    AppendRgb(out, 38, fg);
    AppendRgb(out, 48, bg);
  } else {
    out += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiOrder[fg & 7]);
    out += ";" + std::to_string((bg >= 8 ? 100 : 40) + kAnsiOrder[bg & 7]);
  }
  return out + "m";
}

std::string CellGlyph(std::uint8_t code, const RenderOptions& options) {
  if (options.ascii[code]) return std::string(1, AsciiFallback(code));
  std::string out;
  AppendUtf8(out, Cp437Glyph(code));
  return out;
}

std::string CellGlyph(std::uint8_t code, char32_t character, const RenderOptions& options) {
  if (code != kPlaceholderCell || character == 0 || options.columns == nullptr || options.columns(character) != 1) {
    return CellGlyph(code, options);
  }
  std::string out;
  AppendUtf8(out, character);
  return out;
}

std::string ColouredLine(const std::string& text, std::uint8_t attribute, const RenderOptions& options) {
  std::string out = AttributeSgr(attribute, options);
  for (const char c : text) out += CellGlyph(static_cast<std::uint8_t>(c), options);
  return out + "\x1b[0m\n";
}

std::string RenderFrame(TerminalView& view, const Screen& now, const RenderOptions& options) {
  const bool all = !view.valid;
  std::string out = all ? "\x1b[0m\x1b[2J" : "";
  // -1 equals no attribute, so the first cell written in a frame selects its colours. Still -1
  // after the loops, it means that no cell was written.
  int last_attr = -1;
  int next_row = 0, next_column = 0;  // where the terminal's cursor is after the last write
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t at = CellOffset(row, column);
      const std::uint8_t ch = now.bytes[at], attr = now.bytes[at + 1];
      // A cell is two bytes, code and attribute, but has one entry in `characters`, hence at / 2.
      // An entry left behind another code is ignored.
      const char32_t carried = ch == kPlaceholderCell ? now.characters[at / 2] : 0;
      const bool same_carried = ch != kPlaceholderCell || carried == view.cells.characters[at / 2];
      if (!all && ch == view.cells.bytes[at] && attr == view.cells.bytes[at + 1] && same_carried) continue;
      // A run of neighbouring cells needs one move only. After the last column next_column is past
      // kColumns, so a new row begins with its own move and never relies on the terminal wrapping.
      // This holds only while every glyph advances one column.
      if (row != next_row || column != next_column) out += MoveTo(row, column);
      if (attr != last_attr) out += AttributeSgr(attr, options);
      out += CellGlyph(ch, carried, options);
      last_attr = attr;
      next_row = row;
      next_column = column + 1;
    }
  }
  view.cells = now;
  view.valid = true;
  // Drawing cells moves the terminal's cursor, so it is put back even when the model's cursor did
  // not change. view.cursor must still hold the old cursor here; CursorOutput updates it.
  if (last_attr >= 0 || all || now.cursor.row != view.cursor.row || now.cursor.column != view.cursor.column ||
      now.cursor.visible != view.cursor.visible || ThinCursor(now.cursor) != ThinCursor(view.cursor)) {
    out += CursorOutput(view, now.cursor, all);
  }
  return out;
}

std::string SmallTerminalNotice(int rows, int columns) {
  std::string text = "The screen needs at least 80 x 25 characters (now " + std::to_string(columns) +
                     " x " + std::to_string(rows) + ")";
  // The text is plain ASCII, so its bytes equal its columns. A width of zero or less leaves it
  // whole.
  if (columns > 0 && static_cast<int>(text.size()) > columns) text.resize(static_cast<std::size_t>(columns));
  // This clears the terminal without touching any TerminalView, so a view still marked valid no
  // longer matches what is shown.
  return "\x1b[0m\x1b[?25l\x1b[2J\x1b[1;1H" + text;
}

}  // namespace platform
