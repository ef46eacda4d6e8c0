// The selection: which records of the open database the browse window shows
// and the multi-record print commands visit. A selection is one logical
// expression of the engine's expression language, compiled once and
// evaluated for each record as the records are visited in index order; an
// empty compiled selection lets every record pass. The browse window's walks
// may also learn which records can pass at all (candidates.h), to skip the
// others unread.
//
// State owned here (one instance, emptied by ResetSelection at start-up):
// the selection expression and its compiled code, the cancel flag, the
// browse start point, the multiple-criteria dialogue's pending chain, and
// the selection's candidates.
//
// The selection walk, used by every command that visits the selected
// records (reports, column listing, labels, letters):
//
//   selection::Walk walk;
//   if (!selection::StartWalk(walk)) return;   // the error line is showing
//   while (selection::ReadWalkRecord(walk)) {  // false: no more records
//     if (selection::PassesSelection(walk.record, walk.recno)) {
//       ... the per-record work on walk.record (GetField and so on) ...
//       if (selection::EscapeWaiting()) break;  // the user stopped the job
//     }
//     if (!selection::AdvanceWalk(walk)) break; // end of the index
//   }
//
// After the loop, walk.status tells how it ended: AdvanceWalk leaves the
// index's status there (123 at the end of the index). A job with nothing
// to do between the steps can call RunWalk with its per-record work. The
// walk reads into its own buffer: the program's current record
// (records::record) and the browse window are left as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "selection/candidates.h"

namespace selection {

struct SelectionState {
  // The expression text, e.g. MID$(CITY,1,6).EQ."BOSTON"; kept for the
  // criteria entry's restore rule and for building the next condition.
  std::string expression;
  // The engine's compiled form of `expression`; empty = every record passes.
  std::string code;
  // 0 normally; -1 after a criteria entry was left with Esc, or when a
  // browse row could not be built.
  std::int16_t cancel = 0;

  // Where the next browse fill starts in the index: an empty key with
  // record number 0 is the top of the index.
  std::string start_key;
  double start_recno = 0;

  // The multiple-criteria dialogue: 1 while it was started by Multiple
  // Select, 0 for Specific Record; the conditions already joined; the
  // combine item last chosen (empty at start-up); 1 when the next condition
  // is appended to the pending chain.
  std::int16_t multiple = 0;
  std::string pending_chain;
  std::string combine_choice;
  std::int16_t chaining = 0;

  // The entry text last picked for Re-Index File (one blank, the name
  // padded to 10, one blank); empty until a field is picked in the run.
  std::string reindex_key;

  // The selection test's result text, kept between records so that a walk
  // through many records builds no new string for each.
  std::string test_result;

  // The records that can pass the selection, once a walk has looked for
  // them (candidates.h).
  Candidates candidates;
};

extern SelectionState state;

// Back to the start of a run: no selection, top of the index, no chain.
void ResetSelection();

// The selection test: true when the compiled selection is empty, or when it
// evaluates to "T" for `record` (a record buffer, deletion flag first) as
// record number `recno`. An evaluation error fails the record silently.
bool PassesSelection(const std::string& record, double recno);

// ---- the selection walk ---------------------------------------------------

struct Walk {
  bool indexed = false;    // an index is open: the walk follows its order
  double recno = 0;        // the current record number
  std::string key;         // the current index key (with an index)
  std::string record;      // the current record, read by ReadWalkRecord
  std::int16_t status = 0; // the last engine status of the walk
};

// Positions the walk on the first record: the first index entry, or record
// number 1 without an index. False when the index cannot be positioned:
// the error line shows the status (also in walk.status) and the job ends.
bool StartWalk(Walk& walk);

// Reads the current record into walk.record. False (no message) when the
// read fails; without an index this is the normal end.
bool ReadWalkRecord(Walk& walk);

// Takes a waiting key without waiting; true when it was Esc. Any other
// waiting key is taken too, so that an Esc behind it is seen next time.
bool EscapeWaiting();

// Moves to the next record: the next index entry (false at the end of the
// index or on any failure; walk.status holds the status), or the next
// record number without an index (always true).
bool AdvanceWalk(Walk& walk);

// The whole walk: `work` runs for each record that passes the selection,
// with the walk on that record, and returns false to end the walk; Esc
// after a record's work ends it too. False when the start failed (the
// error line is showing).
bool RunWalk(const std::function<bool(const Walk&)>& work);

// ---- the browse window's fill ---------------------------------------------

// Positions the index at (key, recno) the way the browse window does: the
// first entry with the key, then on along equal keys until the record
// number is found; failing that, the nearest following key (when the key
// was not found) or the first entry. Afterwards key and recno hold the entry
// found; returns the engine status (0 when positioned).
std::int16_t PositionIndex(std::string& key, double& recno);

// Reloads the browse rows (records::browse) from the browse start point:
// "INITIALIZING! please wait...." on row 25, up to 19 records that pass the
// selection in index order, the damaged-index messages for statuses 101 and
// 113. Afterwards the cursor is on row 1, the first column is display
// position 1, the current column 0 and shell::state.status 0 (unless the
// positioning failed). The caller redraws the window.
void FillBrowse();

}  // namespace selection
