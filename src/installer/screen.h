// SCREEN: the installer's text-mode library, lowest level. Video mode, attributes, cursor, direct
// writes into video memory, scrolling and key input. ST: trailing white space.
//
// Video memory is the platform's 80 x 25 cell model; while WINDOWS recomposes the screen, drawing goes
// to an off-screen copy of it instead (ScreenState::target). Nothing here writes terminal bytes.
//
// Coordinates are counted from 1. Window coordinates are relative to the current window's interior
// (its margins), screen coordinates to the whole screen.
//
// State owned here: ScreenState and the window records with their stack (used by WINDOWS), one
// instance each; ResetScreenLibrary puts them back for tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace ravel::installer {

using VideoMemory = std::array<std::uint8_t, platform::kScreenBytes>;

inline constexpr int kMaxWindows = 20;  // window ids 1..20 above the whole screen (id 0)

// One window: the interior in screen coordinates, the cursor last placed in it, its text attribute
// and the copy of its cells taken while it was covered.
struct WindowRecord {
  bool framed = false;  // a frame lies one cell outside the interior
  int cursor_x = 1;     // window coordinates
  int cursor_y = 1;
  std::uint8_t attribute = 7;
  int cursor_start = 6;
  int cursor_end = 7;
  int top = 1;
  int bottom = platform::kRows;
  int left = 1;
  int right = platform::kColumns;
  std::vector<std::uint8_t> saved;  // 2 bytes per cell, frame included when framed; empty = none
};

struct ScreenState {
  VideoMemory* target = nullptr;  // where drawing goes: the cell model, or the off-screen copy
  int rows = platform::kRows;
  int columns = platform::kColumns;
  int mode = 3;                   // video mode: 3 colour text, 7 monochrome, 2 grey text
  std::uint8_t normal = 7;
  std::uint8_t reverse = 112;
  std::uint8_t attribute = 7;     // current attribute
  bool hot_capital = false;       // capitals A-Z drawn with bit 0 of the attribute set
  int current = 0;                // current window id
  int count = 0;                  // stack index of the top window
  int top = 1;                    // current window's margins, screen coordinates
  int bottom = platform::kRows;
  int left = 1;
  int right = platform::kColumns;

  std::array<WindowRecord, kMaxWindows + 1> windows;
  std::array<int, kMaxWindows + 1> stack{};  // ids in drawing order, index 0 at the bottom
};

extern ScreenState screen_state;

// Everything back to a fresh start in video mode 3 (for tests; the program calls set_screen_attr).
void ResetScreenLibrary();

// Chooses the text mode (0 becomes 2, 1 becomes 3, 3 is set again, clearing the screen) and fixes
// the normal (7) and reverse (112) attributes, screen size, an empty window stack and whole-screen
// margins, hot capitals off.
void set_screen_attr();
// Sets a video mode: the screen is cleared and the cursor goes home.
void set_mode(int mode);
int what_mode();
// The cursor position last placed in the current window, window coordinates.
void wherexy(int& x, int& y);
// The current window's cursor shape (first and last scan line).
void what_cursor(int& start, int& end);

// Cursor shapes: 0 hidden, 1 the normal underline, 2 the block.
enum CursorType { kCursorHidden = 0, kCursorNormal = 1, kCursorBlock = 2 };
void cursor(int type);
// Programs the cursor shape and stores it in the current window. A start line of 16 or more hides it.
void set_cursor(int start, int end);
// Stores the position in the current window and places the cursor at its screen cell, held inside the
// window's margins.
void gotoxy(int x, int y);

// Writes text straight into video memory at window position (x, y) in the current attribute (capitals
// with bit 0 set while hot_capital is on), running on to the next row at the right margin and scrolling
// the window when it passes the bottom. The cursor does not move.
void dma_print(int x, int y, std::string_view text);
// dma_print, then the cursor behind the text.
void print(int x, int y, std::string_view text);
// Places the cursor at (x, y) and writes text there in attribute as console output: the cursor moves on
// with it; the text is cut at the window's right margin.
void PrintStrXY(int x, int y, std::string_view text, std::uint8_t attribute);
void PrintCharXY(int x, int y, char character, std::uint8_t attribute);

// One of a screen's fixed texts: its window position and attribute.
struct PlacedText {
  int x, y;
  std::uint8_t colour;
  std::string_view text;
};
// PrintStrXY of every text of `texts`, in order.
void PrintPlacedTexts(std::span<const PlacedText> texts);

// Clears the current window in its attribute and puts the cursor at (1, 1).
void cls();
// Scrolls the current window's interior up n lines.
void scroll_up(int n);
// Scrolls a rectangle given in screen coordinates up n lines; the freed rows are blanks in the current
// window's attribute. The window's cursor row goes up with its text, or to (1, 1) when it would leave.
void ScrollUpx(int n, int left, int right, int top, int bottom);

// One key: the character, or 0 and the scan code for an extended key. The screen is shown first.
void get_key(int& character, int& scan);
// Shows video memory as it stands now (for progress that no key read follows).
void show_screen();
// Copies count bytes of video memory (or of window copies) from source to target.
void move_scr_mem(const std::uint8_t* source, std::uint8_t* target, std::size_t count);

// ST: removes trailing white space from text in place and returns it.
std::string& ST_Rmtrail(std::string& text);

}  // namespace ravel::installer
