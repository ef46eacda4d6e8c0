// The small dialog box of the editor's name question and the About box: a
// double-line box with a title, a prompt, a separator and the two buttons
// "< OK >" and "< CANCEL >", and its input loop over keys and mouse.
#pragma once

#include <string>

namespace console {

struct DialogRecord {
  int top = 0, left = 0, bottom = 0, right = 0;  // the box itself
  int title_colour = 120;
  int shadow_colour = 8;
  int text_colour = 112;
  int highlight_colour = 127;
  int focus = 0;  // buttons: 0 OK, 1 CANCEL
};

constexpr int kFocusOk = 0;
constexpr int kFocusCancel = 1;
constexpr int kFocusField = 2;
constexpr int kDialogAccepted = -1;
constexpr int kDialogNoInput = 0;   // input-active flag of a box that only waits
constexpr int kDialogInput = -1;

// Sets the box's geometry (rows top - 1 to bottom + 1, columns left to
// left + width) and, unless `draw` is -1, draws it: the double-line box in
// the text colour with its border in the title colour and its shadow, the
// separator on the box's seventh row, the title, the prompt with one blank
// and the default text on its fourth row, and the buttons (focus OK).
// `accepted` becomes 0.
void DialogFrame(DialogRecord& box, const std::string& default_text, const std::string& prompt,
                 const std::string& title, int width, int left, int top, int bottom, int draw, int& accepted);

// Draws the buttons on the box's eighth row (+ `row_offset`) with the one
// of `focus` highlighted, the cursor two columns right of its "<".
void DialogButtons(DialogRecord& box, int focus, int row_offset);

// Runs the dialog. With `input_active` -1: a framed field of field.size()
// cells at row - 3, column base + offset + 1 is edited (Tab cycles field,
// OK, CANCEL; Enter accepts unless on CANCEL; Esc, the right button or a
// click on CANCEL cancels; a click on OK accepts), and on acceptance the
// field's text is left in `field` and `accepted` is -1 (else 0). Otherwise
// the first key or click closes the box (`accepted` 0).
void DialogInput(DialogRecord& box, int row, int base, int offset, std::string& field, int& accepted,
                 int input_active);

}  // namespace console
