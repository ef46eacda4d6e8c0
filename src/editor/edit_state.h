// The editing core's state for one call of EditLoop and the operations
// on the buffer and the cursor that the key map calls: the line buffer
// with its marks, re-wrapping, the editing and the movement keys. Nothing
// here draws except the typed character's cell; the key cycle (edit_loop.cpp)
// redraws from the flags these operations set.
//
// Columns and lines are 1-based; the character at column c of a line is
// byte c - 1 of its string. A line's length counts its mark.
#pragma once

#include <string>

#include "editor/edit_loop.h"

namespace editor::core {

constexpr int kMaxColumn = 32000;  // bound of the column with word wrap off

inline bool EndsWithMark(const std::string& s) { return !s.empty() && s.back() == kMark; }
inline bool StartsWithMark(const std::string& s) { return !s.empty() && s.front() == kMark; }
inline bool IsBreak(char c) { return c == ' ' || c == '-'; }
inline int Length(const std::string& s) { return static_cast<int>(s.size()); }
inline int BodyLength(const std::string& s) { return Length(s) - (EndsWithMark(s) ? 1 : 0); }

struct Editor {
  Editor(EditorWindow& window, TextBuffer& buffer, const ExitKeys& exit_keys, int edit_mode)
      : w(window), text(buffer), exits(exit_keys), mode(edit_mode) {}

  EditorWindow& w;
  TextBuffer& text;
  const ExitKeys& exits;
  int mode = 0;
  int page = 0;

  // Geometry.
  int first_row = 0, last_row = 0, first_col = 0, last_col = 0, text_width = 0, window_width = 0;

  int line = 1, column = 1;
  int screen_row = 0, screen_column = 0;
  int last_used = 0;
  int first_shown_column = 1;
  int first_shown_line = 1, last_shown_line = 1;
  bool insert = false;
  int wrap = 0;
  bool redraw_all = false;
  bool rewrap = false;
  bool pending_delete = false;
  bool whole_wrapped = false;
  // A re-wrap that would push text out of the 150 lines sets this; the
  // edit is then undone and refused.
  bool overflow = false;

  int shown_line = -1, shown_column = -1;
  bool shown_insert = false;
  int thumb_row = 0;  // 0 until the bar is drawn

  // A merge code being typed in by F5 or F7; `feeding` while the pass acts
  // on one of its characters.
  std::string feed;
  std::size_t fed = 0;
  bool feeding = false;
};


// What an edit may have to be undone to.
struct Snapshot {
  TextBuffer text;
  int line, column, screen_row, last_used;
};

Snapshot Take(const Editor& e);
// Back to the snapshot; everything is redrawn.
void Restore(Editor& e, const Snapshot& s);

// Removes line n: the lines below move up one, slot 150 becomes an empty
// paragraph, the last used line shrinks when n was in use.
void RemoveLine(Editor& e, int n);

// Plays the refusal tune (quietly skipped while a merge code is typed in).
void Refuse(Editor& e);

// Moves the cursor `delta` lines; at the window's edge the row is held and
// the text scrolls.
void MoveLines(Editor& e, int delta);

// Re-wraps from the line above the cursor (the whole text the first time):
// too long lines give their overflow to the next line, short ones take
// what fits from it. Sets `overflow` when text would leave the buffer.
void Rewrap(Editor& e);

// The keys of the key map.
void TypeCharacter(Editor& e, char ch);
void Enter(Editor& e);
void Delete(Editor& e);
void DeleteWord(Editor& e);
void Tab(Editor& e);
void DeleteLine(Editor& e);
void InsertBlankLine(Editor& e);
void Backspace(Editor& e);
void Left(Editor& e);
void Right(Editor& e);
void WordLeft(Editor& e);
void WordRight(Editor& e);
void Home(Editor& e);
void End(Editor& e);
void TextStart(Editor& e);
void TextEnd(Editor& e);
void PageUp(Editor& e);
void PageDown(Editor& e);

}  // namespace editor::core
