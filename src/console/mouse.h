// The mouse and the combined keyboard-and-mouse poll, used by the editor
// and its dialogs. Positions are text cells, column and row from 1.
//
// State owned here: whether a mouse is present and whether its pointer
// counts as shown (ResetMouse for tests). The terminal draws its own
// pointer, so showing and hiding change only that flag; what the terminal
// reports is switched with MouseCapture by the screens that read the mouse.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace console {

struct MouseFlags {
  bool present = false;
  bool visible = false;
  // MouseLimits' rectangle (the whole screen until set).
  int left = 1, top = 1, right = 80, bottom = 25;
};

extern MouseFlags mouse;

// Detects and resets the mouse: present and hidden on success. `status` is
// the driver's answer (-1 when a mouse is there) and `buttons` its count;
// both 0 without a mouse.
void MouseInit(int& status, int& buttons);
// Show and hide the pointer (only when present, only on a change).
void MouseShow();
void MouseHide();
// Mouse reporting on while a screen reads the mouse, off afterwards.
void MouseCapture(bool on);

struct MouseReading {
  bool left = false;
  bool right = false;
  int column = 0;
  int row = 0;
};
// The buttons and the pointer's cell (kept inside MouseLimits).
MouseReading MouseState();
// Confines the pointer to the rectangle.
void MouseLimits(int left, int top, int right, int bottom);

// One input event: a waiting key (left waiting) with its scan code,
// character code and the shift state, or the mouse's buttons and cell.
struct InputEvent {
  bool key = false;
  int scan = 0;
  int character = 0;
  int shift = 0;
  bool left = false;
  bool right = false;
  int column = 0;
  int row = 0;
};

// The PC scan code of a key text: the second byte of an extended key, else
// the code the US keyboard sends for that character (0 when none does).
int ScanCodeOf(const std::string& key);

// Looks without taking anything: a waiting key wins; else, with a mouse
// present and no shift key held, the mouse; else an empty event.
InputEvent PollInput();

// Shows the screen and polls until a key waits or a mouse button is down.
// When the program has been asked to quit, an Esc event (scan 1,
// character 27) comes back at once.
InputEvent WaitInput();

// Waits until both buttons are up.
void WaitButtonsReleased();

// The number (from 1) of the first of `count` entries whose column range
// and row range hold (column, row), or 0. A range is one 16-bit entry: the
// first column (row) in the high byte, the last in the low byte, both
// inclusive.
int HitTest(int count, std::span<const std::uint16_t> columns, std::span<const std::uint16_t> rows, int column,
            int row);
// A range entry from its first and last cell.
constexpr std::uint16_t Range(int first, int last) {
  return static_cast<std::uint16_t>(((first & 0xFF) << 8) | (last & 0xFF));
}

// Back to no mouse (tests).
void ResetMouse();

}  // namespace console
