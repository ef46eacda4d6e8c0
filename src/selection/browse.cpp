// The browse window: row store, columns, drawing, highlight, scrolling
// through the selection and column shifts.
#include "selection/browse.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/keys.h"
#include "records/field_table.h"
#include "selection/key_bound.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace records {

// Keeps up to 19 selected records in browse.rows and moves that window over the index without
// refilling it. A scroll positions the index on the stored key of the edge row, steps to the next
// record that passes the selection, then shifts the row store and the screen together and prints
// just the new row. RowCells turns stored record bytes into cells for the columns in browse.shown,
// so DrawBrowse has to build that list before rows are printed. Moving leaves the highlight alone:
// callers run UnhighlightRow before a key and HighlightRow after it, and the latter loads
// record.buffer.
BrowseState browse;

namespace {

constexpr int kScreenWidth = 80;
constexpr int kBottomRow = kBrowseTopRow + kBrowseRows - 1;
constexpr int kNormal = 0x17;       // light grey on blue
constexpr int kHeading = 0x1F;      // bright white on blue
constexpr int kHighlighted = 0xF0;  // black on bright white
constexpr int kDeletedColumn = 36;
constexpr int kDeletedEnd = 43;

using platform::key_codes::kUp;
using platform::key_codes::kPgUp;
using platform::key_codes::kLeft;
using platform::key_codes::kRight;
using platform::key_codes::kDown;
using platform::key_codes::kPgDn;

constexpr std::int16_t kPreviousEntry = -1;
constexpr std::int16_t kNextEntry = 1;

// Field numbers index field_table.entries, so the count is held to 0..kMaxFields whatever
// field_count says.
int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }

const FieldEntry& Entry(int field) { return field_table.entries[static_cast<std::size_t>(field)]; }

std::string FittedTo(std::string text, int width) {
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}

// True for an empty string as well, so a row without a record gives no cells.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

BrowseRow& CursorRow() { return browse.rows[static_cast<std::size_t>(browse.cursor)]; }

void PrintRow(int row, int attribute) {
  platform::ShownCells shown = RowCells(browse.rows[static_cast<std::size_t>(row)].text);
  // Padding to the full 80 cells carries the attribute across the row and covers longer text
  // printed there before.
  platform::FitCells(shown, kScreenWidth);
  console::PutShownAttr(shown, row + kBrowseTopRow - 1, 1, attribute);
}

// A row-25 message the user has not seen yet stays whole: the "DELETED"
// mark waits for the next highlight.
void ClearDeletedMark() {
  if (!shell::state.message_pending) console::ClearWindow(25, kDeletedColumn, 25, kDeletedEnd);
}

void ShowDeletedMark() {
  if (!shell::state.message_pending) {
    // Attribute(31, 1) comes out as 0x9F, blinking bright white on the window's blue.
    console::PutTextAttr("DELETED", 0, 25, kDeletedColumn, console::Attribute(31, 1));
  }
}

// One step through the index from the entry at (key, recno) to the next
// record in direction `op` that passes the selection; false at the end of
// the index, or on a read failure (the error line shows it).
bool StepToSelected(std::string& key, double& recno, std::string& record, std::int16_t op) {
  selection::MatchSelection();
  // key and recno carry the position from one pass to the next, so records that fail the selection
  // are stepped over without positioning the index again.
  while (true) {
    std::int16_t status = selection::StepInBound(key, recno, op);
    if (status != 0) return false;
    const bool passes = selection::ReadIfSelected(recno, record, status);
    if (status != 0) {
      shell::ShowError(status);
      return false;
    }
    if (passes) return true;
  }
}

// Positions the index on a row's entry; false (error line shown) when the
// index cannot be positioned.
bool PositionAt(const BrowseRow& row, std::string& key, double& recno) {
  key = row.key;
  recno = row.recno;
  const std::int16_t status = selection::PositionIndex(key, recno);
  if (status == 0) return true;
  shell::ShowError(status);
  return false;
}

void ScrollForward(int n) {
  // Filled rows come first, so an empty row 19 means there is no last entry to step on from.
  if (browse.rows[kBrowseRows].recno == 0) {
    console::Beep();
    return;
  }
  std::string key;
  double recno = 0;
  if (!PositionAt(browse.rows[kBrowseRows], key, recno)) return;
  BrowseRow found;
  // Stops at the first step that finds nothing and keeps the rows moved so far: with one more
  // match, PgDn moves the window by one row.
  for (int moved = 0; moved < n && StepToSelected(key, recno, found.text, kNextEntry); ++moved) {
    found.key = key;
    found.recno = recno;
    // Rows 2..19 move to 1..18, which frees row 19 for the new record; the unused row 0 is left
    // out.
    std::move(browse.rows.begin() + 2, browse.rows.end(), browse.rows.begin() + 1);
    browse.rows[kBrowseRows] = found;
    console::ScrollUp(kBrowseTopRow, 1, kBottomRow, kScreenWidth);
    // The other 18 lines were scrolled as they stood on the screen, so a highlight still showing
    // would have moved along with its line.
    PrintRow(kBrowseRows, kNormal);
  }
}

void ScrollBack(int n) {
  // This beep is for an empty window; at the start of the selection the loop below just makes no
  // pass.
  if (browse.rows[1].recno == 0) {
    console::Beep();
    return;
  }
  std::string key;
  double recno = 0;
  if (!PositionAt(browse.rows[1], key, recno)) return;
  BrowseRow found;
  for (int moved = 0; moved < n && StepToSelected(key, recno, found.text, kPreviousEntry); ++moved) {
    found.key = key;
    found.recno = recno;
    // The ranges overlap with the destination higher up, so the move has to run from the end: row
    // 18 goes to 19 first.
    std::move_backward(browse.rows.begin() + 1, browse.rows.end() - 1, browse.rows.end());
    browse.rows[1] = found;
    // A part-filled window gains a row here, say from 5 to 6; a full one loses its last row and
    // stays at 19.
    browse.filled = std::min(browse.filled + 1, kBrowseRows);
    console::ScrollDown(kBrowseTopRow, 1, kBottomRow, kScreenWidth);
    PrintRow(1, kNormal);
  }
}

int LastShownColumn() { return std::max(static_cast<int>(browse.shown.size()) - 1, 0); }

}  // namespace

void ResetBrowse() { browse = BrowseState{}; }

// ---- columns and row text -------------------------------------------------

std::vector<int> BrowseColumns(int first_column, int limit) {
  std::vector<int> fields;
  int total = 0;
  for (int position = std::max(first_column, 1); position <= FieldCount() && total < limit; ++position) {
    // The entry at index `position` is read for the number of the field displayed at that place,
    // not for its own field. A number outside 1..FieldCount() ends the list, as it could not be
    // looked up.
    const int field = Entry(position).display_position;
    if (field < 1 || field > FieldCount()) break;
    fields.push_back(field);
    total += Entry(field).column_width;
  }
  return fields;
}

std::string ColumnHeadings(const std::vector<int>& fields) {
  std::string line;
  for (int field : fields) line += FittedTo(Entry(field).name, Entry(field).column_width);
  return line;
}

platform::ShownCells RowCells(const std::string& record, const std::vector<int>& fields) {
  platform::ShownCells text;
  if (IsBlank(record)) return text;
  for (int field : fields) {
    const FieldEntry& entry = Entry(field);
    if (entry.type == "M") {
      platform::AppendCells(text, std::string(static_cast<std::size_t>(std::max<int>(entry.column_width, 0)), ' '));
      continue;
    }
    std::int16_t number = static_cast<std::int16_t>(field);
    std::int16_t status = 0;
    std::string name;
    std::string value;
    engine::GetField(shell::state.data_handle, status, number, name, value, record);
    if (status != 0) {
      shell::ShowError(status);
      // Besides the error line, the failure sets the selection's cancel flag; cells of the earlier
      // columns are still returned.
      selection::state.cancel = -1;
      break;
    }
    platform::ShownCells shown = shell::ShownCellsOf(value);
    platform::FitCells(shown, entry.column_width);
    platform::AppendCells(text, shown);
  }
  return text;
}

platform::ShownCells RowCells(const std::string& record) { return RowCells(record, browse.shown); }

// ---- the window -------------------------------------------------------------

void DrawBrowse() {
  browse.shown = BrowseColumns(browse.first_column, kScreenColumnLimit);
  browse.starts.clear();
  int column = 1;
  for (int field : browse.shown) {
    // Runs parallel to browse.shown: three columns of width 31 begin at 1, 32 and 63.
    browse.starts.push_back(column);
    column += Entry(field).column_width;
  }
  console::PutTextAttr(FittedTo(ColumnHeadings(browse.shown), kScreenWidth), 0, kHeadingRow, 1, kHeading);
  console::ClearWindow(kBrowseTopRow, 1, kBottomRow, kScreenWidth);
  for (int row = 1; row <= kBrowseRows; ++row) {
    platform::ShownCells shown = RowCells(browse.rows[static_cast<std::size_t>(row)].text);
    platform::FitCells(shown, kScreenWidth);
    console::PutShownAttr(shown, row + kBrowseTopRow - 1, 1, kNormal);
  }
}

void HighlightRow() {
  const BrowseRow& row = CursorRow();
  if (row.recno == 0) return;
  ClearDeletedMark();
  // Taken afresh from the row, so unsaved edits in record.buffer are lost. The max keeps a
  // negative length from turning into a huge unsigned count.
  record.buffer = row.text.substr(0, static_cast<std::size_t>(std::max<int>(shell::state.record_length, 0)));
  if (!record.buffer.empty() && record.buffer[0] == '*') ShowDeletedMark();
  PrintRow(browse.cursor, kHighlighted);
}

// Works on the row the cursor is on now, so it has to run before the cursor moves or the old row
// stays highlighted.
void UnhighlightRow() {
  ClearDeletedMark();
  PrintRow(browse.cursor, kNormal);
}

bool CursorOnRecord() { return CursorRow().recno != 0; }

bool RequireCurrentRecord() {
  if (CursorOnRecord()) return true;
  console::Beep();
  return false;
}

void CursorDown() {
  if (browse.cursor < kBrowseRows) {
    // In a part-filled window the cursor stops at the last record; scrolling starts from row 19
    // alone.
    if (browse.rows[static_cast<std::size_t>(browse.cursor) + 1].recno != 0) {
      ++browse.cursor;
    } else {
      console::Beep();
    }
    return;
  }
  ScrollForward(1);
}

void CursorUp() {
  if (browse.cursor > 1) {
    --browse.cursor;
    return;
  }
  ScrollBack(1);
}

// The cursor keeps its row number, so after the scroll it stands on a different record.
void PageDown() { ScrollForward(kBrowseRows); }

void PageUp() { ScrollBack(kBrowseRows); }

void ShiftRight() {
  if (browse.first_column >= FieldCount()) return;
  ++browse.first_column;
  DrawBrowse();
  // One less offset keeps the same field current: first column 1 with offset 2 and first column 2
  // with offset 1 both mean position 3. The cap uses the list DrawBrowse has just rebuilt.
  if (browse.current_column > 0) --browse.current_column;
  browse.current_column = std::min(browse.current_column, LastShownColumn());
}

void ShiftLeft() {
  if (browse.first_column <= 1) return;
  --browse.first_column;
  DrawBrowse();
  // The offset grows by one to stay on the same field, unless the added column pushed that field
  // out of the shown list.
  browse.current_column = std::min(browse.current_column + 1, LastShownColumn());
}

void BrowseKey(int code) {
  switch (code) {
    case kUp: CursorUp(); break;
    case kDown: CursorDown(); break;
    case kPgUp: PageUp(); break;
    case kPgDn: PageDown(); break;
    case kLeft: ShiftLeft(); break;
    case kRight: ShiftRight(); break;
    default: break;
  }
}

void OpenBrowse() {
  // The database was opened anew (also after Purge): records may have moved.
  selection::ForgetCandidates();
  selection::ForgetKeyBound();
  // The start position is reset before FillBrowse so the rows come from the top of the index, and
  // the rows must be filled before DrawBrowse reads them.
  selection::state.start_key.clear();
  selection::state.start_recno = 0;
  selection::FillBrowse();
  DrawBrowse();
}

void EnterBrowse() {
  browse.cursor = 1;
  browse.current_column = 0;
  std::vector<std::string> first_screen;
  for (int row = 1; row <= kBrowseRows; ++row) first_screen.push_back(browse.rows[static_cast<std::size_t>(row)].text);
  shell::HintAtAGuessedCodePage(first_screen);
}

}  // namespace records
