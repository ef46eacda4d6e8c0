// The dialog box and its input loop.
#include "console/dialog.h"

#include <algorithm>
#include <string>

#include "console/boxes.h"
#include "console/console.h"
#include "console/mouse.h"
#include "platform/keys.h"

namespace console {
namespace {

namespace keys = platform::keys;

// Draws the dialog box and runs it until it is accepted or cancelled. DialogFrame fills the
// DialogRecord with the geometry that the button drawing and the click test work from, so it has
// to run before DialogInput. For a box with a field, DialogInput edits a copy of the caller's text
// through a Field: RunField redraws, waits for one event, and either ends or passes the key to
// EditFieldKey. The copy goes back to the caller only on acceptance.
constexpr int kDoubleLine = 2;
constexpr int kSingleLine = 1;
constexpr int kFieldColour = 0x70;  // black on white
constexpr int kTallCursorStart = 2, kTallCursorStop = 8;
// The bracket columns below depend on this spacing: "< OK >" fills columns 5 to 10, twelve blanks
// follow, and "< CANCEL >" fills 23 to 32.
constexpr char kButtons[] = "< OK >            < CANCEL >";

// Columns of the buttons' angle brackets, from the box's left column.
constexpr int kOkOpen = 5, kOkClose = 10, kCancelOpen = 23, kCancelClose = 32;

int ButtonRow(const DialogRecord& box) { return box.top + 7; }

void PutChar(char ch, int row, int column, int attribute) {
  PutTextAttr(std::string(1, ch), 0, row, column, attribute);
}

// Which button a left click at (column, row) is on: OK, CANCEL or -1.
int ButtonAt(const DialogRecord& box, int column, int row) {
  if (row != ButtonRow(box)) return -1;
  if (column >= box.left + kOkOpen && column <= box.left + kOkClose) return kFocusOk;
  if (column >= box.left + kCancelOpen && column <= box.left + kCancelClose) return kFocusCancel;
  return -1;
}

// Whether a character key may be typed into the field: the digit row with
// "-", the three letter rows with ";", "`" and the backslash, ".", "/" and
// the space bar.
bool TypableScan(int scan) {
  // The test is on the key, not the character, so "_" passes with "-" (scan 12) while "=" (13),
  // the square brackets (26, 27), the apostrophe (40) and the comma (51) are refused.
  return (scan >= 2 && scan <= 12) || (scan >= 15 && scan <= 25) || (scan >= 29 && scan <= 39) ||
         (scan >= 41 && scan <= 50) || scan == 52 || scan == 53 || scan == 57;
}

// The text's length is the field's width, so each edit must leave the size as it was; unused cells
// hold blanks. Needs at least one cell, because the cursor starts at 1.
struct Field {
  std::string& text;
  int row = 0;
  int column = 0;   // screen column of its first cell
  int position = 1; // cursor, 1..width
  bool insert = false;
  int width() const { return static_cast<int>(text.size()); }
};

void DrawField(const Field& f) { PutTextAttr(f.text, 0, f.row, f.column, kFieldColour); }

void DeleteAt(Field& f) {
  if (f.position > f.width()) return;
  f.text.erase(static_cast<std::size_t>(f.position - 1), 1);
  // Pads with a blank to keep the width after the erase.
  f.text += ' ';
}

void TypeInto(Field& f, char ch) {
  const auto at = static_cast<std::size_t>(f.position - 1);
  if (f.insert) {
    f.text.insert(at, 1, ch);
    // The character pushed past the right end is lost: in eight cells, "12345678" with "x"
    // inserted at 1 becomes "x1234567".
    f.text.pop_back();
  } else {
    f.text[at] = ch;
  }
  // On the last cell the cursor stays put, so further keys keep replacing that cell.
  if (f.position < f.width()) ++f.position;
}

void EndOfText(Field& f) {
  const std::size_t last = f.text.find_last_not_of(' ');
  // The + 2 turns a zero-based index into the one-based cell after the text: "ab" has its last
  // character at index 1, which gives position 3. A full field stops at its last cell, a blank one
  // gives 1.
  f.position = last == std::string::npos ? 1 : std::min(static_cast<int>(last) + 2, f.width());
}

// Acts on one editing key of the field; false when the key is not one.
bool EditFieldKey(Field& f, const std::string& key, const InputEvent& e) {
  if (key == keys::kIns) {
    f.insert = !f.insert;
  } else if (key == keys::kLeft) {
    f.position = std::max(1, f.position - 1);
  } else if (key == keys::kRight) {
    f.position = std::min(f.width(), f.position + 1);
  } else if (key == keys::kHome) {
    f.position = 1;
  } else if (key == keys::kEnd) {
    EndOfText(f);
  } else if (key == keys::kDel) {
    DeleteAt(f);
  } else if (key == keys::kBackspace) {
    // Both modes act on the cell under the cursor, not the one before it, and then step left.
    // After typing "abc" the cursor is on blank cell 4, so the first Backspace changes no text and
    // the second one removes the "c".
    if (f.insert) {
      DeleteAt(f);
    } else {
      f.text[static_cast<std::size_t>(f.position - 1)] = ' ';
    }
    f.position = std::max(1, f.position - 1);
  } else if (key.size() == 1 && e.character >= 32 && TypableScan(e.scan)) {
    TypeInto(f, key[0]);
  } else {
    return false;
  }
  return true;
}

// DialogButtons puts the cursor on a button, so the field's cursor has to be set after it. While
// the field has the focus, OK is the highlighted button.
void ShowFocus(DialogRecord& box, const Field& f, int focus) {
  DialogButtons(box, focus == kFocusCancel ? kFocusCancel : kFocusOk, 0);
  if (focus == kFocusField) Locate(f.row, f.column + f.position - 1, 1, kTallCursorStart, kTallCursorStop);
}

// The input loop of a dialog with a field; true when accepted.
bool RunField(DialogRecord& box, Field& f) {
  int focus = kFocusField;
  for (;;) {
    DrawField(f);
    ShowFocus(box, f, focus);
    const InputEvent e = WaitInput();
    if (!e.key) {
      // The button is worked out from the press, before the wait for release. Without that wait
      // the next WaitInput would report the same press again.
      const int button = e.left ? ButtonAt(box, e.column, e.row) : -1;
      WaitButtonsReleased();
      if (e.right || button == kFocusCancel) return false;
      if (button == kFocusOk) return true;
      continue;
    }
    // WaitInput leaves the key in the queue; this read takes it out.
    const std::string key = ReadKey();
    if (key == keys::kTab) {
      focus = focus == kFocusField ? kFocusOk : focus == kFocusOk ? kFocusCancel : kFocusField;
    } else if (key == keys::kEnter) {
      return focus != kFocusCancel;
    } else if (key == keys::kEsc) {
      return false;
    } else {
      // Reached whatever the focus is, so typing changes the field even while a button is focused.
      EditFieldKey(f, key, e);
    }
  }
}

}  // namespace

void DialogFrame(DialogRecord& box, const std::string& default_text, const std::string& prompt,
                 const std::string& title, int width, int left, int top, int bottom, int draw, int& accepted) {
  accepted = 0;
  // Only a drawn box has its top raised by one row; the bottom is lowered in both cases.
  box.top = draw == -1 ? top : top - 1;
  box.left = left;
  box.bottom = bottom + 1;
  box.right = left + width;
  if (draw == -1) return;
  DrawBox(box.text_colour, kDoubleLine, box.title_colour, 0, box.top, box.left, box.bottom, box.right);
  const int box_width = box.right - box.left + 1;
  // The shadow starts two columns in and so ends two columns past the right edge: for columns 20
  // to 57 it covers 22 to 59, meeting the two-column strip painted down the side.
  PaintAttr(0, box.bottom + 1, box.left + 2, box.shadow_colour, box_width);
  for (int row = box.top + 1; row <= box.bottom; ++row) PaintAttr(0, row, box.right + 1, box.shadow_colour, 2);
  const std::string separator = std::string(1, static_cast<char>(199)) +
                                std::string(static_cast<std::size_t>(box.right - box.left - 1), static_cast<char>(196)) +
                                std::string(1, static_cast<char>(182));
  // Has to follow DrawBox, as its two end characters replace the border cells of that row.
  PutTextAttr(separator, 0, box.top + 6, box.left, box.title_colour);
  PutTextAttr(title, 0, box.top, box.left + 2, box.title_colour);
  PutTextAttr(prompt + " " + default_text, 0, box.top + 3, box.left + 2, box.text_colour);
  DialogButtons(box, kFocusOk, 0);
}

void DialogButtons(DialogRecord& box, int focus, int row_offset) {
  box.focus = focus;
  const int row = ButtonRow(box) + row_offset;
  // Redrawing both buttons in the text colour clears the earlier highlight before the new brackets
  // are coloured.
  PutTextAttr(kButtons, 0, row, box.left + kOkOpen, box.text_colour);
  const int open = box.left + (focus == kFocusCancel ? kCancelOpen : kOkOpen);
  const int close = box.left + (focus == kFocusCancel ? kCancelClose : kOkClose);
  PutChar('<', row, open, box.highlight_colour);
  PutChar('>', row, close, box.highlight_colour);
  Locate(row, open + 2, 1);
  MouseShow();
}

void DialogInput(DialogRecord& box, int row, int base, int offset, std::string& field, int& accepted,
                 int input_active) {
  accepted = 0;
  MouseCapture(true);
  if (input_active != kDialogInput) {
    const InputEvent e = WaitInput();
    if (e.key) {
      // Takes the key that ended the wait, so the next reader does not get it.
      ReadKey();
    } else {
      WaitButtonsReleased();
    }
  } else {
    const int width = static_cast<int>(field.size());
    // The frame surrounds the field by one cell on each side: with row 13, base + offset 39 and 8
    // cells it spans rows 9 to 11 and columns 39 to 48.
    DrawBox(0, kSingleLine, box.text_colour, 0, row - 4, base + offset, row - 2, base + offset + width + 1);
    // Edits go to a copy, so cancelling leaves the caller's text unchanged.
    std::string text = field;
    Field f{text, row - 3, base + offset + 1};
    if (RunField(box, f)) {
      field = text;
      accepted = kDialogAccepted;
    }
  }
  MouseHide();
  MouseCapture(false);
}

}  // namespace console
