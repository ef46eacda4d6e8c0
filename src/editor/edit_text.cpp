// The editing core's buffer and cursor operations: lines and their marks,
// re-wrap, and the editing and movement keys.
#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "console/tunes.h"
#include "editor/edit_state.h"
#include "platform/utf8.h"

namespace editor::core {
namespace {

// The blank and the hyphen of IsBreak are in the set, so both end a word for DeleteWord; WordLeft
// and WordRight go by blanks alone.
constexpr std::string_view kWordDelimiters = "(){}[];:?.,<> +=-*&^%!";
static_assert(kWordDelimiters.size() == 22);

}  // namespace

// ---- characters and columns ------------------------------------------------------

std::size_t CharacterBytes(const Editor& e, std::string_view s, std::size_t at) {
  // A loop that advances by this value would stall on the 0, so Length, OffsetOf and Heads test
  // the offset against the size first.
  if (at >= s.size()) return 0;
  return e.utf8 ? platform::Utf8CharacterLength(s.substr(at)) : 1;
}

int Length(const Editor& e, std::string_view s) {
  if (!e.utf8) return static_cast<int>(s.size());
  int n = 0;
  for (std::size_t at = 0; at < s.size(); at += CharacterBytes(e, s, at)) ++n;
  return n;
}

std::size_t OffsetOf(const Editor& e, std::string_view s, int column) {
  // Clamped at both ends, so that substr, insert and resize accept the result: for "abc", column 0
  // gives 0 and column 5 gives 3.
  if (!e.utf8) return std::min(static_cast<std::size_t>(std::max(column - 1, 0)), s.size());
  std::size_t at = 0;
  for (int c = 1; c < column && at < s.size(); ++c) at += CharacterBytes(e, s, at);
  return at;
}

// Character p of the line is heads[p - 1]. Callers look for breaks and delimiters by column in
// this string and go back to bytes with OffsetOf before they cut.
std::string Heads(const Editor& e, std::string_view s) {
  if (!e.utf8) return std::string(s);
  std::string heads;
  for (std::size_t at = 0; at < s.size(); at += CharacterBytes(e, s, at)) heads += s[at];
  return heads;
}

bool TypeableKey(const Editor& e, std::string_view key) {
  if (!e.utf8) return key.size() == 1;
  if (key.empty()) return false;
  const platform::Utf8Step step = platform::DecodeUtf8(key);
  return step.result == platform::Utf8Result::kCharacter && step.length == key.size();
}

Snapshot Take(const Editor& e) { return {e.text, e.line, e.column, e.screen_row, e.last_used}; }

// The cursor and last_used go back together with the text, since they need not fit the older
// buffer. `overflow` is not cleared here.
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
static void InsertLine(Editor& e, int n, const std::string& s) {
  // Going from slot 150 down moves each line on before its slot is overwritten. `s` is copied only
  // after the shift, so it must not refer to a buffer line; the callers pass local strings or a
  // temporary.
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
static void Pad(const Editor& e, std::string& s, int column) {
  // The mark comes off while blanks are added. For column 5, "ab" with a mark becomes "ab", two
  // blanks and the mark in column 5; "ab" without one becomes five characters. A line that is long
  // enough keeps its text.
  const bool mark = EndsWithMark(s);
  if (mark) s.pop_back();
  const int wanted = mark ? column - 1 : column;
  const int length = Length(e, s);
  if (length < wanted) s.append(static_cast<std::size_t>(wanted - length), ' ');
  if (mark) s += kMark;
}

// Removes the line's last character.
static void DropLastCharacter(const Editor& e, std::string& s) { s.resize(OffsetOf(e, s, Length(e, s))); }

// ---- cursor -----------------------------------------------------------------

// Moves the cursor `delta` lines; at the window's edge the row is held and
// the text scrolls.
void MoveLines(Editor& e, int delta) {
  // The new line number is not checked against the buffer, so callers test for the first or last
  // used line themselves.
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

// The cursor lands on the last character, the mark if there is one. An empty line becomes a blank
// and a mark, so that a Delete following Backspace finds the blank to erase and then removes the
// whole line.
void End(Editor& e) {
  std::string& s = e.text[e.line];
  const int length = Length(e, s);
  if (length > 1) {
    e.column = length;
    e.redraw_all = true;
    return;
  }
  e.column = 1;
  e.screen_column = e.first_col;
  if (s.empty() || s == std::string(1, kMark)) s = std::string(" ") + kMark;
}

// Column 1 of the next line, or on the last used line column 1 of the same
// line with the refusal tune.
static void NextLineStart(Editor& e) {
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
static bool SplitLongLine(Editor& e, int L) {
  const int w = e.wrap;
  std::string& s = e.text[L];
  const std::string heads = Heads(e, s);
  const int length = Length(e, s);
  // With wrap 80, a paragraph of twenty ten-character words and its mark is searched from column
  // 79 down; the break at 70 is found, so 70 characters stay and 131 move on.
  const int from = std::min(EndsWithMark(s) ? w - 1 : w, length);
  int k = 0;
  for (int p = from; p >= 1 && k == 0; --p) {
    if (IsBreak(heads[static_cast<std::size_t>(p - 1)])) k = p;
  }
  // A word without a break is cut hard at w characters. When k reaches the line's end, as in an
  // unmarked line of exactly w characters, nothing is left to move.
  if (k == 0) k = w;
  if (k >= length) return true;
  const std::size_t cut = OffsetOf(e, s, k + 1);
  std::string overflow = s.substr(cut);
  if (L == kMaxLines || (EndsWithMark(overflow) && e.last_used >= kMaxLines)) {
    e.overflow = true;
    return false;
  }
  s.resize(cut);
  if (EndsWithMark(overflow)) {
    InsertLine(e, L + 1, overflow);
    if (e.line > L) MoveLines(e, 1);  // the cursor's text moved down
  } else {
    std::string& next = e.text[L + 1];
    const bool next_only_mark = next == std::string(1, kMark);
    if (!next_only_mark && Length(e, overflow) > 1 && !IsBreak(overflow.back())) overflow += ' ';
    next = overflow + next;
    if (L + 1 > e.last_used) e.last_used = L + 1;
  }
  e.redraw_all = true;
  // The cursor follows its text. With wrap 10, a c typed behind "aaaa bbbb" gives k = 5: "bbbbc"
  // moves down and column 10 becomes 5, still on the c, before TypeCharacter steps on to 6.
  if (L == e.line && k < e.column) {
    MoveLines(e, 1);
    e.column -= k;
  }
  return true;
}

// Line L is short enough: it takes what fits of the next line, whole or up
// to a break.
static void PullFromNext(Editor& e, int L) {
  const int w = e.wrap;
  if (L >= kMaxLines || L + 1 > e.last_used) return;
  std::string& s = e.text[L];
  std::string& next = e.text[L + 1];
  if (s.empty() || next.empty()) return;
  const char last = s.back();
  // A line ending in a colon, an underscore or the mark takes nothing from below, so its line end
  // stays where it is.
  if (last == ':' || last == '_' || last == kMark) return;
  const int next_body = BodyLength(e, next);
  const bool separate = !IsBreak(last) && next_body > 0;
  // One column is held back, and another for the separating blank. With w = 80 and 70 characters
  // ending in a blank, room is 9.
  const int room = w - Length(e, s) - 1 - (separate ? 1 : 0);
  if (room <= 0) return;
  int h = 0;
  if (next_body <= room) {
    h = Length(e, next);
  } else {
    const std::string heads = Heads(e, next);
    // The break itself may use the held-back column, hence room + 1: with room 9, a cut after
    // character 10 fills the line to 80. The other bound keeps heads[p] inside the line, and a run
    // of breaks is not split.
    for (int p = std::min(room + 1, Length(e, next) - 1); p >= 1 && h == 0; --p) {
      if (IsBreak(heads[static_cast<std::size_t>(p - 1)]) && !IsBreak(heads[static_cast<std::size_t>(p)])) h = p;
    }
    if (h == 0) return;
  }
  if (separate) s += ' ';
  const std::size_t taken = OffsetOf(e, next, h + 1);
  s += next.substr(0, taken);
  next.erase(0, taken);
  e.redraw_all = true;
  const bool removed = next.empty();
  if (removed) RemoveLine(e, L + 1);
  if (e.line == L + 1) {
    if (!removed && e.column > h) {
      e.column -= h;
    } else {
      // The taken text is now the last h characters of line L. If "abc " takes "de" and its mark,
      // h is 3 and the length 7, so column 2 becomes 7 - 3 + 2 = 6, still on the e.
      e.column = std::max(1, Length(e, e.text[L]) - h + e.column);
      MoveLines(e, -1);
    }
  } else if (removed && e.line > L + 1) {
    MoveLines(e, -1);
  }
}

void Rewrap(Editor& e) {
  e.rewrap = false;
  if (e.wrap == 0) return;
  // The pass starts one line up because a shortened line may now fit there. An empty paragraph
  // above can take nothing and is passed over.
  int start = e.line > 1 ? e.line - 1 : 1;
  if (StartsWithMark(e.text[start])) ++start;
  for (int L = start; L <= e.last_used && L <= kMaxLines; ++L) {
    if (e.whole_wrapped && StartsWithMark(e.text[L])) break;
    if (BodyLength(e, e.text[L]) >= e.wrap) {
      if (!SplitLongLine(e, L)) break;
    } else {
      PullFromNext(e, L);
    }
  }
  e.whole_wrapped = true;
}

// ---- editing keys -------------------------------------------------------------

void TypeCharacter(Editor& e, const std::string& ch) {
  if (e.last_used == 0) e.last_used = 1;
  if (e.line > e.last_used) return;
  std::string& s = e.text[e.line];
  const int length = Length(e, s);
  if (e.insert && e.last_used >= kMaxLines && (e.wrap == 0 || length >= e.wrap)) {
    Refuse(e);
    return;
  }
  // Drawn before Rewrap, which may change screen_row by moving the cursor's text to another line.
  console::PutShownAttr(ShownInWindow(e.w, ch), e.screen_row, e.screen_column, e.w.text_colour);
  // Insert mode inserts before any character, the mark included (so the
  // last character of a wrapped line is never overwritten).
  if (e.insert && e.column <= length) {
    s.insert(OffsetOf(e, s, e.column), ch);
  } else {
    Pad(e, s, e.column);
    // Pad has made sure that a character stands here. When it is the mark, the mark is put back
    // behind the new one: a c in column 3 of "ab" plus mark gives "abc" plus mark.
    const std::size_t at = OffsetOf(e, s, e.column);
    const bool replaced_mark = s[at] == kMark;
    s.replace(at, CharacterBytes(e, s, at), ch);
    if (replaced_mark) s += kMark;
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
  const int length = Length(e, s);
  // The column is held at the mark, so the tail of a marked line contains at least the mark, and
  // Enter behind a paragraph opens an empty one below it.
  const std::size_t cut = OffsetOf(e, s, std::min(e.column, EndsWithMark(s) ? length : length + 1));
  const std::string tail = s.substr(cut);
  s = s.substr(0, cut) + kMark;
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
  if (e.column >= Length(e, s)) {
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
    // The gap up to the cursor is filled first, so the next line's text starts at the cursor: in
    // column 5, "ab" plus mark becomes "ab" and two blanks before the join. The next line must be
    // copied before RemoveLine shifts it away.
    Pad(e, s, e.column);
    DropLastCharacter(e, s);
    s += e.text[e.line + 1];
    RemoveLine(e, e.line + 1);
    e.rewrap = true;
    e.redraw_all = true;
    return;
  }
  const std::size_t at = OffsetOf(e, s, e.column);
  s.erase(at, CharacterBytes(e, s, at));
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

// On a delimiter just that character goes, otherwise the word around the cursor. In "one two
// three", column 6 finds delimiters at 4 and 8, which leaves "one three" with the cursor in column
// 5. On the mark, the word before it goes and the mark stays.
void DeleteWord(Editor& e) {
  std::string& s = e.text[e.line];
  if (s.empty()) return;
  const std::string heads = Heads(e, s);
  const int length = Length(e, s);
  const int column = std::min(e.column, length);
  const auto delimiter = [&](int p) {
    return kWordDelimiters.find(heads[static_cast<std::size_t>(p - 1)]) != std::string_view::npos;
  };
  if (delimiter(column)) {
    const std::size_t at = OffsetOf(e, s, column);
    s.erase(at, CharacterBytes(e, s, at));
  } else {
    int start = 1;
    for (int p = column; p > 1; --p) {
      if (delimiter(p)) {
        start = p;
        break;
      }
    }
    int end = length;
    for (int p = column + 1; p <= length; ++p) {
      if (delimiter(p)) {
        end = heads[static_cast<std::size_t>(p - 1)] == ' ' ? p + 1 : p;
        break;
      }
    }
    const std::string kept_head = start == 1 ? std::string() : s.substr(0, OffsetOf(e, s, start + 1));
    const std::string kept_tail = end <= length ? s.substr(OffsetOf(e, s, end)) : std::string();
    s = kept_head + kept_tail;
    e.column = start == 1 ? 1 : start + 1;
  }
  if (s.empty()) s = std::string(1, kMark);
  e.rewrap = true;
}

void Tab(Editor& e) {
  const int tab = std::max<int>(1, e.w.tab_width);
  // Stops lie one behind each multiple of the width. With width 8, column 1 gives n = 8 and column
  // 8 gives 9, reduced to 1; both lead to column 9.
  int n = tab - (e.column % tab) + 1;
  while (n > tab) n -= tab;
  if (e.insert && e.line <= e.last_used) {
    std::string& s = e.text[e.line];
    Pad(e, s, e.column);
    s.insert(OffsetOf(e, s, e.column), static_cast<std::size_t>(n), ' ');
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
    // Without wrap the cursor may run past the text; Pad supplies the blanks once something is
    // typed there.
    if (e.column < kMaxColumn) {
      ++e.column;
    } else {
      Refuse(e);
    }
    return;
  }
  const int length = Length(e, e.text[e.line]);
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
    } while (target > 1 && Length(e, e.text[target]) <= 1);
    MoveLines(e, target - e.line);
    e.column = std::max(1, Length(e, e.text[e.line]));
    e.redraw_all = true;
  }
  const std::string heads = Heads(e, e.text[e.line]);
  const int column = std::min(e.column, std::max(1, static_cast<int>(heads.size())));
  // Blanks left of the cursor are skipped first, then the word: from column 8 of "one two" plus
  // mark, p stops at the blank in 4 and the cursor goes to 5.
  int p = column - 1;
  while (p >= 1 && heads[static_cast<std::size_t>(p - 1)] == ' ') --p;
  while (p >= 1 && heads[static_cast<std::size_t>(p - 1)] != ' ') --p;
  e.column = p + 1;
}

void WordRight(Editor& e) {
  const std::string heads = Heads(e, e.text[e.line]);
  const int length = static_cast<int>(heads.size());
  int p = e.column + 1;
  while (p <= length && heads[static_cast<std::size_t>(p - 1)] != ' ') ++p;
  // No blank follows the cursor, so this was the line's last word; the mark counts as part of it.
  if (p > length) {
    NextLineStart(e);
    e.redraw_all = true;
    return;
  }
  while (p <= length && heads[static_cast<std::size_t>(p - 1)] == ' ') ++p;
  e.column = std::min(p, length);
  e.redraw_all = true;
}

void Home(Editor& e) {
  if (e.screen_column == e.first_col) {
    e.column = 1;
  } else {
    // The first press goes to the leftmost column shown, a second one to column 1: column 50 shown
    // ten cells right of the edge becomes 40.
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
    // One line less than the window's rows, so the line that was at the top is still in view at
    // the bottom.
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

}  // namespace editor::core
