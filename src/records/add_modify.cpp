// Add, Modify and the deletion toggle.
#include "records/add_modify.h"

#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "records/browse.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "records/record_form.h"
#include "selection/candidates.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace records {

AddModifyState add_modify;

namespace {

using engine::kDuplicateKey;
using engine::kKeyNotFound;
using engine::kEndOfIndex;
constexpr std::size_t kSnapshotBytes = 4000;
constexpr int kScreenWidth = 80;
constexpr int kFirstFormRow = 5;  // screen row of form line 1
constexpr std::int16_t kBlankRecord = -1;  // not an engine status: a refused save
constexpr std::int16_t kSeekKey = 0;

// Keys of the form loop by the code EditField returns.
constexpr int kLineFeed = 10;
using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
using platform::key_codes::kF1;
using platform::key_codes::kF2;
using platform::key_codes::kF3;
using platform::key_codes::kF4;
using platform::key_codes::kUp;
using platform::key_codes::kPgUp;
using platform::key_codes::kDown;
using platform::key_codes::kPgDn;
using platform::key_codes::kCtrlEnd;
using platform::key_codes::kCtrlHome;

int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }
int FormLines() { return std::clamp<int>(shell::state.form_lines, 1, kFormLines); }
std::size_t RecordLength() { return static_cast<std::size_t>(std::max<int>(shell::state.record_length, 0)); }

FieldEntry& Entry(int field) { return field_table.entries[static_cast<std::size_t>(field)]; }

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

bool KeyKept() { return shell::state.index_handle != 0 && !shell::state.compiled_key.empty(); }
bool UniqueIndex() { return shell::state.index_unique != 0; }

BrowseRow& CurrentRow() { return browse.rows[static_cast<std::size_t>(browse.cursor)]; }

void HideCursor() { console::Locate(platform::screen.cursor.row, platform::screen.cursor.column, 0); }

void ClearValues() {
  for (int field = 1; field <= kMaxFields; ++field) {
    Entry(field).value.clear();
    Entry(field).stored.clear();
  }
}

// Add's fresh start: every entry emptied, then name, type, width and
// decimals read again; the column widths and the column order stay.
bool PrepareBlankRecord() {
  for (FieldEntry& entry : field_table.entries) {
    entry.value.clear();
    entry.stored.clear();
    entry.name.clear();
    entry.type.clear();
    entry.width = 0;
    entry.decimals = 0;
  }
  for (int field = 1; field <= FieldCount(); ++field) {
    std::string trimmed_name;
    if (!ReadFieldInfo(field, Entry(field), trimmed_name)) return false;
  }
  return true;
}

// Every field's value, as it is to be stored, put into `buffer`; false
// (error line shown) when the engine refuses one.
bool PutValues(std::string& buffer) {
  for (int field = 1; field <= FieldCount(); ++field) {
    std::int16_t number = static_cast<std::int16_t>(field);
    std::string name;
    engine::PutField(shell::state.data_handle, shell::state.status, number, name, StoredFieldText(field), buffer);
    if (shell::state.status != 0) {
      shell::ShowError(shell::state.status);
      return false;
    }
  }
  return true;
}

// The index key of `buffer` as record `recno`; false (error line shown)
// when the key expression cannot be evaluated. A character key is padded
// with blanks or cut to the index's key length, as Re-Index builds it: an
// expression such as TRIM(NAME) in an index made elsewhere would otherwise
// give keys the index refuses, after the record had been written.
bool ComputeKey(const std::string& buffer, double recno, std::string& key) {
  engine::EvaluateExpression(shell::state.status, shell::state.compiled_key, recno, buffer, key);
  if (shell::state.status != 0) {
    shell::ShowError(shell::state.status);
    return false;
  }
  if (shell::state.index_key_type == 0 && shell::state.index_key_length > 0) {
    key = shell::FitKey(key, shell::state.index_key_length);
  }
  return true;
}

// Looks the key up: 0 when an entry has it, 122 or 123 when none has, any
// other status on failure.
std::int16_t LookUpKey(const std::string& key) {
  std::string sought = key;
  double recno = 0;
  std::int16_t status = 0;
  engine::SeekIndex(shell::state.index_handle, status, sought, recno, kSeekKey);
  return status;
}

std::int16_t Refuse(std::int16_t status) {
  shell::state.status = status;
  shell::ShowError(status);
  return status;
}

// ---- the writes of a save and their undoing --------------------------------
//
// A save that fails after its first write takes that write back, so that
// the files hold what they held before F1: the form stays open with its
// values, and the next F1 starts over.

// The new record's index entry. 0, or the status shown on the error line.
std::int16_t IndexNewRecord(const std::string& buffer, double recno) {
  if (!KeyKept()) return 0;
  std::string key;
  if (!ComputeKey(buffer, recno, key)) return shell::state.status;
  engine::AddKey(shell::state.index_handle, shell::state.status, key, recno);
  if (shell::state.status != 0) return Refuse(shell::state.status);
  return 0;
}

// Cuts the record appended as `recno` off again (its key is not in the
// index). The error line keeps the failure that made it necessary.
void TakeBackAppend(double recno) {
  std::int16_t status = 0;
  engine::SetRecordCount(shell::state.data_handle, status, recno - 1);
}

// The rewritten record's index entry moved from the row's key to `key`;
// `old_key_removed` tells how far it got. 0, or the status shown.
std::int16_t MoveIndexEntry(const BrowseRow& row, const std::string& key, bool& old_key_removed) {
  engine::DeleteKey(shell::state.index_handle, shell::state.status, row.key, row.recno);
  if (shell::state.status != 0 && shell::state.status != kKeyNotFound) return Refuse(shell::state.status);
  old_key_removed = shell::state.status == 0;
  engine::AddKey(shell::state.index_handle, shell::state.status, key, row.recno);
  if (shell::state.status != 0) return Refuse(shell::state.status);
  return 0;
}

// Writes the row's record back as it was and gives it its old key again.
void TakeBackRewrite(const BrowseRow& row, bool old_key_removed) {
  std::int16_t status = 0;
  double recno = row.recno;
  engine::WriteRecord(shell::state.data_handle, status, recno, row.text);
  if (old_key_removed) engine::AddKey(shell::state.index_handle, status, row.key, row.recno);
}

// ---- the form loop ----------------------------------------------------------

void Redraw() { DrawForm(FormMode::kEdit); }

void GoToFirstField() {
  const bool scrolled = field_table.form_offset > 0;
  field_table.form_line = 1;
  field_table.form_offset = 0;
  if (scrolled) Redraw();
}

void GoToLastField() {
  if (FieldCount() <= FormLines()) {
    field_table.form_line = std::max(FieldCount(), 1);
    return;
  }
  field_table.form_line = FormLines();
  field_table.form_offset = FieldCount() - FormLines();
  Redraw();
}

void PreviousField() {
  if (field_table.form_line > 1) {
    --field_table.form_line;
  } else if (field_table.form_offset > 0) {
    ScrollFormBack(1);
  } else {
    GoToLastField();
  }
}

void NextField() {
  const int field = field_table.form_offset + field_table.form_line;
  if (field >= FieldCount()) {
    field_table.form_line = 1;
    field_table.form_offset = 0;
    Redraw();
  } else if (field_table.form_line < FormLines()) {
    ++field_table.form_line;
  } else {
    ScrollFormForward(1);
  }
}

void CopyLastRecord() {
  ClearValues();
  std::string copy = add_modify.last_added;
  if (copy.empty() || copy.size() != RecordLength()) {
    std::int16_t status = 0;
    engine::ReadRecord(shell::state.data_handle, status, shell::state.record_count, copy);
    if (status != 0) copy.assign(RecordLength(), ' ');
  }
  for (int field = 1; field <= FieldCount(); ++field) {
    std::int16_t number = static_cast<std::int16_t>(field);
    std::int16_t status = 0;
    std::string name;
    std::string value;
    engine::GetField(shell::state.data_handle, status, number, name, value, copy);
    if (status == 0) TakeRawValue(field, value);
  }
  field_table.form_line = 1;
  field_table.form_offset = 0;
  Redraw();
}

// Stores the line's text as the field's value and shows it again. On a memo
// line the editor showed the block reference; the line shows the memo's
// text again, as the form does everywhere else.
void LeaveLine(const FormLine& line) {
  DeactivateFormLine(line);
  if (line.type != "M" || shell::state.memo_handle == 0) return;
  console::ClearWindow(line.row, kFormValueColumn, line.row, kScreenWidth);
  DrawFieldLine(line.field, line.row - kFirstFormRow + 1);
}

enum class FormEnd { kSave, kEscape };

// Moves around the form and edits its lines until F1 or Esc.
FormEnd EditLoop() {
  while (true) {
    FormLine line = ActivateFormLine();
    const int code = EditFormLine(line);
    switch (code) {
      case kF1:
        LeaveLine(line);
        return FormEnd::kSave;
      case kEsc:
        return FormEnd::kEscape;
      case kF2:
        CopyLastRecord();
        break;
      case kF3:
        Entry(line.field).value.clear();
        Entry(line.field).stored.clear();
        break;
      case kF4:
        ClearValues();
        field_table.form_line = 1;
        field_table.form_offset = 0;
        Redraw();
        break;
      case kUp:
      case kLineFeed:
        LeaveLine(line);
        PreviousField();
        break;
      case kDown:
      case kEnter:
        LeaveLine(line);
        NextField();
        break;
      case kPgUp:
        LeaveLine(line);
        if (field_table.form_offset > 0) ScrollFormBack(FormLines() - 1); else console::Beep();
        break;
      case kPgDn:
        LeaveLine(line);
        if (field_table.form_offset + FormLines() < FieldCount()) ScrollFormForward(FormLines() - 1);
        else console::Beep();
        break;
      case kCtrlEnd:
        LeaveLine(line);
        GoToLastField();
        break;
      case kCtrlHome:
        LeaveLine(line);
        GoToFirstField();
        break;
      default:
        console::Beep();
        break;
    }
  }
}

void RunRecordForm(EditMode mode) {
  add_modify.mode = mode;
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  while (true) {
    field_table.form_line = 1;
    field_table.form_offset = 0;
    editor.changed = false;
    Redraw();
    shell::ShowPrompt(shell::kPromptPickFile);
    if (EditLoop() == FormEnd::kEscape) break;
    // Only a save that wrote the record, or a blank form that was refused,
    // closes the form; after any failure the form stays with its values
    // under the error line.
    const std::int16_t saved = mode == EditMode::kAdd ? SaveNew() : SaveModified();
    if (saved == 0 || saved == kBlankRecord) break;
  }
  console::RestoreScreen(snapshot);
  editor.changed = false;
  HideCursor();
}

}  // namespace

void ResetAddModify() { add_modify = AddModifyState{}; }

std::int16_t SaveNew() {
  std::string buffer(RecordLength(), ' ');
  if (!PutValues(buffer)) return shell::state.status;
  if (IsBlank(buffer)) {
    shell::ShowPrompt(shell::kPromptBlankRecord);
    return kBlankRecord;
  }
  std::string key;
  if (KeyKept()) {
    if (!ComputeKey(buffer, shell::state.record_count + 1, key)) return shell::state.status;
    const std::int16_t found = LookUpKey(key);
    if (found == 0 && UniqueIndex()) return Refuse(kDuplicateKey);
    if (found != 0 && found != kKeyNotFound && found != kEndOfIndex) return Refuse(found);
  }
  double recno = 0;
  engine::WriteRecord(shell::state.data_handle, shell::state.status, recno, buffer);
  selection::NoteRecordWritten(recno);
  if (shell::state.status != 0) return Refuse(shell::state.status);
  if (const std::int16_t failed = IndexNewRecord(buffer, recno)) {
    TakeBackAppend(recno);
    return failed;
  }
  shell::state.record_count += 1;
  add_modify.last_added = buffer;
  ClearValues();
  editor.changed = false;
  return 0;
}

std::int16_t SaveModified() {
  BrowseRow& row = CurrentRow();
  // The form's values go into a copy: until the record is written the
  // record buffer keeps what the file holds.
  std::string buffer = record.buffer;
  if (!PutValues(buffer)) return shell::state.status;
  if (IsBlank(buffer)) {
    shell::ShowPrompt(shell::kPromptBlankRecord);
    return kBlankRecord;
  }
  std::string key;
  const bool keyed = KeyKept();
  if (keyed) {
    if (!ComputeKey(buffer, row.recno, key)) return shell::state.status;
    if (UniqueIndex() && key != row.key && LookUpKey(key) == 0) return Refuse(kDuplicateKey);
  }
  double recno = row.recno;
  engine::WriteRecord(shell::state.data_handle, shell::state.status, recno, buffer);
  selection::NoteRecordWritten(recno);
  if (shell::state.status != 0) return Refuse(shell::state.status);
  if (keyed && key != row.key) {
    bool old_key_removed = false;
    if (const std::int16_t failed = MoveIndexEntry(row, key, old_key_removed)) {
      TakeBackRewrite(row, old_key_removed);
      return failed;
    }
    row.key = key;
  }
  record.buffer = buffer;
  row.text = buffer;
  return 0;
}

void AddNewRecord() {
  if (!PrepareBlankRecord()) return;
  RunRecordForm(EditMode::kAdd);
}

void ModifyRecord() {
  // Without a highlighted row the buffer may still hold a record that left
  // the window; there is no record number to write it back to.
  if (IsBlank(record.buffer) || !CursorOnRecord()) {
    shell::ShowPrompt(shell::kPromptBlankRecord);
    return;
  }
  if (!LoadValues()) return;
  RunRecordForm(EditMode::kModify);
}

bool ToggleDeletion() {
  if (!CursorOnRecord() || record.buffer.empty()) return false;
  BrowseRow& row = CurrentRow();
  record.buffer[0] = record.buffer[0] == '*' ? ' ' : '*';
  double recno = row.recno;
  engine::WriteRecord(shell::state.data_handle, shell::state.status, recno, record.buffer);
  selection::NoteRecordWritten(recno);
  if (shell::state.status != 0) {
    record.buffer = row.text;
    shell::ShowError(shell::state.status);
    return false;
  }
  row.text = record.buffer;
  HighlightRow();
  return true;
}

}  // namespace records
