// The record form: one record on screen, one field per line on rows 5-23
// (form line r is screen row r + 4), scrolled by the field table's form
// offset. Edit mode (Add and Modify) frames the key help over rows 1-4;
// display mode is the DISPLAY RECORD view with the database's counts in its
// header and its own key loop.
#pragma once

namespace records {

enum class FormMode { kEdit, kDisplay };

// Draws field `field`'s line on form line `line` (1..19): its name and ":"
// in light grey on blue, then from column 12 in bright white on blue the
// value's first 69 characters; a date shows MM/DD/YY (its value is turned
// into that form) with its long date from column 24.
void DrawFieldLine(int field, int line);

// Clears rows 5-23, draws the mode's header and the field lines from the
// form offset on.
void DrawForm(FormMode mode);

// Scrolls the form forward (back) by up to `n` fields while fields remain
// below (above) the ones shown, drawing each field that comes into view.
void ScrollFormForward(int n);
void ScrollFormBack(int n);

// The DISPLAY RECORD view of the loaded values: draws the form in display
// mode from field 1 under a 4000-byte snapshot and runs its keys (PgUp, PgDn,
// Up, Down scroll; Right, Left, Ctrl+Left shift long values; Esc leaves);
// the screen is restored and the cursor hidden afterwards.
void DisplayView();

// Enter on the main screen and Record > Display Record: loads the current
// record's values and shows the view; a failing load leaves its error on
// row 25 and the view does not open. Without a record under the browse
// cursor it only beeps.
void DisplayRecord();

}  // namespace records
