// Add New Record, Modify Record and the deletion toggle: the commands that
// change the data file. Add and Modify share the record form's edit-mode
// key loop; every write keeps the index in step (the key is computed with
// the index's compiled key expression, looked up before the record is
// written, and the entry added or replaced after).
//
// State owned here: the last record appended in this run (Copy Last
// Record, F2) and the form's mode.
#pragma once

#include <cstdint>
#include <string>

namespace records {

enum class EditMode { kAdd, kModify };

// What the files hold of the open form's record after a save that failed
// part-way and could not be taken back (the form stays open, the next F1
// goes on from there, Esc tries the take-back again).
struct WrittenRecord {
  double recno = 0;      // the record's number; 0 while Add has appended nothing
  bool keyed = false;    // the index holds an entry for it ...
  std::string key;       // ... with this key
  bool changed = false;  // a save of this form wrote something
};

struct AddModifyState {
  std::string last_added;  // empty until the first append of the run
  std::string base;        // the record Add's values go into: a new, empty one, or the one F2 copied
  EditMode mode = EditMode::kAdd;
  WrittenRecord written;
};

extern AddModifyState add_modify;

void ResetAddModify();

// Record > Add New Record: a blank record on the form in add mode; Save
// appends it.
void AddNewRecord();

// Record > Modify Record: the current record on the form in modify mode;
// Save rewrites it. A blank current record is refused with prompt mode 13,
// and so is one that no browse row holds (an empty window).
void ModifyRecord();

// F8 and Record > Delete Record: flips the current browse row's deletion
// mark, writes the record and commits it; the index is not touched. True
// when the record was written (the row is highlighted again); false on an
// empty row or a failed write or commit: the mark goes back, on the disk
// too, and the error line shows the failure, or, when the disk refuses the
// take-back as well, says that the change may be in the file (the change
// stays marked for Re-Index).
bool ToggleDeletion();

// The two saves of the form loop: the values of the field table become a
// record that is appended (SaveNew) or written over the current browse
// row's record (SaveModified), and the change is committed to the disk.
// Return 0 when written and committed, -1 for a blank form (refused with
// prompt mode 13; the form closes), or the status of the failure the error
// line shows (124 for a key that a unique index already holds, 105 for a
// file that is not to be changed, a failed write or commit): the form then
// stays open with its values. A failed write or commit is taken back at
// once, on the disk too, so that the files hold what they held before the
// save; when the disk refuses the take-back as well, the error line says
// that the change may be in the file, the change stays marked for
// Re-Index, and add_modify.written says what of the record the files hold.
// The record buffer changes only with a save that went through.
std::int16_t SaveNew();
std::int16_t SaveModified();

}  // namespace records
