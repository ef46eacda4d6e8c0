// Memo display: on the record form a memo field shows the text of its memo
// instead of its 10-character block number, read from the memo file opened
// at start-up (shell::state.memo_handle; without it the form shows the
// block number like a character field). Memo texts are only shown, never
// changed.
//
// A memo text is split into lines at its soft line breaks (141, 10). At
// most the first 10 lines are shown, each cut to the 69 columns from column
// 12. A hard line break (13, 10) inside a line is shown as one blank, any
// other control character as a blank. A UTF-8 file's memo is split and cut
// only between characters, a column to a character, as its editor shows it.
//
// Layout: a memo field that a forward scroll of the DISPLAY RECORD form
// brings in at the bottom shows all its lines, the form scrolling up by one
// row for each further line, and the rows count against the scroll. Drawn
// anywhere else -- the first drawing of a form, scrolling back, the edit
// form of Add and Modify -- a memo shows only its first line, so that the
// form keeps one row per field and the field cursor stays on its field.
//
// State owned here (one instance): whether the form on screen lets memos
// scrolled in show all their lines, and how many further memo rows it holds
// now. While it holds some, the rows below the top no longer match the form
// offset one field per row; the form is drawn again, one row per field,
// before anything relies on that (scrolling back, the long-value shift).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace records {

constexpr int kMaxMemoLines = 10;

struct MemoDisplayState {
  bool whole_memos = false;  // set by the form: memos scrolled in show all their lines
  int further_rows = 0;      // memo rows beyond the first now on the form
};

extern MemoDisplayState memo_display;

void ResetMemoDisplay();

// The line breaks that end a memo's lines: the soft ones alone (memo
// display), or the hard ones too (the editor's lines).
enum class MemoBreaks { kSoft, kSoftAndHard };

// Where the line of a memo text that begins at byte `at` ends: the first
// line break of `breaks` that begins a character of the open data file's
// page (shell::state.text_page); npos for none. In a UTF-8 text the 141 of
// a soft break can also end a character ("\xC5\x8D" is "ō"): a line
// feed after it breaks no line.
std::size_t MemoLineEnd(std::string_view text, std::size_t at, MemoBreaks breaks);

// The lines of a memo text as the form shows them: split at the soft line
// breaks (removed; text after the last one is the last line, empty trailing
// text gives no line), at most 10, each cut to 69 characters with control
// characters shown as blanks (a hard line break as one blank). In a UTF-8
// text a character is all its bytes, so no line holds part of one.
std::vector<std::string> SplitMemoText(const std::string& text);

// The lines of the memo a field's reference names. A blank reference has
// none. When the memo cannot be read, row 25 shows "ERROR:", the status as
// a number and " while displaying MEMO" in light grey on blue (the message
// stays until the next key), and there are no lines.
std::vector<std::string> MemoLines(const std::string& reference);

// Shows the memo's first line at column 12 of form line `line` (1..19) in
// bright white on blue.
void ShowMemo(const std::string& reference, int line);

// The same for a memo text not read from the memo file (one edited on the
// form and not yet written).
void ShowMemoText(const std::string& text, int line);

// A memo field that a forward scroll of `rows` rows has just brought in on
// the bottom form line: its first line there, then for every further line
// rows 5-23 scroll up by one and the line goes on row 23. When the form
// lets memos show whole (whole_memos); otherwise like ShowMemo. `rows` is
// reduced by the rows used beyond the first.
void ShowMemoScrolledIn(const std::string& reference, int& rows);

}  // namespace records
