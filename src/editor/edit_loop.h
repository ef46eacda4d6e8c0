// The editing core of the text editor: a buffer of at most 150 lines, each
// ending a paragraph with the mark 0xFF or continuing it on the next line;
// a framed window with a status and a vertical scroll bar; the key and
// mouse map; re-wrapping at the word-wrap width; and on leaving, every
// paragraph joined back into one line.
//
// The editor knows nothing of what the files mean. It never writes files
// (text_file.h does) and draws only into the cell model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace editor {

constexpr int kMaxLines = 150;
constexpr char kMark = static_cast<char>(0xFF);  // the paragraph mark

// Slots 1 to 150 hold the lines; slot 0 is not used.
using TextBuffer = std::array<std::string, kMaxLines + 1>;
using ExitKeys = std::vector<std::string>;

// Mode 1 is the help file: F5 and F7 only beep.
constexpr int kModeHelp = 1;
constexpr int kModeMergeCodes = 0;

// The editor's window record: geometry, colours and the last input event.
// The caller fills the geometry and the wrap setting; EditLoop returns the
// last used line and the event that ended the edit in it.
struct EditorWindow {
  std::int16_t event_column = 0;  // mouse column, or the key's scan code
  std::int16_t event_row = 0;     // mouse row, or the key's character code (0 extended)
  std::int16_t left_button = 0;
  std::int16_t right_button = 0;
  std::int16_t right_click_character = 27;  // a right click stands for Esc
  std::int16_t right_click_scan = 1;
  std::int16_t overwrite_cursor_start = 6, overwrite_cursor_end = 7;
  std::int16_t insert_cursor_start = 4, insert_cursor_end = 7;
  std::int16_t video_segment = static_cast<std::int16_t>(0xB800);
  std::int16_t screen_rows = 25, screen_columns = 80, video_mode = 3;
  std::int16_t mouse_present = 0;
  std::int16_t top_row = 1, scroll_top_row = 0, left_column = 1, bottom_row = 24, right_column = 80;
  std::int16_t frame_style = 3;
  std::int16_t frame_colour = 30;        // border junctions and status
  std::int16_t box_frame_colour = 286;   // border characters; only the low byte counts
  std::int16_t text_colour = 31;
  std::int16_t scroll_colour = 112;
  std::int16_t title_colour = 31;
  std::int16_t wrap = 0;                 // word-wrap width; 0 = none
  std::int16_t last_used_line = 0;       // out
  std::int16_t tab_width = 8;
  std::int16_t refusal_tune = 11;
  // The code page the text is in (a memo of a data file); nullptr for the
  // screen's own CP437. On UTF-8 the editor works by character: a UTF-8
  // sequence is one column, typed, moved over, deleted and wrapped whole,
  // and a byte that is not UTF-8 is a column of its own, kept as it is.
  const platform::CodePage* text_page = nullptr;
};

// A text's characters as the screen shows them: through the window's page,
// a cell carrying the character CP437 lacks.
platform::ShownCells ShownInWindow(const EditorWindow& w, const std::string& text);

// Fills the record for the screen in use: video detection, the mouse, the
// cursor shapes and the colour (or monochrome) set.
void InitEditorWindow(EditorWindow& w);

// Edits `buffer` (lines as loaded, without marks) in the window until one
// of `exit_keys` or the right mouse button; the lines then carry their
// marks, one paragraph to a line. `title` goes in the top border.
void EditLoop(EditorWindow& w, const std::string& title, TextBuffer& buffer, const ExitKeys& exit_keys,
              int mode);

// Cuts the paragraphs of `buffer` (one to a line, ending with the mark, as
// EditLoop leaves them) into the lines the editor shows them in at word
// wrap `wrap` (0 = none): a wrapped line without the mark, the paragraph's
// last line with it. `last_used` is the last line in use, in and out. A
// text that would not fit in 150 lines once wrapped stays as it was.
// `utf8`: the text is UTF-8, its widths counted in characters.
void WrapParagraphs(TextBuffer& buffer, int wrap, int& last_used, bool utf8);

// What the editor reaches in other subsystems, set at start-up.
struct EditorLinks {
  // The field pick list in its editor-pick mode: returns `request` with the
  // chosen entry's text (the field name between blanks) in `picked`, or -3
  // after Esc; it restores the screen itself.
  int (*pick_field)(int request, std::string& picked) = nullptr;
};

extern EditorLinks links;
void ResetEditorLinks();

}  // namespace editor
