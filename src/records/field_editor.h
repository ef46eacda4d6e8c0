// The field editor: the one line editor through which every value typed
// into a record, and every comparison value of the selection criteria,
// passes. It edits one field's text in place on the screen, applies the
// field type's rules to each key, checks a date when the user tries to
// leave, and reformats a number on the way out. One editor runs at a time;
// its state is program-wide and owned here.
//
// Also the record form's line activation (the line being edited shown in
// black on grey, put back in bright white on blue).
#pragma once

#include <array>
#include <span>
#include <string>

namespace records {

constexpr int kScrollStep = 8;
constexpr int kMaxDisplayWidth = 69;
constexpr int kFormValueColumn = 12;

// Key codes that end editing besides Enter and Esc.
// The record form: line feed (Ctrl+Enter), F1-F6, F10, Up, PgUp, Down, PgDn,
// Ctrl+End, Ctrl+PgDn, Ctrl+Home.
inline constexpr std::array<int, 15> kFormExitKeys = {10, 59, 60, 61, 62, 63, 64, 68, 72, 73, 80, 81, 117, 118, 119};
// The selection criteria entry: Esc and F10 (Esc then leaves without
// restoring the text it had at entry).
inline constexpr std::array<int, 2> kCriteriaExitKeys = {27, 68};

struct FieldEditor {
  std::string buffer;        // the text being edited, exactly `width` characters
  std::string saved;         // the buffer at entry, restored by Esc
  std::string type;          // "C" "N" "D" "L" "M"
  int width = 0;
  int decimals = 0;
  int display_width = 0;     // characters visible: the width, at most 69
  int row = 0;               // screen position of the first visible character
  int column = 0;
  int cursor = 1;            // position in the buffer, 1..width + 1
  int window_start = 1;      // buffer position shown first
  bool insert_mode = false;
  bool upper_case = false;
  bool changed = false;      // set when a printable key is typed; the record form resets it
  bool edited = false;       // the last EditField left a text other than the one it began with
};

extern FieldEditor editor;

void ResetFieldEditor();

// Edits `buffer` on screen at (row, column) by the rules of `type` and
// returns in `key_code` the code of the key that ended editing: Enter 13,
// Esc 27 or one of `exit_keys`. Afterwards `buffer` holds the edited text,
// exactly `width` characters (a number reformatted by FormatNumber, a date
// in MM/DD/YY form). `stored_date` is the raw CCYYMMDD text a date field was
// loaded from, if any: the long date shown on leaving uses it while the
// date is unchanged. Every key is read with shell::GetKey.
void EditField(std::string& buffer, const std::string& type, int width, int decimals, int display_width, int row,
               int column, std::span<const int> exit_keys, bool upper_case, int& key_code,
               const std::string& stored_date = "");

// The line of the record form being edited: field = form scroll offset +
// form line (field_table.h).
struct FormLine {
  int field = 0;
  int row = 0;               // screen row: form line + 4
  std::string type;
  int width = 0;
  int decimals = 0;
  int display_width = 0;
  bool upper_case = false;   // on for logical fields
  std::string buffer;        // the field's value padded or cut to the width
};

// Takes the current form line's field from the field table and shows its
// first display-width characters at column 12 in black on grey.
FormLine ActivateFormLine();
// Runs the field editor on the line with the record form's exit keys;
// returns the code of the key that ended it. When the user left the text as
// it was (typing undone by Esc included), the line keeps the field's text
// exactly, unformatted, and the field is not marked edited; otherwise it is
// (FieldEntry::edited).
int EditFormLine(FormLine& line);
// Stores the line's text back as the field's value and shows it again in
// bright white on blue.
void DeactivateFormLine(const FormLine& line);

}  // namespace records
