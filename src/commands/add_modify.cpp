// Add, Modify and the deletion toggle.
#include "commands/add_modify.h"

#include <algorithm>

#include "commands/record_form.h"
#include "console/console.h"
#include "engine/commit.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/write_access.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "records/memo_edit.h"
#include "selection/browse.h"
#include "selection/candidates.h"
#include "shell/changes.h"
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
using platform::key_codes::kF5;
using platform::key_codes::kCtrlPgDn;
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

// A new, empty record of the file: blanks, and the empty values of the
// binary fields.
std::string BlankRecord() {
  std::string blank;
  if (engine::BlankRecordOf(shell::state.data_handle, blank) != 0) blank.assign(RecordLength(), ' ');
  return blank;
}

// The record the form's values go into: Add's base, Modify's record.
const std::string& FormBase() { return add_modify.mode == EditMode::kAdd ? add_modify.base : record.buffer; }

// The fields the form cannot edit show what `base` holds, which they keep.
void TakeFixedValues(const std::string& base) {
  for (int field = 1; field <= FieldCount(); ++field) {
    if (Entry(field).editable) continue;
    std::int16_t number = static_cast<std::int16_t>(field);
    std::int16_t status = 0;
    std::string name;
    std::string value;
    engine::GetField(shell::state.data_handle, status, number, name, value, base);
    if (status == 0) TakeRawValue(field, value);
  }
}

void ClearValues() {
  for (int field = 1; field <= kMaxFields; ++field) {
    Entry(field).value.clear();
    Entry(field).stored.clear();
  }
  TakeFixedValues(FormBase());
  DropKeptMemos();
}

// Add's fresh start: every entry emptied, then name, type, width and
// decimals read again; the column widths and the column order stay.
bool PrepareBlankRecord() {
  DropKeptMemos();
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
  add_modify.base = BlankRecord();
  TakeFixedValues(add_modify.base);
  return true;
}

// Every field's value, as it is to be stored, put into `buffer`; false
// (error line shown) when the engine refuses one.
bool PutValues(std::string& buffer) {
  for (int field = 1; field <= FieldCount(); ++field) {
    if (!Entry(field).editable) continue;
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

// Looks the key up: 0 when an entry has it (`recno` receives its record
// number), 122 or 123 when none has, any other status on failure.
std::int16_t LookUpKey(const std::string& key, double& recno) {
  std::string sought = key;
  std::int16_t status = 0;
  engine::SeekIndex(shell::state.index_handle, status, sought, recno, kSeekKey);
  return status;
}

std::int16_t Refuse(std::int16_t status) {
  shell::state.status = status;
  shell::ShowError(status);
  return status;
}

// ---- the writes of a save and taking them back ------------------------------
//
// A save that fails after its first write is taken back at once, and the
// take-back committed, so that the files hold what they held before the
// save: the form stays open with its values and the error line shows why,
// and the next F1 saves afresh. When the take-back cannot reach the disk
// either, the change stays marked (the next start asks for Re-Index) and
// the error line says that the change may be in the file; add_modify.written
// then keeps what the files hold of the form's record, so that the next F1
// goes on from there (the record is written over, not appended a second
// time; its index entry is not added twice) and Esc tries the take-back
// again.

constexpr char kMayBeInFile[] = "; the change may be in the file: use Re-Index File";

// Whether another record than the form's own holds `key` in the unique
// index. 0 when none does; 124 (or the failure) shown on the error line.
std::int16_t RefuseDuplicate(const std::string& key, double own_recno) {
  double found_at = 0;
  const std::int16_t found = LookUpKey(key, found_at);
  if (found == 0 && UniqueIndex() && found_at != own_recno) return Refuse(kDuplicateKey);
  if (found != 0 && found != kKeyNotFound && found != kEndOfIndex) return Refuse(found);
  return 0;
}

// Add's take-back: the records appended past the count are dropped without
// being written (a full disk may be why the save failed), then the entry
// goes. When the drop fails the record stays and counts. 0, or the status
// of the step that failed.
std::int16_t TakeBackAppend() {
  WrittenRecord& written = add_modify.written;
  std::int16_t status = 0;
  engine::TakeBackAppends(shell::state.data_handle, shell::state.record_count, status);
  if (status != 0) {
    shell::state.record_count = std::max(shell::state.record_count, written.recno);
    return status;
  }
  written.recno = 0;
  written.changed = false;
  if (!written.keyed) return 0;
  engine::DeleteKey(shell::state.index_handle, status, written.key, shell::state.record_count + 1);
  if (status != 0 && status != kKeyNotFound) return status;
  written.keyed = false;
  return 0;
}

// Modify's take-back: the row's record written back as it was, then its
// old index entry. 0, or the status of the step that failed.
std::int16_t TakeBackRewrite() {
  WrittenRecord& written = add_modify.written;
  const BrowseRow& row = CurrentRow();
  std::int16_t status = 0;
  double recno = row.recno;
  engine::WriteRecord(shell::state.data_handle, status, recno, row.text);
  selection::NoteRecordWritten(recno);
  if (status != 0) return status;
  written.changed = false;
  if (!KeyKept() || (written.keyed && written.key == row.key)) return 0;
  if (written.keyed) {
    engine::DeleteKey(shell::state.index_handle, status, written.key, row.recno);
    if (status != 0 && status != kKeyNotFound) return status;
    written.keyed = false;
  }
  engine::AddKey(shell::state.index_handle, status, row.key, row.recno);
  if (status != 0) return status;
  written.keyed = true;
  written.key = row.key;
  return 0;
}

// Takes the form's failed save back and commits that: 0 when the files on
// the disk hold the record and its entry as before the save, otherwise the
// first failure.
std::int16_t TakeBackSave() {
  const std::int16_t status = add_modify.mode == EditMode::kAdd ? TakeBackAppend() : TakeBackRewrite();
  const bool committed = shell::TryCommitChange();
  return status != 0 ? status : committed ? 0 : shell::state.status;
}

// Shows the failure `status` of a save or a deletion mark after its
// take-back: refused when the take-back reached the disk, otherwise the
// change marked as interrupted and said to be possibly in the file.
std::int16_t RefuseTakenBack(std::int16_t status, bool taken_back) {
  shell::state.status = status;
  if (taken_back) {
    shell::ShowError(status);
  } else {
    shell::AbandonChange();
    shell::ShowErrorNotice(shell::ErrorMessage(status) + kMayBeInFile);
  }
  return status;
}

// Writes `buffer` as the form's record (appended while it has no number
// yet), moves its index entry to `key` and commits the change. 0, or the
// status of the failure; `index_broken` tells an index operation that
// failed part-way.
std::int16_t WriteIndexAndCommit(const std::string& buffer, const std::string& key, bool& index_broken) {
  WrittenRecord& written = add_modify.written;
  double recno = written.recno;
  std::int16_t status = 0;
  engine::WriteRecord(shell::state.data_handle, status, recno, buffer);
  selection::NoteRecordWritten(recno);
  if (status != 0) return status;
  written.recno = recno;
  written.changed = true;
  if (KeyKept() && !(written.keyed && written.key == key)) {
    index_broken = true;
    if (written.keyed) {
      engine::DeleteKey(shell::state.index_handle, status, written.key, recno);
      if (status != 0 && status != kKeyNotFound) return status;
      written.keyed = false;
    }
    engine::AddKey(shell::state.index_handle, status, key, recno);
    if (status != 0) return status;
    written.keyed = true;
    written.key = key;
    index_broken = false;
  }
  return shell::TryCommitChange() ? 0 : shell::state.status;
}

// The save's change: begun, written, committed; a failure taken back (see
// above) and shown. 0 or the status shown.
std::int16_t WriteAndIndex(const std::string& buffer, const std::string& key) {
  if (!shell::BeginChange()) return shell::state.status;
  bool index_broken = false;
  const std::int16_t status = WriteIndexAndCommit(buffer, key, index_broken);
  if (status == 0) return 0;
  // A key half replaced or a node half split may leave the tree itself
  // unsound: the change stays marked for Re-Index whatever the take-back.
  if (index_broken) shell::AbandonChange();
  return RefuseTakenBack(status, TakeBackSave() == 0);
}

// The memo texts edited on the form, then the record that names them.
std::int16_t WriteMemosAndRecord(std::string& buffer, const std::string& key) {
  if (const std::int16_t failed = WriteKeptMemos(buffer)) {
    // The change begun for the memos ends here, so that no mark is left.
    if (!add_modify.written.changed) shell::CommitChange();
    return failed;
  }
  return WriteAndIndex(buffer, key);
}

// What the files hold of the form's record before its first save.
void StartWritten(EditMode mode) {
  add_modify.written = WrittenRecord{};
  if (mode == EditMode::kAdd) return;
  const BrowseRow& row = CurrentRow();
  add_modify.written.recno = row.recno;
  add_modify.written.keyed = KeyKept();
  add_modify.written.key = row.key;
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
  // Add takes the copy's fixed fields too; Modify's record keeps its own.
  if (add_modify.mode == EditMode::kAdd && copy.size() == RecordLength()) {
    add_modify.base = copy;
    add_modify.base[0] = ' ';
  }
  TakeFixedValues(FormBase());
  field_table.form_line = 1;
  field_table.form_offset = 0;
  Redraw();
}

int CurrentField() { return field_table.form_offset + field_table.form_line; }

// The cursor passes over the fields the form cannot edit, on in the
// direction of the move (`forward` or back); when the user's own move met
// one, a beep and a line on row 25 (until the next key) say why.
void PassFixedFields(bool forward, bool user_moved) {
  int passed = 0;
  for (int tries = 0; tries < FieldCount() && !Entry(CurrentField()).editable; ++tries) {
    if (passed == 0) passed = CurrentField();
    if (forward) NextField(); else PreviousField();
  }
  if (passed == 0 || !user_moved) return;
  const FieldEntry& entry = Entry(passed);
  const auto end = entry.name.find_last_not_of(' ');
  console::Beep();
  shell::ShowHint("Field " + entry.name.substr(0, end + 1) + " of type " + entry.type + " cannot be edited");
}

// Stores the line's text as the field's value and shows it again. On a memo
// line the editor showed the block reference; the line shows the memo's
// text again, as the form does everywhere else.
void LeaveLine(const FormLine& line) {
  DeactivateFormLine(line);
  std::string kept;
  if (line.type != "M" || (shell::state.memo_handle == 0 && !KeptMemoText(line.field, kept))) return;
  console::ClearWindow(line.row, kFormValueColumn, line.row, kScreenWidth);
  DrawFieldLine(line.field, line.row - kFirstFormRow + 1);
}

// F5 and Ctrl+PgDn: a memo line's text in the editor; on other lines they
// only beep.
void EditMemoLine(const FormLine& line) {
  if (line.type != "M") {
    console::Beep();
    return;
  }
  DeactivateFormLine(line);
  EditMemo(line.field);
  LeaveLine(line);
}

enum class FormEnd { kSave, kEscape };

// Moves around the form and edits its lines until F1 or Esc.
FormEnd EditLoop() {
  PassFixedFields(true, false);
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
        PassFixedFields(true, false);
        break;
      case kF3:
        Entry(line.field).value.clear();
        Entry(line.field).stored.clear();
        DropKeptMemo(line.field);
        break;
      case kF5:
      case kCtrlPgDn:
        EditMemoLine(line);
        break;
      case kF4:
        if (add_modify.mode == EditMode::kAdd) add_modify.base = BlankRecord();
        ClearValues();
        field_table.form_line = 1;
        field_table.form_offset = 0;
        Redraw();
        PassFixedFields(true, false);
        break;
      case kUp:
      case kLineFeed:
        LeaveLine(line);
        PreviousField();
        PassFixedFields(false, true);
        break;
      case kDown:
      case kEnter:
        LeaveLine(line);
        NextField();
        PassFixedFields(true, true);
        break;
      case kPgUp:
        LeaveLine(line);
        if (field_table.form_offset > 0) ScrollFormBack(FormLines() - 1); else console::Beep();
        PassFixedFields(false, true);
        break;
      case kPgDn:
        LeaveLine(line);
        if (field_table.form_offset + FormLines() < FieldCount()) ScrollFormForward(FormLines() - 1);
        else console::Beep();
        PassFixedFields(true, true);
        break;
      case kCtrlEnd:
        LeaveLine(line);
        GoToLastField();
        PassFixedFields(false, true);
        break;
      case kCtrlHome:
        LeaveLine(line);
        GoToFirstField();
        PassFixedFields(true, true);
        break;
      default:
        console::Beep();
        break;
    }
  }
}

void RunRecordForm(EditMode mode) {
  add_modify.mode = mode;
  StartWritten(mode);
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  bool saved = false;
  while (!saved) {
    field_table.form_line = 1;
    field_table.form_offset = 0;
    editor.changed = false;
    Redraw();
    shell::ShowPrompt(shell::kPromptPickFile);
    if (EditLoop() == FormEnd::kEscape) break;
    // Only a save that went through, or a blank form that was refused,
    // closes the form; after any failure the form stays with its values
    // under the error line. A blank form closing after a failed save takes
    // back what that save wrote, as Esc does.
    const std::int16_t status = mode == EditMode::kAdd ? SaveNew() : SaveModified();
    if (status == kBlankRecord) break;
    saved = status == 0;
  }
  console::RestoreScreen(snapshot);
  editor.changed = false;
  DropKeptMemos();
  HideCursor();
  // Only a take-back that did not reach the disk leaves something to take back.
  if (!saved && add_modify.written.changed) {
    if (const std::int16_t failed = TakeBackSave()) RefuseTakenBack(failed, false);
  }
  add_modify.written = WrittenRecord{};
}

}  // namespace

void ResetAddModify() { add_modify = AddModifyState{}; }

std::int16_t SaveNew() {
  std::string buffer = add_modify.base.size() == RecordLength() ? add_modify.base : BlankRecord();
  if (!PutValues(buffer)) return shell::state.status;
  if (buffer == BlankRecord() && !AnyKeptText()) {
    shell::ShowPrompt(shell::kPromptBlankRecord);
    return kBlankRecord;
  }
  const WrittenRecord& written = add_modify.written;
  const double recno = written.recno != 0 ? written.recno : shell::state.record_count + 1;
  std::string key;
  if (KeyKept()) {
    if (!ComputeKey(buffer, recno, key)) return shell::state.status;
    if (const std::int16_t refused = RefuseDuplicate(key, written.recno)) return refused;
  }
  if (const std::int16_t failed = WriteMemosAndRecord(buffer, key)) return failed;
  shell::state.record_count = std::max(shell::state.record_count, add_modify.written.recno);
  add_modify.written = WrittenRecord{};
  add_modify.last_added = buffer;
  add_modify.base = BlankRecord();
  ClearValues();
  editor.changed = false;
  return 0;
}

std::int16_t SaveModified() {
  BrowseRow& row = CurrentRow();
  // The form's values go into a copy: until the save has gone through, the
  // record buffer keeps the row's record.
  std::string buffer = record.buffer;
  if (!PutValues(buffer)) return shell::state.status;
  if (buffer == BlankRecord() && !AnyKeptText()) {
    shell::ShowPrompt(shell::kPromptBlankRecord);
    return kBlankRecord;
  }
  const WrittenRecord& written = add_modify.written;
  std::string key;
  if (KeyKept()) {
    if (!ComputeKey(buffer, row.recno, key)) return shell::state.status;
    if (!(written.keyed && written.key == key)) {
      if (const std::int16_t refused = RefuseDuplicate(key, row.recno)) return refused;
    }
  }
  if (const std::int16_t failed = WriteMemosAndRecord(buffer, key)) return failed;
  if (KeyKept()) row.key = key;
  row.text = buffer;
  record.buffer = buffer;
  StartWritten(EditMode::kModify);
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
  if (!shell::BeginChange()) return false;
  record.buffer[0] = record.buffer[0] == '*' ? ' ' : '*';
  double recno = row.recno;
  std::int16_t status = 0;
  engine::WriteRecord(shell::state.data_handle, status, recno, record.buffer);
  selection::NoteRecordWritten(recno);
  if (status == 0 && !shell::TryCommitChange()) status = shell::state.status;
  if (status != 0) {
    // The record goes back as it was, on the disk too.
    record.buffer = row.text;
    std::int16_t back = 0;
    engine::WriteRecord(shell::state.data_handle, back, recno, row.text);
    RefuseTakenBack(status, shell::TryCommitChange() && back == 0);
    return false;
  }
  row.text = record.buffer;
  HighlightRow();
  return true;
}

}  // namespace records
