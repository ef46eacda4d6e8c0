// Purge Records.
#include "maintenance/purge.h"

#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "maintenance/index_check.h"
#include "maintenance/job.h"
#include "maintenance/progress.h"
#include "shell/changes.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace maintenance {
namespace {

using engine::kDuplicateKey;
constexpr std::int16_t kCharacterKey = 0;

// The pass over the records: the compiled "Deleted()" test, the index
// being refilled, and how many records were kept so far (also the
// position the next kept record goes to).
struct Pass {
  std::string filter;
  RebuildKey key;
  double kept = 0;
  Progress progress;
};

bool CompileFilter(Pass& pass) {
  shell::ProgramState& s = shell::state;
  std::string type;
  engine::CompileExpression(s.data_handle, s.status, "Deleted()", pass.filter, type);
  if (s.status == 0 && type != "E") return true;
  pass.filter.clear();
  shell::ShowError(s.status);
  return false;
}

// A record the filter cannot judge is kept.
bool IsDeleted(const Pass& pass, const std::string& record, double recno) {
  std::int16_t status = 0;
  std::string result;
  engine::EvaluateExpression(status, pass.filter, recno, record, result);
  return status == 0 && result == "T";
}

// The key of a kept record at its new number. False when the index failed
// (the error line shows it); a duplicate in a unique index only leaves the
// record without an entry.
bool AddKeptKey(const Pass& pass, const std::string& record) {
  if (pass.key.compiled.empty()) return true;
  shell::ProgramState& s = shell::state;
  std::string key;
  std::int16_t status = 0;
  ComputeKey(pass.key.compiled, record, pass.kept, key, status);
  if (status != 0) return true;
  if (pass.key.type == kCharacterKey) key = shell::FitKey(key, pass.key.length);
  engine::AddKey(s.index_handle, s.status, key, pass.kept);
  if (s.status == 0 || s.status == kDuplicateKey) return true;
  shell::ShowError(s.status);
  return false;
}

// One record of the pass: a deleted record is listed and left behind, a
// kept one is written at the next free position and indexed. False when a
// failure ends the pass.
bool PurgeRecord(Pass& pass, double recno) {
  shell::ProgramState& s = shell::state;
  std::string record;
  engine::ReadRecord(s.data_handle, s.status, recno, record);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  if (IsDeleted(pass, record, recno)) {
    ShowRecordLine(pass.progress, record);
    return true;
  }
  pass.kept += 1;
  double position = pass.kept;
  engine::WriteRecord(s.data_handle, s.status, position, record);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  return AddKeptKey(pass, record);
}

void RunPurge() {
  shell::ProgramState& s = shell::state;
  ShowProgressScreen("PURGING RECORDS");
  Pass pass;
  // Emptying the index for the rebuild is the first write.
  if (!OpenJobData() || !CompileFilter(pass) || !shell::BeginChange()) return;
  if (!OpenIndexForRebuilding(pass.key)) {
    shell::CommitChange();  // nothing was changed: the mark comes off
    return;
  }
  const double count = s.record_count;
  pass.progress = StartProgress(count);
  for (double recno = 1; recno <= count; ++recno) {
    // Only a complete pass may cut the file.
    if (!PurgeRecord(pass, recno)) {
      shell::AbandonChange();
      return;
    }
    UpdateProgress(pass.progress, recno);
  }
  if (pass.kept < count) {
    engine::SetRecordCount(s.data_handle, s.status, pass.kept);
    if (s.status != 0) {
      shell::ShowError(s.status);
      shell::AbandonChange();
      return;
    }
  }
  // With every kept record's key the index matches the file again, as
  // after Re-Index.
  if (shell::CommitChange() && !pass.key.compiled.empty()) {
    engine::ClearInterruptedChange(s.data_handle, s.status);
    if (s.status != 0) shell::ShowError(s.status);
  }
}

}  // namespace

void Purge() {
  RunPurge();
  EndJob();
}

}  // namespace maintenance
