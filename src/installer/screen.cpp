// SCREEN and ST (see screen.h).
#include "installer/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/keys.h"

namespace ravel::installer {

// Shared by all drawing routines and read at the time of the call. The target has to point at the
// screen bytes before anything is drawn; ResetScreenLibrary and set_screen_attr see to that.
ScreenState screen_state;

namespace {

ScreenState& S() { return screen_state; }

WindowRecord& CurrentWindow() { return S().windows[S().current]; }

// A cell is two bytes, character then attribute. Positions off the screen are dropped, so callers
// may draw past its edge.
void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  if (!platform::OnScreen(row, column)) return;
  const std::size_t offset = platform::CellOffset(row, column);
  (*S().target)[offset] = character;
  (*S().target)[offset + 1] = attribute;
}

// Sets the lowest attribute bit for A to Z only: 48 becomes 49, and an attribute that is already
// odd does not change.
std::uint8_t DrawnAttribute(char character) {
  const bool capital = character >= 'A' && character <= 'Z';
  return S().hot_capital && capital ? static_cast<std::uint8_t>(S().attribute | 1) : S().attribute;
}

// Writes text from window position (x, y), the way dma_print describes; (end_x, end_y) is the window
// position behind the last character.
void WriteText(int x, int y, std::string_view text, int& end_x, int& end_y) {
  ScreenState& s = S();
  const int width = s.right - s.left + 1;
  const int height = s.bottom - s.top + 1;
  x = std::clamp(x, 1, width);
  // However far y lies below the window, it scrolls by one line and writes on the last: in a
  // window of 23 lines, y = 30 becomes 23.
  if (y > height) {
    y = height;
    scroll_up(1);
  }
  y = std::max(y, 1);
  int row = s.top + y - 1;
  int column = s.left + x - 1;
  std::size_t next = 0;
  while (next < text.size()) {
    // What still fits on the row: with right = 78 and column = 76 that is 3 characters.
    const std::size_t piece = std::min<std::size_t>(text.size() - next, s.right - column + 1);
    for (std::size_t i = 0; i < piece; ++i, ++column) {
      const char c = text[next + i];
      PutCell(row, column, static_cast<std::uint8_t>(c), DrawnAttribute(c));
    }
    next += piece;
    // The line is broken only when more text follows, so a text that just fills the last row does
    // not scroll the window.
    if (next < text.size()) {
      column = s.left;
      if (++row > s.bottom) {
        scroll_up(1);
        row = s.bottom;
      }
    }
  }
  // A text ending exactly at the right edge leaves its end at the start of the next row. On the
  // last row it stays one column past the edge.
  if (column > s.right && row < s.bottom) {
    column = s.left;
    ++row;
  }
  end_x = column - s.left + 1;
  end_y = row - s.top + 1;
}

}  // namespace

void ResetScreenLibrary() {
  // Clears the target as well, so it has to be set again after this assignment.
  screen_state = ScreenState{};
  ScreenState& s = S();
  s.target = &platform::screen.bytes;
  for (int i = 0; i <= kMaxWindows; ++i) s.stack[i] = i;
}

void set_mode(int mode) {
  S().mode = mode;
  platform::ResetScreen();
}

int what_mode() { return S().mode; }

void set_screen_attr() {
  ScreenState& s = S();
  // Taken before set_mode changes it, so both tests below judge the mode found on entry: 0 becomes
  // 2, and 1 or 3 becomes 3.
  const int mode = what_mode();
  if (mode == 0) set_mode(2);
  if (mode == 1 || mode == 3) set_mode(3);
  if (s.mode == 2 || s.mode == 3 || s.mode == 7) {
    s.normal = 7;
    s.reverse = 112;
  }
  s.target = &platform::screen.bytes;
  s.attribute = s.normal;
  s.rows = platform::kRows;
  s.columns = platform::kColumns;
  s.count = 0;
  s.current = 0;
  s.top = 1;
  s.bottom = s.rows;
  s.left = 1;
  s.right = s.columns;
  s.hot_capital = false;
}

void wherexy(int& x, int& y) {
  // Gives the position kept in the window's record, which may lie outside the window, not the
  // clamped hardware cursor.
  x = CurrentWindow().cursor_x;
  y = CurrentWindow().cursor_y;
}

void what_cursor(int& start, int& end) {
  start = CurrentWindow().cursor_start;
  end = CurrentWindow().cursor_end;
}

void set_cursor(int start, int end) {
  platform::Cursor& hardware = platform::screen.cursor;
  hardware.start = start;
  hardware.stop = end;
  // A start line of 16 or more hides the cursor; cursor(kCursorHidden) passes 16 for that.
  hardware.visible = start < 16;
  CurrentWindow().cursor_start = start;
  CurrentWindow().cursor_end = end;
}

void cursor(int type) {
  const bool mono = S().mode == 7;
  switch (type) {
    case kCursorHidden: set_cursor(16, 0); break;
    case kCursorNormal: mono ? set_cursor(11, 12) : set_cursor(6, 7); break;
    case kCursorBlock: mono ? set_cursor(0, 14) : set_cursor(0, 7); break;
    default: break;
  }
}

void gotoxy(int x, int y) {
  ScreenState& s = S();
  // The record keeps the position as given while the hardware cursor is held inside the window: x
  // = 81 in a window 80 wide is stored as 81 and shown at 80.
  CurrentWindow().cursor_x = x;
  CurrentWindow().cursor_y = y;
  platform::screen.cursor.column = std::clamp(s.left + x - 1, s.left, s.right);
  platform::screen.cursor.row = std::clamp(s.top + y - 1, s.top, s.bottom);
}

void dma_print(int x, int y, std::string_view text) {
  int end_x = 0;
  int end_y = 0;
  WriteText(x, y, text, end_x, end_y);
}

void print(int x, int y, std::string_view text) {
  int end_x = 0;
  int end_y = 0;
  WriteText(x, y, text, end_x, end_y);
  gotoxy(end_x, end_y);
}

// Uses the hardware cursor as its running position and cuts the text at the window's right edge
// instead of wrapping. Neither the current attribute nor the hot capitals play a part.
void PrintStrXY(int x, int y, std::string_view text, std::uint8_t attribute) {
  gotoxy(x, y);
  platform::Cursor& hardware = platform::screen.cursor;
  for (const char c : text) {
    if (hardware.column > S().right) break;
    PutCell(hardware.row, hardware.column, static_cast<std::uint8_t>(c), attribute);
    ++hardware.column;
  }
  // The loop can leave the cursor one past the window's edge, which is allowed as long as it stays
  // on the screen.
  hardware.column = std::min(hardware.column, S().columns);
}

void PrintCharXY(int x, int y, char character, std::uint8_t attribute) {
  PrintStrXY(x, y, std::string_view(&character, 1), attribute);
}

void PrintPlacedTexts(std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) PrintStrXY(t.x, t.y, t.text, t.colour);
}

void ScrollUpx(int n, int left, int right, int top, int bottom) {
  if (n <= 0) return;
  const std::uint8_t blank_attribute = CurrentWindow().attribute;
  // Works from the top down, so each row is read before it is overwritten. Scrolling rows 1 to 5
  // by 2 moves rows 3 to 5 to 1 to 3 and blanks 4 and 5.
  for (int row = top; row <= bottom; ++row) {
    const int from = row + n;
    for (int column = left; column <= right; ++column) {
      if (from <= bottom && platform::OnScreen(from, column)) {
        const std::size_t offset = platform::CellOffset(from, column);
        PutCell(row, column, (*S().target)[offset], (*S().target)[offset + 1]);
      } else {
        PutCell(row, column, ' ', blank_attribute);
      }
    }
  }
  WindowRecord& window = CurrentWindow();
  // The recorded cursor moves up with the text, or to the first position if its line has scrolled
  // away. The hardware cursor is not touched.
  window.cursor_y -= n;
  if (window.cursor_y < 1) {
    window.cursor_x = 1;
    window.cursor_y = 1;
  }
}

void scroll_up(int n) { ScrollUpx(n, S().left, S().right, S().top, S().bottom); }

void cls() {
  // One line more than the window's height, so no old row is left to move up and every row is
  // blanked.
  scroll_up(S().bottom - S().top + 2);
  gotoxy(1, 1);
}

void get_key(int& character, int& scan) {
  // Drawing only changes memory, so the screen is presented here, before waiting for the key.
  show_screen();
  platform::Backend& backend = platform::Current();
  std::string key = backend.ReadKey();
  // A character the PC set lacks has no place in a DOS path: refused.
  while (platform::IsWideKey(key)) {
    backend.Bell();
    key = backend.ReadKey();
  }
  if (platform::keys::IsExtended(key)) {
    character = 0;
    scan = static_cast<std::uint8_t>(key[1]);
  } else {
    // An empty key is reported as 27, the code of Esc, so a menu or prompt ends when there is no
    // more input.
    character = key.empty() ? 27 : static_cast<std::uint8_t>(key[0]);
    scan = 0;
  }
}

void show_screen() { platform::Current().Present(platform::screen); }

void move_scr_mem(const std::uint8_t* source, std::uint8_t* target, std::size_t count) {
  // memmove allows the two areas to overlap. The source comes first here, the other way round from
  // memmove.
  std::memmove(target, source, count);
}

// Changes the caller's string and returns that same string. Blanks at the front stay, and a text
// of nothing but blanks becomes empty.
std::string& ST_Rmtrail(std::string& text) {
  const auto last = text.find_last_not_of(" \t\n\r\v\f");
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace ravel::installer
