// The selection state, the selection test, the selection walk and the
// browse window's fill.
#include "selection/selection.h"

#include "console/console.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "selection/browse.h"
#include "selection/key_bound.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace selection {

SelectionState state;

namespace {

using engine::kKeyNotFound;
using engine::kEndOfIndex;
constexpr std::int16_t kBadIndex = engine::kPoolDepleted;
constexpr std::int16_t kRecordBeyondEnd = engine::kBadRecordNumber;
constexpr std::int16_t kFirstEntry = -2;
constexpr std::int16_t kSeekKey = 0;
constexpr std::int16_t kNextEntry = 1;
constexpr std::int16_t kAfterEqualKeys = 3;
constexpr int kDamageWait = 5;  // seconds the damaged-index notices stay

constexpr char kEsc = 27;

std::int16_t Seek(std::string& key, double& recno, std::int16_t op) {
  std::int16_t status = 0;
  engine::SeekIndex(shell::state.index_handle, status, key, recno, op);
  return status;
}

void ShowInitializing() {
  console::ClearWindow(25, 1, 25, 80);
  console::PutTextAttr("INITIALIZING! ", 0, 25, 1, shell::kPromptHigh);
  console::PutTextAttr("please wait....", 0, 25, 15, shell::kPromptLow);
}

void ShowPositionFailure(std::int16_t status) {
  shell::ShowError(status);
  if (status != kBadIndex) return;
  console::PutTextAttr("Please Use the Re-Index File Feature", 0, 25, 30, shell::kPromptHigh);
  console::Pause(kDamageWait);
}

// An index entry names a record the data file does not have.
void ShowRecordBeyondEnd() {
  console::ClearWindow(25, 1, 25, 80);
  console::Beep();
  console::PutTextAttr(shell::kIndexCorruptNotice, 0, 25, 1, shell::kPromptHigh);
  shell::state.message_pending = false;
  console::Pause(kDamageWait);
}

void EmptyRows() {
  for (records::BrowseRow& row : records::browse.rows) row = records::BrowseRow{};
  records::browse.filled = 0;
}

void FinishFill() {
  records::browse.cursor = 1;
  records::browse.first_column = 1;
  records::browse.current_column = 0;
  shell::state.status = 0;
}

}  // namespace

void ResetSelection() { state = SelectionState{}; }

bool PassesSelection(const std::string& record, double recno) {
  if (state.code.empty()) return true;
  std::int16_t status = 0;
  std::string& result = state.test_result;
  engine::EvaluateExpression(status, state.code, recno, record, result);
  return status == 0 && result.size() == 1 && result[0] == 'T';
}

// ---- the selection walk ---------------------------------------------------

bool StartWalk(Walk& walk) {
  walk = Walk{};
  walk.indexed = shell::state.index_handle != 0;
  if (!walk.indexed) {
    walk.recno = 1;
    return true;
  }
  walk.status = Seek(walk.key, walk.recno, kSeekKey);
  if (walk.status == 0) return true;
  shell::ShowError(walk.status);
  return false;
}

bool ReadWalkRecord(Walk& walk) {
  engine::ReadRecord(shell::state.data_handle, walk.status, walk.recno, walk.record);
  return walk.status == 0;
}

bool EscapeWaiting() {
  const std::string key = console::PollKey();
  if (key.empty()) return false;
  console::ReadKey();
  return key.back() == kEsc;
}

bool AdvanceWalk(Walk& walk) {
  if (!walk.indexed) {
    walk.recno += 1;
    return true;
  }
  walk.status = Seek(walk.key, walk.recno, kNextEntry);
  return walk.status == 0;
}

bool RunWalk(const std::function<bool(const Walk&)>& work) {
  Walk walk;
  if (!StartWalk(walk)) return false;
  while (ReadWalkRecord(walk)) {
    if (PassesSelection(walk.record, walk.recno)) {
      if (!work(walk) || EscapeWaiting()) break;
    }
    if (!AdvanceWalk(walk)) break;
  }
  return true;
}

// ---- the browse window's fill ---------------------------------------------

std::int16_t PositionIndex(std::string& key, double& recno) {
  const std::string wanted_key = key;
  const double wanted_recno = recno;
  std::string found_key = wanted_key;
  double found_recno = 0;
  std::int16_t status = Seek(found_key, found_recno, kSeekKey);
  // Without a record number the first entry with the key is the place.
  bool placed = status == 0 && wanted_recno < 1;
  if (status == 0 && wanted_recno >= 1) {
    // Several records can share the key: step along them to the one wanted.
    while (status == 0 && found_key == wanted_key) {
      if (found_recno == wanted_recno) {
        placed = true;
        break;
      }
      status = Seek(found_key, found_recno, kNextEntry);
    }
  }
  if (!placed) {
    found_key = wanted_key;
    status = Seek(found_key, found_recno, status == kKeyNotFound ? kAfterEqualKeys : kFirstEntry);
  }
  if (status == 0) {
    key = found_key;
    recno = found_recno;
  }
  return status;
}

void FillBrowse() {
  if (shell::state.index_handle == 0) {
    // The index could not be opened: the rows come from the index, so the
    // window stays empty, and row 25 keeps the reason the open gave.
    EmptyRows();
    FinishFill();
    return;
  }
  ShowInitializing();
  EmptyRows();
  std::string key = state.start_key;
  double recno = state.start_recno;
  std::int16_t positioned = PositionIndex(key, recno);
  // Entries whose keys no record that can pass has are stepped over.
  if (positioned == 0) positioned = SettleInBound(key, recno);
  if (positioned == kEndOfIndex) {
    // Not even a first entry (in the key bound): the window stays empty.
    FinishFill();
    return;
  }
  if (positioned != 0) {
    shell::state.status = positioned;
    ShowPositionFailure(positioned);
    return;
  }
  records::BrowseState& browse = records::browse;
  std::string record;
  MatchSelection();
  while (browse.filled < records::kBrowseRows) {
    const bool passes = ReadIfSelected(recno, record, shell::state.status);
    if (shell::state.status == kRecordBeyondEnd) {
      ShowRecordBeyondEnd();
      break;
    }
    if (shell::state.status != 0) {
      if (browse.filled == 0) return;
      break;
    }
    if (passes) {
      records::BrowseRow& row = browse.rows[++browse.filled];
      row.text = record;
      row.recno = recno;
      row.key = key;
    }
    if (StepInBound(key, recno, kNextEntry) != 0) break;
  }
  FinishFill();
}

}  // namespace selection
