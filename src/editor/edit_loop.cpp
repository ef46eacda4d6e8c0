// The editing core: entry, the key cycle, the key and mouse map, re-wrap,
// drawing, the status, the scroll bar and leaving.
//
// Columns and lines are 1-based; the character at column c of a line is
// byte c - 1 of its string. A line's length counts its mark.
#include "editor/edit_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "console/boxes.h"
#include "console/console.h"
#include "console/mouse.h"
#include "console/tunes.h"
#include "console/video.h"
#include "editor/merge_codes.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "shell/prompt.h"

namespace editor {

EditorLinks links;

void ResetEditorLinks() { links = EditorLinks{}; }

namespace {

namespace keys = platform::keys;

constexpr int kMaxColumn = 32000;         // bound of the column with word wrap off
constexpr int kTrackRows = 21;            // the scroll bar's track
constexpr std::uint8_t kUpArrow = 24, kDownArrow = 25, kTrack = 176, kThumb = 178;
constexpr int kThumbAttribute = 8;
constexpr int kArrowStepMs = 10;          // a held scroll-bar arrow moves a line this often
constexpr int kBorderRepeatMs = 30;       // a held button on a border repeats this often
constexpr std::string_view kWordDelimiters = "(){}[];:?.,<> +=-*&^%!";
static_assert(kWordDelimiters.size() == 22);

constexpr char kCtrlT = 20, kCtrlY = 25, kCtrlN = 14;

bool EndsWithMark(const std::string& s) { return !s.empty() && s.back() == kMark; }
bool StartsWithMark(const std::string& s) { return !s.empty() && s.front() == kMark; }
bool IsBreak(char c) { return c == ' ' || c == '-'; }
int Length(const std::string& s) { return static_cast<int>(s.size()); }
int BodyLength(const std::string& s) { return Length(s) - (EndsWithMark(s) ? 1 : 0); }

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

Snapshot Take(const Editor& e) { return {e.text, e.line, e.column, e.screen_row, e.last_used}; }

void Restore(Editor& e, const Snapshot& s) {
  e.text = s.text;
  e.line = s.line;
  e.column = s.column;
  e.screen_row = s.screen_row;
  e.last_used = s.last_used;
  e.redraw_all = true;
}

void Refuse(Editor& e) {
  // Characters fed in by F5 and F7 are skipped quietly.
  if (e.feeding) return;
  console::PlayTune(e.w.refusal_tune);
}

// ---- buffer lines -----------------------------------------------------------

// Lines n.. move down one (the caller made sure slot 150 is free).
void InsertLine(Editor& e, int n, const std::string& s) {
  for (int i = kMaxLines; i > n; --i) e.text[i] = std::move(e.text[i - 1]);
  e.text[n] = s;
  ++e.last_used;
}

// Lines n+1.. move up one; slot 150 becomes an empty paragraph.
void RemoveLine(Editor& e, int n) {
  for (int i = n; i < kMaxLines; ++i) e.text[i] = std::move(e.text[i + 1]);
  e.text[kMaxLines] = std::string(1, kMark);
  if (n <= e.last_used) --e.last_used;
}

// Makes position `column` exist: blanks up to it, a mark at the end staying
// at the end (so that on a paragraph's last line the mark is at `column`).
void Pad(std::string& s, int column) {
  if (EndsWithMark(s)) {
    s.pop_back();
    if (Length(s) < column - 1) s.resize(static_cast<std::size_t>(column - 1), ' ');
    s += kMark;
  } else if (Length(s) < column) {
    s.resize(static_cast<std::size_t>(column), ' ');
  }
}

// ---- cursor -----------------------------------------------------------------

// Moves the cursor `delta` lines; at the window's edge the row is held and
// the text scrolls.
void MoveLines(Editor& e, int delta) {
  e.line += delta;
  e.screen_row += delta;
  if (e.screen_row < e.first_row) {
    e.screen_row = e.first_row;
    e.redraw_all = true;
  } else if (e.screen_row > e.last_row) {
    e.screen_row = e.last_row;
    e.redraw_all = true;
  }
}

void End(Editor& e) {
  std::string& s = e.text[e.line];
  if (Length(s) > 1) {
    e.column = Length(s);
    e.redraw_all = true;
    return;
  }
  e.column = 1;
  e.screen_column = e.first_col;
  if (s.empty() || s == std::string(1, kMark)) s = std::string(" ") + kMark;
}

// Column 1 of the next line, or on the last used line column 1 of the same
// line with the refusal tune.
void NextLineStart(Editor& e) {
  e.column = 1;
  if (e.line < e.last_used && e.line < kMaxLines) {
    MoveLines(e, 1);
  } else {
    Refuse(e);
  }
}

// ---- re-wrap ----------------------------------------------------------------

// Line L holds at least w characters of text: the overflow behind its last
// break goes to the next line. False when that would push text out of the
// buffer.
bool SplitLongLine(Editor& e, int L) {
  const int w = e.wrap;
  std::string& s = e.text[L];
  const int from = std::min(EndsWithMark(s) ? w - 1 : w, Length(s));
  int k = 0;
  for (int p = from; p >= 1 && k == 0; --p) {
    if (IsBreak(s[static_cast<std::size_t>(p - 1)])) k = p;
  }
  if (k == 0) k = w;
  if (k >= Length(s)) return true;
  std::string overflow = s.substr(static_cast<std::size_t>(k));
  if (L == kMaxLines || (EndsWithMark(overflow) && e.last_used >= kMaxLines)) {
    e.overflow = true;
    return false;
  }
  s.resize(static_cast<std::size_t>(k));
  if (EndsWithMark(overflow)) {
    InsertLine(e, L + 1, overflow);
    if (e.line > L) MoveLines(e, 1);  // the cursor's text moved down
  } else {
    std::string& next = e.text[L + 1];
    const bool next_only_mark = next == std::string(1, kMark);
    if (!next_only_mark && overflow.size() > 1 && !IsBreak(overflow.back())) overflow += ' ';
    next = overflow + next;
    if (L + 1 > e.last_used) e.last_used = L + 1;
  }
  e.redraw_all = true;
  if (L == e.line && k < e.column) {
    MoveLines(e, 1);
    e.column -= k;
  }
  return true;
}

// Line L is short enough: it takes what fits of the next line, whole or up
// to a break.
void PullFromNext(Editor& e, int L) {
  const int w = e.wrap;
  if (L >= kMaxLines || L + 1 > e.last_used) return;
  std::string& s = e.text[L];
  std::string& next = e.text[L + 1];
  if (s.empty() || next.empty()) return;
  const char last = s.back();
  if (last == ':' || last == '_' || last == kMark) return;
  const int next_body = BodyLength(next);
  const bool separate = !IsBreak(last) && next_body > 0;
  const int room = w - Length(s) - 1 - (separate ? 1 : 0);
  if (room <= 0) return;
  int h = 0;
  if (next_body <= room) {
    h = Length(next);
  } else {
    for (int p = std::min(room + 1, Length(next) - 1); p >= 1 && h == 0; --p) {
      if (IsBreak(next[static_cast<std::size_t>(p - 1)]) && !IsBreak(next[static_cast<std::size_t>(p)])) h = p;
    }
    if (h == 0) return;
  }
  if (separate) s += ' ';
  s += next.substr(0, static_cast<std::size_t>(h));
  next.erase(0, static_cast<std::size_t>(h));
  e.redraw_all = true;
  const bool removed = next.empty();
  if (removed) RemoveLine(e, L + 1);
  if (e.line == L + 1) {
    if (!removed && e.column > h) {
      e.column -= h;
    } else {
      e.column = std::max(1, Length(e.text[L]) - h + e.column);
      MoveLines(e, -1);
    }
  } else if (removed && e.line > L + 1) {
    MoveLines(e, -1);
  }
}

void Rewrap(Editor& e) {
  e.rewrap = false;
  if (e.wrap == 0) return;
  int start = e.line > 1 ? e.line - 1 : 1;
  if (StartsWithMark(e.text[start])) ++start;
  for (int L = start; L <= e.last_used && L <= kMaxLines; ++L) {
    if (e.whole_wrapped && StartsWithMark(e.text[L])) break;
    if (BodyLength(e.text[L]) >= e.wrap) {
      if (!SplitLongLine(e, L)) break;
    } else {
      PullFromNext(e, L);
    }
  }
  e.whole_wrapped = true;
}

// ---- editing keys -------------------------------------------------------------

void TypeCharacter(Editor& e, char ch) {
  if (e.last_used == 0) e.last_used = 1;
  if (e.line > e.last_used) return;
  std::string& s = e.text[e.line];
  if (e.insert && e.last_used >= kMaxLines && (e.wrap == 0 || Length(s) >= e.wrap)) {
    Refuse(e);
    return;
  }
  console::PutTextAttr(std::string(1, ch), e.page, e.screen_row, e.screen_column, e.w.text_colour);
  // Insert mode inserts before any character, the mark included (so the
  // last character of a wrapped line is never overwritten).
  if (e.insert && e.column <= Length(s)) {
    s.insert(static_cast<std::size_t>(e.column - 1), 1, ch);
  } else {
    Pad(s, e.column);
    char& at = s[static_cast<std::size_t>(e.column - 1)];
    const char replaced = at;
    at = ch;
    if (replaced == kMark) s += kMark;
  }
  Rewrap(e);
  if (e.wrap != 0 && e.column >= e.wrap) {
    NextLineStart(e);
  } else if (e.column < kMaxColumn) {
    ++e.column;
  }
}

void Enter(Editor& e) {
  if (e.last_used >= kMaxLines) {
    Refuse(e);
    return;
  }
  if (e.line > e.last_used) e.last_used = e.line;
  std::string& s = e.text[e.line];
  const int cut = std::min(e.column, EndsWithMark(s) ? Length(s) : Length(s) + 1);
  const std::string tail = s.substr(static_cast<std::size_t>(cut - 1));
  s = s.substr(0, static_cast<std::size_t>(cut - 1)) + kMark;
  if (EndsWithMark(tail)) {
    InsertLine(e, e.line + 1, tail);
  } else {
    e.text[e.line + 1] = tail + e.text[e.line + 1];
    if (e.line + 1 > e.last_used) e.last_used = e.line + 1;
    e.rewrap = true;
  }
  e.redraw_all = true;
  MoveLines(e, 1);
  e.column = 1;
}

void Delete(Editor& e) {
  std::string& s = e.text[e.line];
  if (e.column >= Length(s)) {
    if (StartsWithMark(s)) {
      if (e.line < e.last_used) {
        RemoveLine(e, e.line);
        e.redraw_all = true;
      } else {
        Refuse(e);
      }
      return;
    }
    if (e.line >= e.last_used) {
      Refuse(e);
      return;
    }
    Pad(s, e.column);
    s.pop_back();
    s += e.text[e.line + 1];
    RemoveLine(e, e.line + 1);
    e.rewrap = true;
    e.redraw_all = true;
    return;
  }
  s.erase(static_cast<std::size_t>(e.column - 1), 1);
  if (s.empty() || s == std::string(1, kMark)) {
    if (e.line < e.last_used) {
      RemoveLine(e, e.line);
    } else {
      s = std::string(1, kMark);
      if (e.line <= e.last_used) --e.last_used;
      if (e.line == 1) {
        Refuse(e);
      } else {
        MoveLines(e, -1);
        if (!EndsWithMark(e.text[e.line])) e.text[e.line] += kMark;
        End(e);
      }
    }
  }
  e.rewrap = true;
  e.redraw_all = true;
}

void DeleteWord(Editor& e) {
  std::string& s = e.text[e.line];
  if (s.empty()) return;
  const int column = std::min(e.column, Length(s));
  const auto delimiter = [&](int p) { return kWordDelimiters.find(s[static_cast<std::size_t>(p - 1)]) != std::string_view::npos; };
  if (delimiter(column)) {
    s.erase(static_cast<std::size_t>(column - 1), 1);
  } else {
    int start = 1;
    for (int p = column; p > 1; --p) {
      if (delimiter(p)) {
        start = p;
        break;
      }
    }
    int end = Length(s);
    for (int p = column + 1; p <= Length(s); ++p) {
      if (delimiter(p)) {
        end = s[static_cast<std::size_t>(p - 1)] == ' ' ? p + 1 : p;
        break;
      }
    }
    const std::string kept_head = start == 1 ? std::string() : s.substr(0, static_cast<std::size_t>(start));
    const std::string kept_tail = end <= Length(s) ? s.substr(static_cast<std::size_t>(end - 1)) : std::string();
    s = kept_head + kept_tail;
    e.column = start == 1 ? 1 : start + 1;
  }
  if (s.empty()) s = std::string(1, kMark);
  e.rewrap = true;
}

void Tab(Editor& e) {
  const int tab = std::max<int>(1, e.w.tab_width);
  int n = tab - (e.column % tab) + 1;
  while (n > tab) n -= tab;
  if (e.insert && e.line <= e.last_used) {
    std::string& s = e.text[e.line];
    Pad(s, e.column);
    s.insert(static_cast<std::size_t>(e.column - 1), static_cast<std::size_t>(n), ' ');
  }
  e.column = std::min(e.column + n, kMaxColumn);
  if (e.wrap != 0 && e.column >= e.wrap) NextLineStart(e);
  e.rewrap = true;
}

void DeleteLine(Editor& e) {
  if (e.line < e.last_used) {
    RemoveLine(e, e.line);
  } else if (e.line == e.last_used) {
    e.text[e.line] = std::string(1, kMark);
    --e.last_used;
    if (e.line == 1) {
      Refuse(e);
    } else {
      MoveLines(e, -1);
      // The line above now ends the text, so it ends its paragraph.
      if (!EndsWithMark(e.text[e.line])) e.text[e.line] += kMark;
      End(e);
    }
  } else {
    Refuse(e);
    return;
  }
  e.redraw_all = true;
}

void InsertBlankLine(Editor& e) {
  if (e.last_used >= kMaxLines) {
    Refuse(e);
    return;
  }
  if (e.line > e.last_used) e.last_used = e.line - 1;
  InsertLine(e, e.line, std::string(1, kMark));
  if (e.line > 1 && !EndsWithMark(e.text[e.line - 1])) e.text[e.line - 1] += kMark;
  e.redraw_all = true;
}

void Backspace(Editor& e) {
  if (e.column > 1) {
    --e.column;
    e.pending_delete = true;
    return;
  }
  if (e.line == 1) {
    Refuse(e);
  } else if (StartsWithMark(e.text[e.line - 1])) {
    RemoveLine(e, e.line - 1);
    MoveLines(e, -1);
    e.redraw_all = true;
  } else {
    MoveLines(e, -1);
    End(e);
    e.pending_delete = true;
  }
}

// ---- movement keys ------------------------------------------------------------

void Left(Editor& e) {
  if (e.column > 1) {
    --e.column;
  } else if (e.line == 1) {
    Refuse(e);
  } else {
    MoveLines(e, -1);
    End(e);
  }
}

void Right(Editor& e) {
  if (e.wrap == 0) {
    if (e.column < kMaxColumn) {
      ++e.column;
    } else {
      Refuse(e);
    }
    return;
  }
  const int length = Length(e.text[e.line]);
  if (e.column < length && e.column < e.wrap) {
    ++e.column;
  } else if (e.line < e.last_used) {
    MoveLines(e, 1);
    e.column = 1;
    e.redraw_all = true;
  } else {
    Refuse(e);
  }
}

void WordLeft(Editor& e) {
  if (e.column == 1) {
    if (e.line == 1) {
      Refuse(e);
      return;
    }
    int target = e.line;
    do {
      --target;
    } while (target > 1 && Length(e.text[target]) <= 1);
    MoveLines(e, target - e.line);
    e.column = std::max(1, Length(e.text[e.line]));
    e.redraw_all = true;
  }
  const std::string& s = e.text[e.line];
  const int column = std::min(e.column, std::max(1, Length(s)));
  int p = column - 1;
  while (p >= 1 && s[static_cast<std::size_t>(p - 1)] == ' ') --p;
  while (p >= 1 && s[static_cast<std::size_t>(p - 1)] != ' ') --p;
  e.column = p + 1;
}

void WordRight(Editor& e) {
  const std::string& s = e.text[e.line];
  const int length = Length(s);
  int p = e.column + 1;
  while (p <= length && s[static_cast<std::size_t>(p - 1)] != ' ') ++p;
  if (p > length) {
    NextLineStart(e);
    e.redraw_all = true;
    return;
  }
  while (p <= length && s[static_cast<std::size_t>(p - 1)] == ' ') ++p;
  e.column = std::min(p, length);
  e.redraw_all = true;
}

void Home(Editor& e) {
  if (e.screen_column == e.first_col) {
    e.column = 1;
  } else {
    e.column -= e.screen_column - e.first_col;
  }
}

void TextStart(Editor& e) {
  if (e.line == 1 && e.screen_row == e.first_row) return;
  e.line = 1;
  e.column = 1;
  e.screen_row = e.first_row;
  e.redraw_all = true;
}

void TextEnd(Editor& e) {
  if (e.line >= e.last_used) return;
  e.line = e.last_used;
  e.column = 1;
  e.screen_row = e.first_row;
  e.redraw_all = true;
}

void PageUp(Editor& e) {
  if (e.line == 1) {
    Refuse(e);
  } else if (e.screen_row != e.first_row) {
    e.line -= e.screen_row - e.first_row;
    e.screen_row = e.first_row;
  } else {
    e.line = std::max(1, e.line - (e.last_row - e.first_row));
    e.redraw_all = true;
  }
}

void PageDown(Editor& e) {
  if (e.line >= e.last_used) {
    Refuse(e);
    return;
  }
  if (e.screen_row != e.last_row) {
    e.line += e.last_row - e.screen_row;
    e.screen_row = e.last_row;
  } else {
    e.line = std::min(e.line + (e.w.bottom_row - e.w.top_row - 1), e.last_used);
  }
  e.redraw_all = true;
  if (e.line > e.last_used) {
    e.screen_row -= e.line - e.last_used;
    e.line = e.last_used;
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
  if (static_cast<unsigned char>(key[0]) > 31) {
    TypeCharacter(e, key[0]);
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

void DrawRow(const Editor& e, int row, int n) {
  std::string view(static_cast<std::size_t>(e.text_width), ' ');
  if (n >= 1 && n <= e.last_used) {
    const std::string& s = e.text[n];
    for (int i = 0; i < e.text_width; ++i) {
      const int at = e.first_shown_column - 1 + i;
      if (at >= Length(s)) break;
      const char c = s[static_cast<std::size_t>(at)];
      view[static_cast<std::size_t>(i)] = c == kMark ? ' ' : c;
    }
  }
  console::PutTextAttr(view, e.page, row, e.first_col, e.w.text_colour);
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
    console::PutTextAttr(std::string(3, c.horizontal), e.page, bottom, left + 2 + Length(status), e.w.frame_colour);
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
        target = t <= 1 ? 1 : t >= kTrackRows ? last : static_cast<int>(std::nearbyint(t * (last / static_cast<double>(kTrackRows))));
        target = std::clamp(target, 1, last);
        break;
      }
      case 2:
        target = std::max(1, target - 1);
        platform::Current().Sleep(kArrowStepMs);
        break;
      case 3:
        target = std::min(last, target + 1);
        platform::Current().Sleep(kArrowStepMs);
        break;
      default:
        break;
    }
    DrawThumb(e, target);
    console::Refresh();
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
  const int n = std::min(Length(title), e.window_width - 5);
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

}  // namespace editor
