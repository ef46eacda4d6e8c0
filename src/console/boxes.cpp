// DrawBox over the page-aware cell writes of the console.
#include "console/boxes.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"

namespace console {
namespace {

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
struct BoxChars {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr std::array<BoxChars, 4> kBoxStyles = {{
    {218, 191, 192, 217, 196, 179},
    {201, 187, 200, 188, 205, 186},
    {213, 184, 212, 190, 205, 179},
    {214, 183, 211, 189, 196, 186},
}};

// Styles 1 to 4 pick entries 0 to 3 of the table. Any other value is cut to its low eight bits and
// used for all six parts, so '*' (42) draws a box of asterisks.
BoxChars CharsOf(int style) {
  if (style >= 1 && style <= 4) return kBoxStyles[style - 1];
  const auto c = static_cast<std::uint8_t>(style);
  return {c, c, c, c, c, c};
}

void PutChar(std::uint8_t ch, int page, int row, int column, int attribute) {
  PutTextAttr(std::string(1, static_cast<char>(ch)), page, row, column, attribute);
}

}  // namespace

// Draws the sides and the inside row by row, then the horizontal lines, then the corners. Sides
// and lines leave out the corner cells, which are written last.
void DrawBox(int fill_attribute, int style, int frame_attribute, int page, int top, int left, int bottom,
             int right) {
  if (page > 3) return;
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  const BoxChars c = CharsOf(style);
  // Columns strictly between the sides: 5 and 10 leave 4. When left equals right this is -1, and
  // the checks below keep that from becoming a huge string length.
  const int inner = right - left - 1;
  for (int row = top + 1; row < bottom; ++row) {
    PutChar(c.vertical, page, row, left, frame_attribute);
    PutChar(c.vertical, page, row, right, frame_attribute);
    if (fill_attribute != 0 && inner > 0) PutTextAttr(std::string(inner, ' '), page, row, left + 1, fill_attribute);
  }
  if (inner > 0) {
    const std::string line(inner, static_cast<char>(c.horizontal));
    PutTextAttr(line, page, top, left + 1, frame_attribute);
    PutTextAttr(line, page, bottom, left + 1, frame_attribute);
  }
  PutChar(c.top_left, page, top, left, frame_attribute);
  PutChar(c.top_right, page, top, right, frame_attribute);
  PutChar(c.bottom_left, page, bottom, left, frame_attribute);
  PutChar(c.bottom_right, page, bottom, right, frame_attribute);
}

}  // namespace console
