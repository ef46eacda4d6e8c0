// The field table and the record buffer.
#include "records/field_table.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/write_access.h"
#include "records/dates.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace records {

FieldTable field_table;
RecordState record;

namespace {

// Strips blanks alone, not tabs or zero bytes: "  AB " gives "AB". Text without a non-blank
// returns early, because substr would throw on the npos position.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// resize works both ways: "ab" to 5 becomes "ab   ", and "abcdef" to 3 becomes "abc".
std::string PaddedTo(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// a-z upper-cased, every other byte kept.
std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Bounds the loops below to the table: entries run to index 128, so a larger count would index
// past the array. A negative count makes the loops do nothing.
int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }

}  // namespace

void ResetFieldTable() { field_table = FieldTable{}; }

void ResetRecordState() { record = RecordState{}; }

bool ReadFieldInfo(int number, FieldEntry& entry, std::string& trimmed_name) {
  std::int16_t field = static_cast<std::int16_t>(number);
  std::string name;
  std::string type;
  std::int16_t width = 0;
  std::int16_t decimals = 0;
  // The results go into locals first, so that a failure can return with `entry` untouched.
  engine::GetFieldInfo(shell::state.data_handle, shell::state.status, field, name, type, width, decimals);
  if (shell::state.status != 0) {
    shell::ShowError(shell::state.status);
    return false;
  }
  // Names stored in lower case by other programs are shown, picked and
  // compiled in upper case; the engine finds them so.
  trimmed_name = UpperCased(Trimmed(name));
  entry.name = PaddedTo(trimmed_name, kNameWidth);
  entry.type = type;
  entry.width = width;
  entry.decimals = decimals;
  bool editable = true;
  // A field is closed to editing only when the call returns 0 and sets `editable` to false; a
  // nonzero result leaves it editable.
  entry.editable = engine::FieldEditable(shell::state.data_handle, field, editable) != 0 || editable;
  return true;
}

bool BuildFieldTable() {
  // The entries and offsets are cleared one by one instead of replacing the whole table, because
  // horizontal_offset has to survive a new open.
  for (auto& entry : field_table.entries) entry = FieldEntry{};
  for (int i = 0; i <= kMaxFields; ++i) field_table.entries[i].display_position = static_cast<std::int16_t>(i);
  field_table.first_date_field = 0;
  field_table.form_offset = 0;
  field_table.form_line = 1;
  // Until the browse window highlights a record the current record is a
  // blank one of the file's record length.
  record.buffer.assign(static_cast<std::size_t>(std::max<int>(shell::state.record_length, 0)), ' ');

  for (int i = 1; i <= FieldCount(); ++i) {
    FieldEntry& entry = field_table.entries[i];
    std::string trimmed;
    // Stopping here keeps the entries already read and leaves the later ones empty.
    if (!ReadFieldInfo(i, entry, trimmed)) return false;
    // The larger of name and width, plus one: LONGERNAME with width 3 gives 11, OK with width 1
    // gives 3.
    entry.column_width = static_cast<std::int16_t>(std::max<int>(static_cast<int>(trimmed.size()), entry.width) + 1);
    if (entry.type == "D" && field_table.first_date_field == 0) field_table.first_date_field = i;
  }
  return true;
}

// The three members change together. A value set without clearing `edited` or replacing `stored`
// would make StoredFieldText return the wrong text.
void TakeRawValue(int field, const std::string& raw) {
  FieldEntry& entry = field_table.entries[field];
  entry.value = raw;
  entry.stored = raw;
  entry.edited = false;
}

// After a failure the fields before the failing one already hold new values, while the rest keep
// their old ones.
bool LoadValues() {
  for (int i = 1; i <= FieldCount(); ++i) {
    std::int16_t number = static_cast<std::int16_t>(i);
    std::string name;
    std::string value;
    engine::GetField(shell::state.data_handle, shell::state.status, number, name, value, record.buffer);
    if (shell::state.status != 0) {
      shell::ShowError(shell::state.status);
      return false;
    }
    TakeRawValue(i, value);
  }
  return true;
}

std::string StoredFieldText(int field) {
  const FieldEntry& entry = field_table.entries[field];
  const auto width = static_cast<std::size_t>(std::max<int>(entry.width, 0));
  // The size test sends a value that was never taken from a record, whose `stored` is empty, on to
  // the conversion below even when it is not marked edited.
  if (!entry.edited && entry.stored.size() == width) return entry.stored;
  std::string text = entry.value;
  if (entry.type == "D") text = StoredDateFor(text, entry.stored);
  return PaddedTo(text, width);
}

}  // namespace records
