// The field table: the open data file's fields (name, type, width,
// decimals, browse column width and browse column order) and the current
// record's field values while a form is in use; and the current record
// buffer. Both are program-wide and owned here.
//
// Entry 0 exists and is never used; entries beyond the field count are
// empty (no name, no type, width 0).
//
// Values: a field read from the record buffer holds its raw text, exactly
// the field width. While a form is on screen a date field's value holds the
// display form MM/DD/YY instead. Each entry also keeps `stored`, the raw
// text the value was taken from, so that a date the display form cannot
// express (1950, 2090) is written back unchanged when the user did not
// change it: see StoredFieldText. Whoever clears or replaces a value
// clears or replaces `stored` with it (TakeRawValue for raw record text).
//
// The shell reaches this unit through its hooks: BuildFieldTable on every
// open, ResetFieldTable at start-up (horizontal offset 1), and
// DisplayRecord (record_form.h) for Enter and Record > Display Record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace records {

constexpr int kMaxFields = 128;
constexpr int kFormLines = 19;    // the record form shows at most 19 fields
constexpr int kNameWidth = 10;

struct FieldEntry {
  std::string name;            // trimmed, then padded or cut to 10 characters
  std::string type;            // "C" "N" "D" "L" "M", empty for unused entries
  std::int16_t width = 0;      // dates 8, memos 10
  std::int16_t decimals = 0;
  std::int16_t column_width = 0;      // browse column: max(trimmed name, width) + 1
  std::int16_t display_position = 0;  // browse column order: entry i shows field number i
  std::string value;           // the current record's text for this field
  std::string stored;          // the record-buffer text `value` was taken from (empty if none)
  bool edited = false;         // the user changed the value on the form since it was taken
  bool editable = true;        // false for a binary field shown as text, which the form passes over
};

struct FieldTable {
  std::array<FieldEntry, kMaxFields + 1> entries;
  int first_date_field = 0;    // number of the first "D" field, 0 when none
  int form_offset = 0;         // fields scrolled off the top of the record form
  int form_line = 1;           // form line of the cursor, 1..19
  int horizontal_offset = 1;   // first value character shown by the display view's long values
};

// The current record: the deletion flag (" " or "*") followed by the fields
// in file order, exactly the record length once a record is loaded.
struct RecordState {
  std::string buffer;
};

extern FieldTable field_table;
extern RecordState record;

// Empties the field table (offsets back to their start, horizontal offset 1).
void ResetFieldTable();
// Empties the record buffer.
void ResetRecordState();

// Builds the field table from the open data file (shell::state's data handle
// and field count): names, types, widths, decimals and column widths of
// fields 1..field count, display positions 1, 2, 3, ... for all 128 entries,
// the first date field; the record buffer becomes a blank record of the
// record length. Called by the open procedure on every open. A
// failing GetFieldInfo shows the error line and stops the build there;
// returns whether the build completed.
bool BuildFieldTable();

// Reads the name, type, width, decimals and editability of field `number`
// of the open data file into `entry`: the name without its surrounding blanks, padded or
// cut to kNameWidth; `trimmed_name` receives it uncut. A failing
// GetFieldInfo shows the error line and returns false, `entry` unchanged.
bool ReadFieldInfo(int number, FieldEntry& entry, std::string& trimmed_name);

// Cuts every field's raw text out of the record buffer into its value (and
// `stored`). A failing GetField shows the error line and stops; returns
// whether every field was loaded.
bool LoadValues();

// Sets one field's value from raw record text, remembering the raw text for
// StoredFieldText. Load values and copying a record into the form use it.
void TakeRawValue(int field, const std::string& raw);

// The text to store for a field, exactly its width: the raw text it was
// taken from when the user did not edit it (whatever its type, width or
// contents, those bytes go back unchanged); otherwise its value padded or
// cut to the width, for a date field in display form its CCYYMMDD form --
// the raw text it was taken from when the value still shows that date, so
// an edited-back date keeps its century, otherwise ToStoredDate of the
// value.
std::string StoredFieldText(int field);

}  // namespace records
