// The second box routine, used by the editor and its dialogs: a frame on
// the rectangle itself (corners at top-left and bottom-right), unlike
// DrawWindow, whose frame lies outside its interior.
#pragma once

namespace console {

// Draws the frame of `style` in `frame_attribute` on the rectangle's outer
// rows and columns; a `fill_attribute` other than 0 blanks the inside in
// it, 0 leaves the inside as it is. Styles: 1 single line, 2 double line,
// 3 single vertical with double horizontal, 4 double vertical with single
// horizontal; any other value is the character used for all six parts.
// Top and bottom (left and right) are exchanged when given the wrong way
// round; pages above 3 are ignored.
void DrawBox(int fill_attribute, int style, int frame_attribute, int page, int top, int left, int bottom,
             int right);

}  // namespace console
