// The editing core's key cycle: entry, the key and mouse map, drawing,
// the status, the scroll bar and leaving. The buffer and cursor operations
// are in edit_text.cpp.
#include "editor/edit_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "console/boxes.h"
#include "console/console.h"
#include "console/mouse.h"
#include "console/video.h"
#include "editor/edit_state.h"
#include "editor/merge_codes.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "shell/prompt.h"

namespace editor {

EditorLinks links;

void ResetEditorLinks() { links = EditorLinks{}; }

namespace {

namespace keys = platform::keys;
using namespace core;

constexpr int kTrackRows = 21;            // the scroll bar's track
constexpr std::uint8_t kUpArrow = 24, kDownArrow = 25, kTrack = 176, kThumb = 178;
constexpr int kThumbAttribute = 8;
constexpr int kArrowStepMs = 10;          // the drag looks at the mouse this often; an arrow moves a line
constexpr int kBorderRepeatMs = 30;       // a held button on a border repeats this often

constexpr char kCtrlT = 20, kCtrlY = 25, kCtrlN = 14;

// Junctions (left, right) and the horizontal border character by style.
struct StyleChars {
  char left_junction, right_junction, horizontal;
  bool junctions;
};

StyleChars CharsOfStyle(int style) {
  switch (style) {
    case 1: return {static_cast<char>(180), static_cast<char>(195), static_cast<char>(196), true};
    case 2: return {static_cast<char>(181), static_cast<char>(198), static_cast<char>(205), true};
    case 3: return {static_cast<char>(181), static_cast<char>(198), static_cast<char>(205), true};
    case 4: return {static_cast<char>(180), static_cast<char>(195), static_cast<char>(196), true};
    default: return {' ', ' ', ' ', false};
  }
}


void StartFeed(Editor& e, const std::string& code) {
  e.feed = code;
  e.fed = 0;
}

void PickField(Editor& e) {
  std::string picked;
  const int result = links.pick_field != nullptr ? links.pick_field(kPickRequest, picked) : kPickCancelled;
  shell::ShowPrompt(shell::kPromptEditor);
  if (result == kPickRequest) StartFeed(e, FieldCode(picked));
  e.shown_line = -1;  // place the cursor again
}

void PickFunction(Editor& e) {
  std::string code;
  const int result = PickMergeFunction(kPickRequest, code);
  shell::ShowPrompt(shell::kPromptEditor);
  if (result == kPickRequest) {
    const std::size_t first = code.find_first_not_of(' ');
    const std::size_t last = code.find_last_not_of(' ');
    if (first != std::string::npos) StartFeed(e, code.substr(first, last - first + 1));
  }
  e.shown_line = -1;
}

void ActOnKey(Editor& e, const std::string& key) {
  if (key.empty()) return;
  if (platform::IsWideKey(key) || static_cast<unsigned char>(key[0]) > 31) {
    // A character of several bytes is typed whole into a UTF-8 text; a
    // text of one byte per character takes none of it, rather than a part.
    if (TypeableKey(e, key)) {
      TypeCharacter(e, key);
    } else {
      Refuse(e);
    }
  } else if (key == keys::kEnter) {
    Enter(e);
  } else if (key == keys::kUp) {
    if (e.line == 1) {
      Refuse(e);
    } else {
      MoveLines(e, -1);
    }
  } else if (key == keys::kDown) {
    if (e.line >= e.last_used || e.line >= kMaxLines) {
      Refuse(e);
    } else {
      MoveLines(e, 1);
    }
  } else if (key == keys::kLeft) {
    Left(e);
  } else if (key == keys::kRight) {
    Right(e);
  } else if (key == keys::kCtrlLeft) {
    WordLeft(e);
  } else if (key == keys::kCtrlRight) {
    WordRight(e);
  } else if (key == keys::kHome) {
    Home(e);
  } else if (key == keys::kEnd) {
    End(e);
  } else if (key == keys::kCtrlHome) {
    TextStart(e);
  } else if (key == keys::kCtrlEnd) {
    TextEnd(e);
  } else if (key == keys::kPgUp) {
    PageUp(e);
  } else if (key == keys::kPgDn) {
    PageDown(e);
  } else if (key == keys::kIns) {
    e.insert = !e.insert;
  } else if (key == keys::kDel) {
    Delete(e);
  } else if (key == keys::kBackspace) {
    Backspace(e);
  } else if (key == keys::kTab) {
    Tab(e);
  } else if (key.size() == 1 && key[0] == kCtrlT) {
    DeleteWord(e);
  } else if (key.size() == 1 && key[0] == kCtrlY) {
    DeleteLine(e);
  } else if (key.size() == 1 && key[0] == kCtrlN) {
    InsertBlankLine(e);
  } else if (key == keys::kF5 || key == keys::kF7) {
    if (e.mode == kModeHelp) {
      console::Beep();
    } else if (key == keys::kF5) {
      PickField(e);
    } else {
      PickFunction(e);
    }
  }
}

// ---- drawing ------------------------------------------------------------------

// One cell a character, from the first shown column on; the mark shows as
// a blank cell.
void DrawRow(const Editor& e, int row, int n) {
  std::string view;
  if (n >= 1 && n <= e.last_used) {
    const std::string& s = e.text[n];
    std::size_t at = OffsetOf(e, s, e.first_shown_column);
    for (int i = 0; i < e.text_width && at < s.size(); ++i) {
      const std::size_t bytes = CharacterBytes(e, s, at);
      if (s[at] == kMark) {
        view += ' ';
      } else {
        view.append(s, at, bytes);
      }
      at += bytes;
    }
  }
  platform::ShownCells shown = ShownInWindow(e.w, view);
  platform::FitCells(shown, e.text_width);
  console::PutShownAttr(shown, row, e.first_col, e.w.text_colour);
}

void Draw(Editor& e) {
  const int old_first = e.first_shown_column;
  if (e.column < e.first_shown_column) {
    e.first_shown_column = e.column;
  } else if (e.column - e.first_shown_column > e.window_width - 3) {
    e.first_shown_column = std::max(1, e.column - (e.window_width - 3));
  }
  if (e.first_shown_column != old_first) e.redraw_all = true;
  e.screen_column = e.first_col + e.column - e.first_shown_column;
  if (!e.redraw_all) {
    DrawRow(e, e.screen_row, e.line);
    return;
  }
  e.first_shown_line = e.line - (e.screen_row - e.first_row);
  if (e.first_shown_line < 1) {
    // The view never starts above line 1: the cursor's row follows its line.
    e.first_shown_line = 1;
    e.screen_row = e.first_row + e.line - 1;
  }
  for (int row = e.first_row; row <= e.last_row; ++row) DrawRow(e, row, e.first_shown_line + row - e.first_row);
  e.last_shown_line = e.first_shown_line + e.last_row - e.first_row;
  e.redraw_all = false;
}

void ShowStatus(Editor& e) {
  const bool insert = e.insert;
  console::Locate(e.screen_row, e.screen_column, 1, insert ? e.w.insert_cursor_start : e.w.overwrite_cursor_start,
                  insert ? e.w.insert_cursor_end : e.w.overwrite_cursor_end);
  e.shown_line = e.line;
  e.shown_column = e.column;
  e.shown_insert = e.insert;
  if (e.window_width <= 19) return;
  const std::string status = "Row " + std::to_string(e.line) + " Col " + std::to_string(e.column);
  const StyleChars c = CharsOfStyle(e.w.frame_style);
  const int left = e.w.left_column;
  const int bottom = e.w.bottom_row;
  if (c.junctions) {
    console::PutTextAttr(std::string(3, c.horizontal), e.page, bottom, left + 2 + static_cast<int>(status.size()), e.w.frame_colour);
    console::PutTextAttr(c.left_junction + status + c.right_junction, e.page, bottom, left + 2, e.w.frame_colour);
  } else {
    console::PutTextAttr(" " + status + " ", e.page, bottom, left + 2, e.w.frame_colour);
  }
}

// The scroll bar's rows: up arrow, track, down arrow.
struct BarRows {
  int up, track_first, track_last, down;
};

BarRows BarOf(const Editor& e) {
  BarRows b;
  b.up = e.w.scroll_top_row + 1;
  b.track_first = b.up + 1;
  b.track_last = b.track_first + (e.w.bottom_row - e.w.scroll_top_row - 3) - 1;
  b.down = b.track_last + 1;
  return b;
}

// The thumb's offset from the up arrow for `line`.
int ThumbOffset(const Editor& e, int line) {
  const int last = std::max(1, e.last_used);
  const int current = std::min(line, last);
  if (current <= 1) return 1;
  const double t = std::nearbyint(current / (static_cast<double>(last) / kTrackRows));
  return std::max(1, static_cast<int>(t));
}

void PutBarCell(const Editor& e, int row, std::uint8_t ch, int attribute) {
  console::PutTextAttr(std::string(1, static_cast<char>(ch)), e.page, row, e.w.right_column, attribute);
}

void DrawThumb(Editor& e, int line) {
  const BarRows b = BarOf(e);
  const int thumb = b.up + ThumbOffset(e, line);
  const bool bar_shown = e.thumb_row != 0 && console::ReadCell(b.up, e.w.right_column).character == kUpArrow;
  if (bar_shown) {
    if (e.thumb_row != thumb) PutBarCell(e, e.thumb_row, kTrack, e.w.scroll_colour);
  } else {
    PutBarCell(e, b.up, kUpArrow, e.w.scroll_colour);
    for (int row = b.track_first; row <= b.track_last; ++row) PutBarCell(e, row, kTrack, e.w.scroll_colour);
    PutBarCell(e, b.down, kDownArrow, e.w.scroll_colour);
  }
  PutBarCell(e, thumb, kThumb, kThumbAttribute);
  e.thumb_row = thumb;
}

// ---- mouse ----------------------------------------------------------------------

// The left button held on the scroll bar: the thumb follows the pointer on
// the track, an arrow moves the target a line at a time; on release the
// cursor goes to the target line.
void DragScrollBar(Editor& e, const console::InputEvent& first) {
  const BarRows b = BarOf(e);
  const int col = e.w.right_column;
  const std::array<std::uint16_t, 3> columns = {console::Range(col, col), console::Range(col, col),
                                                console::Range(col, col)};
  const std::array<std::uint16_t, 3> rows = {console::Range(b.track_first, b.track_last),
                                             console::Range(b.up, b.up), console::Range(b.down, b.down)};
  const int last = std::max(1, e.last_used);
  int target = std::clamp(e.line, 1, last);
  console::MouseReading m{first.left, first.right, first.column, first.row};
  while (m.left && !platform::QuitRequested()) {
    switch (console::HitTest(3, columns, rows, m.column, m.row)) {
      case 1: {
        const int t = m.row - b.up;
        const double share = t * (last / static_cast<double>(kTrackRows));
        target = t <= 1 ? 1 : t >= kTrackRows ? last : static_cast<int>(std::nearbyint(share));
        target = std::clamp(target, 1, last);
        break;
      }
      case 2:
        target = std::max(1, target - 1);
        break;
      case 3:
        target = std::min(last, target + 1);
        break;
      default:
        break;
    }
    DrawThumb(e, target);
    console::Refresh();
    platform::Current().Sleep(kArrowStepMs);
    m = console::MouseState();
  }
  if (target >= e.first_shown_line && target <= e.last_shown_line) {
    e.screen_row += target - e.line;
  } else {
    e.redraw_all = true;
    if (e.first_row + e.last_used - e.last_row < target) {
      e.screen_row = target + e.last_row - e.last_used;
    } else {
      e.screen_row = e.first_row;
    }
  }
  e.line = target;
  e.shown_line = -1;
}

// A left click or a held left button: a key for the borders, a cursor move
// inside the text, the scroll bar on the right border.
std::string MouseKey(Editor& e, const console::InputEvent& m) {
  const EditorWindow& w = e.w;
  std::string key;
  if (m.row <= w.top_row) {
    key = keys::kUp;
  } else if (m.row >= w.bottom_row) {
    key = keys::kDown;
  } else if (m.column < e.first_col) {
    key = keys::kLeft;
  } else if (m.column == w.right_column) {
    if (m.row == w.top_row + 1 || m.row == w.bottom_row - 1) {
      console::WaitButtonsReleased();
      return std::string(m.row == w.top_row + 1 ? keys::kUp : keys::kDown);
    }
    DragScrollBar(e, m);
    return "";
  } else if (m.column > e.last_col) {
    key = keys::kRight;
  } else {
    e.line += m.row - e.screen_row;
    e.screen_row = m.row;
    e.column += m.column - e.screen_column;
    e.screen_column = m.column;
    console::WaitButtonsReleased();
    return "";
  }
  // A button held on a border repeats its key on every pass.
  platform::Current().Sleep(kBorderRepeatMs);
  return key;
}

// ---- entry, the key cycle and leaving ---------------------------------------------

void DrawFrame(Editor& e, const std::string& title) {
  const EditorWindow& w = e.w;
  if (w.frame_style == 0) return;
  int border = w.box_frame_colour & 0xFF;
  if (border == 0) border = w.frame_colour;  // never black on black
  console::DrawBox(w.text_colour, w.frame_style, border, e.page, w.top_row, w.left_column, w.bottom_row,
                   w.right_column);
  if (title.empty()) return;
  const int n = std::min(static_cast<int>(title.size()), e.window_width - 5);
  if (n <= 0) return;
  const StyleChars c = CharsOfStyle(w.frame_style);
  std::string ring = std::string(static_cast<std::size_t>(n), ' ');
  if (c.junctions) ring = c.left_junction + ring + c.right_junction;
  console::PutTextAttr(ring, e.page, w.top_row, w.left_column + 2, w.frame_colour);
  console::PutTextAttr(title.substr(0, static_cast<std::size_t>(n)), e.page, w.top_row, w.left_column + 3,
                       w.title_colour);
}

void Begin(Editor& e, const std::string& title) {
  const EditorWindow& w = e.w;
  e.first_row = w.top_row + 1;
  e.last_row = w.bottom_row - 1;
  e.first_col = w.left_column + 1;
  e.last_col = w.right_column - 1;
  e.text_width = w.right_column - w.left_column - 1;
  e.window_width = w.right_column - w.left_column + 1;
  e.insert = console::InsertLock();
  e.wrap = std::abs(static_cast<int>(w.wrap));
  DrawFrame(e, title);
  // Lines saved by the editor already end with a mark; only the others get
  // one, so that a file does not grow a mark per line at every edit.
  for (int i = 1; i <= kMaxLines; ++i) {
    if (!e.text[i].empty()) e.last_used = i;
    if (!EndsWithMark(e.text[i])) e.text[i] += kMark;
  }
  e.screen_row = e.first_row;
  e.screen_column = e.first_col;
  if (e.wrap != 0) {
    const Snapshot before = Take(e);
    Rewrap(e);
    // A text that does not fit in 150 lines once wrapped is shown unwrapped.
    if (e.overflow) {
      Restore(e, before);
      e.overflow = false;
    }
  }
  e.redraw_all = true;
  Draw(e);
}

void Leave(Editor& e) {
  for (int i = 1; i < kMaxLines; ++i) {
    if (e.text[i].empty()) continue;
    for (int joins = 0; !EndsWithMark(e.text[i]) && joins < kMaxLines; ++joins) {
      if (e.text[i].back() != ' ') e.text[i] += ' ';
      e.text[i] += e.text[i + 1];
      RemoveLine(e, i + 1);
    }
  }
  // The last slot has no next line to continue on.
  if (!e.text[kMaxLines].empty() && !EndsWithMark(e.text[kMaxLines])) e.text[kMaxLines] += kMark;
  // The slots below the text are emptied again, so that a second entry on
  // the same buffer finds the same last used line.
  for (int i = e.last_used + 1; i <= kMaxLines; ++i) e.text[i].clear();
  e.w.last_used_line = static_cast<std::int16_t>(e.last_used);
}

bool IsExitKey(const Editor& e, const std::string& key) {
  return std::find(e.exits.begin(), e.exits.end(), key) != e.exits.end();
}

void EmptyKeyboard() {
  while (!console::PollKey().empty()) console::ReadKey();
}

// The next key of the pass: a pending Del, the next character of a code
// being typed in, or an input event (a mouse event turned into a key or a
// cursor move, possibly no key at all). False when the edit ends.
bool NextKey(Editor& e, std::string& key) {
  key.clear();
  e.feeding = false;
  if (e.pending_delete) {
    e.pending_delete = false;
    key = keys::kDel;
    return true;
  }
  if (e.fed < e.feed.size()) {
    key = std::string(1, e.feed[e.fed++]);
    e.feeding = true;
    return true;
  }
  console::MouseShow();
  const console::InputEvent ev = console::WaitInput();
  console::MouseHide();
  EditorWindow& w = e.w;
  if (ev.key) {
    key = console::ReadKey();
    w.event_column = static_cast<std::int16_t>(ev.scan);
    w.event_row = static_cast<std::int16_t>(ev.character);
    w.left_button = w.right_button = 0;
    if (platform::QuitRequested()) {
      w.event_column = w.right_click_scan;
      w.event_row = w.right_click_character;
      return false;
    }
    return !IsExitKey(e, key);
  }
  w.event_column = static_cast<std::int16_t>(ev.column);
  w.event_row = static_cast<std::int16_t>(ev.row);
  w.left_button = ev.left ? 1 : 0;
  w.right_button = ev.right ? 1 : 0;
  if (ev.right) {
    w.event_row = w.right_click_character;
    w.event_column = w.right_click_scan;
    EmptyKeyboard();
    console::WaitButtonsReleased();
    return false;
  }
  key = MouseKey(e, ev);
  return !IsExitKey(e, key);
}

}  // namespace

void InitEditorWindow(EditorWindow& w) {
  w = EditorWindow{};
  const console::VideoInfo video = console::DetectVideo();
  const bool mono_memory = (video.flags & console::kVideoColourEquipment) == 0;
  w.video_segment = static_cast<std::int16_t>(mono_memory ? 0xB000 : 0xB800);
  w.screen_rows = static_cast<std::int16_t>(video.rows);
  w.screen_columns = static_cast<std::int16_t>(video.columns);
  w.video_mode = static_cast<std::int16_t>(video.mode);
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  w.mouse_present = status != 0 ? 1 : 0;
  if (mono_memory) {
    w.overwrite_cursor_start = 12;
    w.overwrite_cursor_end = 13;
    w.insert_cursor_start = 5;
    w.insert_cursor_end = 13;
  }
  if (mono_memory || video.mode == 2) {
    w.frame_colour = 7;
    w.box_frame_colour = 0;
    w.text_colour = 7;
    w.scroll_colour = 112;
    w.title_colour = 15;
  }
}

void EditLoop(EditorWindow& w, const std::string& title, TextBuffer& buffer, const ExitKeys& exit_keys, int mode) {
  Editor e(w, buffer, exit_keys, mode);
  console::MouseCapture(true);
  Begin(e, title);
  for (;;) {
    if (e.line != e.shown_line || e.column != e.shown_column || e.insert != e.shown_insert) {
      ShowStatus(e);
      DrawThumb(e, e.line);
    }
    std::string key;
    if (!NextKey(e, key)) break;
    const Snapshot before = Take(e);
    ActOnKey(e, key);
    if (e.rewrap) Rewrap(e);
    if (e.overflow) {
      // The edit would have pushed text out of the buffer: undone.
      Restore(e, before);
      e.overflow = false;
      e.pending_delete = false;
      Refuse(e);
    }
    Draw(e);
  }
  console::MouseCapture(false);
  Leave(e);
}

platform::ShownCells ShownInWindow(const EditorWindow& w, const std::string& text) {
  return w.text_page != nullptr ? platform::ShowText(*w.text_page, text) : platform::PlainCells(text);
}

void WrapParagraphs(TextBuffer& buffer, int wrap, int& last_used, bool utf8) {
  EditorWindow w;
  const ExitKeys none;
  Editor e(w, buffer, none, kModeHelp);
  e.utf8 = utf8;
  e.wrap = std::abs(wrap);
  e.last_used = last_used;
  e.first_row = w.top_row + 1;
  e.last_row = w.bottom_row - 1;
  e.screen_row = e.first_row;
  const Snapshot before = Take(e);
  Rewrap(e);
  if (e.overflow) Restore(e, before);
  last_used = e.last_used;
}

}  // namespace editor
