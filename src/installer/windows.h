// WINDOWS: a stack of up to 20 overlapping windows above the whole screen (id 0). The top window is
// drawn on the screen itself; every window below it keeps a copy of its cells taken when it was
// covered, so removing a window, wherever it stands in the stack, recomposes the screen from those
// copies without help from the code that drew them. Recomposing goes through one off-screen copy of
// video memory, so the screen never shows the windows being laid one by one.
//
// The records and the stack live in ScreenState (screen.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace ravel::installer {

// The double frame: top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
inline constexpr std::string_view kDoubleFrame{"\xC9\xBB\xC8\xBC\xCD\xBA", 6};
inline constexpr std::string_view kNoFrame{};

// Window 0 takes the cursor as it stands, the whole screen and the normal attribute; the stack is
// reset (entry i holds id i).
void init_window();

// Opens a window with its interior at (x, y) of width x height cells, screen coordinates, moved and cut
// to fit (a frame needs one cell around the interior). The covered window keeps a copy of its cells.
// The new window is current, cleared in text_attribute, with the normal cursor. Returns its id, or -1
// (nothing drawn) when 20 windows are open.
int win_make(int x, int y, int width, int height, std::string_view frame, std::string_view title,
             std::uint8_t frame_attribute, std::uint8_t text_attribute);

// Copies the current window's cells (frame included) into its saved contents.
void win_save();
// Puts a window's saved contents back into video memory.
void win_restore(int id);
// Removes a window anywhere in the stack; the windows above it stay as they are. Id 0 and ids not on
// the stack are ignored.
void win_delete(int id);
// Removes the top window; the one below becomes current.
void win_delete_top();
// Brings a window to the top and makes it current (id 0, the top window and ids not open are ignored).
void win_pop_top(int id);
// The stack index of an open window, or -1.
int win_validate(int id);
// Recomposes the screen from the saved contents of every open window, bottom first.
void win_redraw_all();
// Draws a frame around the interior (x + 1, y + 1) of width x height in screen coordinates, the title
// over the top border from x + 1 when it fits.
void draw_frame(int x, int y, int width, int height, std::string_view frame, std::string_view title,
                std::uint8_t attribute);
// The cursor to the current window's position and shape.
void display_cursor();
// The margins become the current window's interior.
void update_margins();

}  // namespace ravel::installer
