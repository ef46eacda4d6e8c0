// The browse window of the main screen: the selected records in index
// order, one per row on screen rows 5-23 with their fields side by side
// under the column headings of row 3, and the highlighted row whose record
// is the current record of every command.
//
// State owned here (one instance): the row store of 19 rows, the browse
// cursor, the first displayed column, the shown columns and the current
// column. The rows are filled by selection::FillBrowse (selection.h) and
// kept up to date by the scrolling below; filled rows are always rows 1..k.
//
// Columns: a field's column width is the field table's column width (the
// larger of its name's length and its width, plus 1). Starting at display
// position `first_column`, fields are taken in display order while the total
// width so far is below the limit (70 on the screen; the printer width for
// a report), so the field that reaches or passes the limit is the last.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace records {

constexpr int kBrowseRows = 19;
constexpr int kBrowseTopRow = 5;     // screen row of browse row 1
constexpr int kHeadingRow = 3;
constexpr int kScreenColumnLimit = 70;

struct BrowseRow {
  std::string text;   // the record's bytes (deletion flag first); empty for an empty row
  double recno = 0;   // 0 for an empty row
  std::string key;    // the record's key as stored in the index
};

struct BrowseState {
  std::array<BrowseRow, kBrowseRows + 1> rows;  // rows 1..19; row 0 unused
  int filled = 0;             // rows 1..filled hold records
  int cursor = 1;             // the highlighted row, 1..19
  int first_column = 1;       // display position of the first column shown
  int current_column = 0;     // offset from the first column (Move Field)
  std::vector<int> shown;     // field numbers of the columns the screen shows
  std::vector<int> starts;    // screen column where each shown column begins
};

extern BrowseState browse;

// Empties the rows and puts the cursor and columns back to their start.
void ResetBrowse();

// ---- columns and row text -------------------------------------------------

// The field numbers of the columns from `first_column` on, within `limit`.
std::vector<int> BrowseColumns(int first_column, int limit);
// The heading line of those columns: each field's 10-character name padded
// or cut to its column width.
std::string ColumnHeadings(const std::vector<int>& fields);
// The row text of a record buffer for those columns: each field's text
// padded or cut to its column width. Memo fields show no text: their column
// stays blank so the columns after it line up with the headings. Empty
// when the record is blank; a failing GetField shows the error line and
// ends the text there. A cell carries the character of the file's code
// page that CP437 lacks.
platform::ShownCells RowCells(const std::string& record, const std::vector<int>& fields);
// The cells for the columns the screen shows now.
platform::ShownCells RowCells(const std::string& record);

// ---- the window -------------------------------------------------------------

// Headings on row 3 (bright white on blue) and all 19 rows (light grey on
// blue); notes the shown columns and where they begin.
void DrawBrowse();
// Highlights the cursor row (black on bright white), making its record the
// current record and showing "DELETED" on row 25 for a marked one. A row
// without a record is never highlighted.
void HighlightRow();
// Shows the cursor row in light grey on blue again and clears "DELETED".
void UnhighlightRow();
// Whether the cursor row holds a record: an empty window (an empty file, a
// selection that matched nothing) has no current record, though the record
// buffer may still hold the record highlighted before.
bool CursorOnRecord();
// The check made first by the commands that show or print the current
// record (Enter, Display Record, Print Record, Mailing Label..., Letter
// Current Record): true when the cursor row holds a record; otherwise it
// beeps and the command does nothing more.
bool RequireCurrentRecord();

// The main screen's browse keys by key code: Up 72, Down 80, PgUp 73,
// PgDn 81 move the cursor or scroll through the selection; Left 75 and
// Right 77 shift the columns by one field.
void BrowseKey(int code);
void CursorDown();
void CursorUp();
void PageDown();
void PageUp();
void ShiftRight();
void ShiftLeft();

// The open procedure's browse step: from the top of the index, fill and
// draw.
void OpenBrowse();
// Entering the main loop: cursor on row 1, no column offset.
void EnterBrowse();

}  // namespace records
