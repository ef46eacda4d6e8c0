// WINDOWS (see windows.h).
#include "installer/windows.h"

#include <algorithm>
#include <memory>
#include <new>

#include "installer/screen.h"
#include "platform/screen.h"

namespace ravel::installer {

namespace {

ScreenState& S() { return screen_state; }

// The cells a window covers: its interior, and the frame around it when it has one.
struct Area {
  int top, bottom, left, right;
};

// Bounds are inclusive at both ends. A framed window with interior rows 2 to 24 and columns 2 to
// 79 covers rows 1 to 25 and columns 1 to 80.
Area AreaOf(const WindowRecord& window) {
  const int ring = window.framed ? 1 : 0;
  return {window.top - ring, window.bottom + ring, window.left - ring, window.right + ring};
}

void PutFrameCell(int row, int column, char character, std::uint8_t attribute) {
  if (!platform::OnScreen(row, column)) return;
  const std::size_t offset = platform::CellOffset(row, column);
  (*S().target)[offset] = static_cast<std::uint8_t>(character);
  (*S().target)[offset + 1] = attribute;
}

// Moves one id to the top of the stack; the ids above it move down one.
void MoveToTop(int index) {
  ScreenState& s = S();
  const int id = s.stack[index];
  // Ids above count keep their slots, as they are the free ones. With stack 0 1 2 3, count 3 and
  // index 1, the result is 0 2 3 1.
  for (int i = index; i < s.count; ++i) s.stack[i] = s.stack[i + 1];
  s.stack[s.count] = id;
}

// Swapping with an empty vector gives the storage back, which clear() need not do. An empty copy
// also has a meaning here: win_restore skips the window, and win_redraw_all takes a new copy if it
// is on top.
void FreeSaved(int id) { std::vector<std::uint8_t>().swap(S().windows[id].saved); }

}  // namespace

// Reads rows, columns and the normal attribute from the screen state, so these must be set first.
// It leaves count and current alone.
void init_window() {
  ScreenState& s = S();
  WindowRecord& whole = s.windows[0];
  whole = WindowRecord{};
  const platform::Cursor& hardware = platform::screen.cursor;
  whole.cursor_x = hardware.column;
  whole.cursor_y = hardware.row;
  whole.cursor_start = hardware.start;
  whole.cursor_end = hardware.stop;
  whole.top = 1;
  whole.bottom = s.rows;
  whole.left = 1;
  whole.right = s.columns;
  whole.attribute = s.normal;
  // The entries above count serve as the list of free ids: win_make takes the one at count + 1.
  for (int i = 0; i <= kMaxWindows; ++i) s.stack[i] = i;
}

void update_margins() {
  ScreenState& s = S();
  const WindowRecord& window = s.windows[s.current];
  s.top = window.top;
  s.bottom = window.bottom;
  s.left = window.left;
  s.right = window.right;
}

// The margins must already be this window's, because gotoxy holds the cursor inside them.
void display_cursor() {
  const WindowRecord& window = S().windows[S().current];
  set_cursor(window.cursor_start, window.cursor_end);
  gotoxy(window.cursor_x, window.cursor_y);
}

// Copies what the target shows now, so the current window must be the top one; otherwise cells of
// a window over it would end up in its copy. A framed 78 x 23 window takes 25 rows of 160 bytes,
// 4000 in all.
void win_save() {
  ScreenState& s = S();
  WindowRecord& window = s.windows[s.current];
  const Area area = AreaOf(window);
  const std::size_t row_bytes = static_cast<std::size_t>(area.right - area.left + 1) * 2;
  window.saved.resize(row_bytes * (area.bottom - area.top + 1));
  for (int row = area.top; row <= area.bottom; ++row) {
    move_scr_mem(s.target->data() + platform::CellOffset(row, area.left),
                 window.saved.data() + row_bytes * (row - area.top), row_bytes);
  }
}

void win_restore(int id) {
  ScreenState& s = S();
  const WindowRecord& window = s.windows[id];
  if (window.saved.empty()) return;
  const Area area = AreaOf(window);
  const std::size_t row_bytes = static_cast<std::size_t>(area.right - area.left + 1) * 2;
  for (int row = area.top; row <= area.bottom; ++row) {
    move_scr_mem(window.saved.data() + row_bytes * (row - area.top),
                 s.target->data() + platform::CellOffset(row, area.left), row_bytes);
  }
}

int win_validate(int id) {
  const ScreenState& s = S();
  // The search stops at count because the entries beyond it are free ids, not open windows.
  for (int i = 0; i <= s.count; ++i) {
    if (s.stack[i] == id) return i;
  }
  return -1;
}

// Here x and y are the frame's own top left corner, not the interior's. With x = 9 and width 8 the
// interior is columns 10 to 17 and the right border is column 18.
void draw_frame(int x, int y, int width, int height, std::string_view frame, std::string_view title,
                std::uint8_t attribute) {
  if (frame.size() < 6) return;
  const int right = x + width + 1;
  const int bottom = y + height + 1;
  PutFrameCell(y, x, frame[0], attribute);
  PutFrameCell(y, right, frame[1], attribute);
  PutFrameCell(bottom, x, frame[2], attribute);
  PutFrameCell(bottom, right, frame[3], attribute);
  for (int column = x + 1; column < right; ++column) {
    PutFrameCell(y, column, frame[4], attribute);
    PutFrameCell(bottom, column, frame[4], attribute);
  }
  for (int row = y + 1; row < bottom; ++row) {
    PutFrameCell(row, x, frame[5], attribute);
    PutFrameCell(row, right, frame[5], attribute);
  }
  // A title wider than the interior is left out whole, not cut, so the corners are never
  // overwritten.
  if (!title.empty() && static_cast<int>(title.size()) <= width) {
    for (std::size_t i = 0; i < title.size(); ++i) PutFrameCell(y, x + 1 + static_cast<int>(i), title[i], attribute);
  }
}

int win_make(int x, int y, int width, int height, std::string_view frame, std::string_view title,
             std::uint8_t frame_attribute, std::uint8_t text_attribute) {
  ScreenState& s = S();
  if (s.count >= kMaxWindows) return -1;
  const bool framed = !frame.empty();
  if (framed) {
    x = std::max(x, 2);
    y = std::max(y, 2);
    // The size is cut before the position is moved: with at most columns - 2 cells of width,
    // moving left cannot bring x below 2, and column 1 stays free for the frame.
    width = std::clamp(width, 1, s.columns - 2);
    height = std::clamp(height, 1, s.rows - 2);
    if (x + width + 2 > s.columns) x = s.columns - width;
    if (y + height + 1 > s.rows) y = s.rows - height;
  } else {
    x = std::max(x, 1);
    y = std::max(y, 1);
    width = std::clamp(width, 1, s.columns);
    height = std::clamp(height, 1, s.rows);
    if (x + width > s.columns) x = s.columns - width + 1;
    if (y + height > s.rows) y = s.rows - height + 1;
  }

  const int id = s.stack[s.count + 1];
  // Must come before count and current change, since win_save works on the current window, here
  // the one about to be covered, and before the frame is drawn over its cells.
  win_save();
  ++s.count;
  s.current = id;
  WindowRecord& window = s.windows[id];
  // The id may have belonged to a deleted window, so its old record is dropped whole.
  window = WindowRecord{};
  window.framed = framed;
  s.top = 1;
  s.bottom = s.rows;
  s.left = 1;
  s.right = s.columns;
  if (framed) draw_frame(x - 1, y - 1, width, height, frame, title, frame_attribute);

  s.attribute = text_attribute;
  window.attribute = text_attribute;
  window.top = y;
  window.bottom = y + height - 1;
  window.left = x;
  window.right = x + width - 1;
  update_margins();
  cursor(kCursorNormal);
  cls();
  return id;
}

void win_redraw_all() {
  ScreenState& s = S();
  const int top_id = s.stack[s.count];
  // The top window normally has no copy because it lives on the screen. It needs one here, or the
  // windows laid below it would overwrite it; current is switched for a moment because win_save
  // works on that window.
  if (s.windows[top_id].saved.empty()) {
    const int current = s.current;
    s.current = top_id;
    win_save();
    s.current = current;
  }
  std::unique_ptr<VideoMemory> composed;
  try {
    composed = std::make_unique<VideoMemory>(platform::screen.bytes);
    s.target = composed.get();
  } catch (const std::bad_alloc&) {
    // Without memory for the off-screen copy the windows are laid straight onto the screen; the
    // end result is the same.
    s.target = &platform::screen.bytes;
  }
  for (int i = 0; i <= s.count; ++i) win_restore(s.stack[i]);
  // The top window is drawn on from now on, so its copy would go stale.
  FreeSaved(top_id);
  if (composed) platform::screen.bytes = *composed;
  // Has to happen before composed is released at the end of the function, or later drawing would
  // go to freed memory.
  s.target = &platform::screen.bytes;
  display_cursor();
}

void win_delete_top() {
  ScreenState& s = S();
  if (s.count <= 0) return;
  FreeSaved(s.stack[s.count]);
  --s.count;
  s.current = s.stack[s.count];
  // Set before the redraw, which ends by placing the cursor within these margins.
  update_margins();
  win_redraw_all();
}

void win_delete(int id) {
  ScreenState& s = S();
  if (id == 0) return;
  const int index = win_validate(id);
  if (index < 0) return;
  if (index == s.count) {
    win_delete_top();
    return;
  }
  // Keeps the top window's cells, which exist only on the screen, for the redraw. Deleting id 2
  // from stack 0 1 2 3 then gives 0 1 3 2 with count 2, so id 2 is the next one handed out;
  // current and the margins stay those of window 3.
  win_save();
  MoveToTop(index);
  FreeSaved(id);
  --s.count;
  win_redraw_all();
}

void win_pop_top(int id) {
  ScreenState& s = S();
  if (id == 0) return;
  const int index = win_validate(id);
  if (index < 0 || index == s.count) return;
  win_save();
  MoveToTop(index);
  // One restore is enough, with no full redraw, because this window now lies over all the others.
  win_restore(id);
  s.current = id;
  FreeSaved(id);
  update_margins();
  display_cursor();
}

}  // namespace ravel::installer
