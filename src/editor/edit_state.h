// The editing core's state for one call of EditLoop and the operations
// on the buffer and the cursor that the key map calls: the line buffer
// with its marks, re-wrapping, the editing and the movement keys. Nothing
// here draws except the typed character's cell; the key cycle (edit_loop.cpp)
// redraws from the flags these operations set.
//
// Columns and lines are 1-based, and a column holds one character. In a
// text of one byte per character (letter files, memos of such code pages)
// the character at column c is byte c - 1 of the line; in a UTF-8 text (a
// memo of a UTF-8 data file) a character is a whole UTF-8 sequence of one to
// four bytes, and a byte that is not UTF-8, the mark among them, counts
// alone. A line's length counts its characters, the mark included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/edit_loop.h"

namespace editor::core {

constexpr int kMaxColumn = 32000;  // bound of the column with word wrap off

inline bool EndsWithMark(const std::string& s) { return !s.empty() && s.back() == kMark; }
inline bool StartsWithMark(const std::string& s) { return !s.empty() && s.front() == kMark; }
inline bool IsBreak(char c) { return c == ' ' || c == '-'; }

struct Editor {
  Editor(EditorWindow& window, TextBuffer& buffer, const ExitKeys& exit_keys, int edit_mode)
      : w(window), text(buffer), exits(exit_keys), mode(edit_mode) {}

  EditorWindow& w;
  TextBuffer& text;
  const ExitKeys& exits;
  int mode = 0;
  int page = 0;
  // The text is UTF-8: columns count UTF-8 sequences, not bytes.
  bool utf8 = w.text_page != nullptr && w.text_page->utf8;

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

// ---- characters and columns ----------------------------------------------------
// Every count and cut of a line's columns goes through CharacterBytes.

// The bytes of the character that begins at byte `at` of `s`: 1 unless the
// text is UTF-8; 0 at the end.
std::size_t CharacterBytes(const Editor& e, std::string_view s, std::size_t at);

// The characters of `s`, and those without its mark.
int Length(const Editor& e, std::string_view s);
inline int BodyLength(const Editor& e, const std::string& s) { return Length(e, s) - (EndsWithMark(s) ? 1 : 0); }

// The byte where column `column` begins; the line's size for a column
// beyond its last character.
std::size_t OffsetOf(const Editor& e, std::string_view s, int column);

// The first byte of every character of `s`, one a column: enough to tell
// blanks, breaks, word delimiters and the mark, all of one byte, from the
// rest. The line itself unless the text is UTF-8.
std::string Heads(const Editor& e, std::string_view s);

// Whether `key` is one character that may be typed into the text: on UTF-8
// a whole UTF-8 character, else one byte.
bool TypeableKey(const Editor& e, std::string_view key);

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
// `ch` holds the bytes of one character (TypeableKey).
void TypeCharacter(Editor& e, const std::string& ch);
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
