// Purge Records.
#include "maintenance/purge.h"

#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/data_rewrite.h"
#include "engine/engine.h"
#include "engine/index_build.h"
#include "engine/record_run.h"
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
// being rebuilt, and how many records were kept so far (also the record
// number of the last kept one in the new file).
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
  engine::AddBuildKey(s.status, key, pass.kept);
  if (s.status == 0 || s.status == kDuplicateKey) return true;
  shell::ShowError(s.status);
  return false;
}

// One record of the pass: a deleted record is listed and left behind, a
// kept one is appended to the new file and indexed. False when a failure
// ends the pass.
bool PurgeRecord(Pass& pass, const std::string& record, double recno) {
  shell::ProgramState& s = shell::state;
  if (IsDeleted(pass, record, recno)) {
    ShowRecordLine(pass.progress, record);
    return true;
  }
  pass.kept += 1;
  engine::AddRewriteRecord(s.status, record);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  return AddKeptKey(pass, record);
}

// Visits every record, read in large runs through the cache. False when a
// failure ended the pass.
bool PassOverRecords(Pass& pass) {
  shell::ProgramState& s = shell::state;
  const double count = pass.progress.record_count;
  if (count < 1) return true;
  std::string record;
  bool failed = false;
  double last = 0;
  std::int16_t status = 0;
  engine::ReadRecordRun(s.data_handle, status, 1, record, [&](double recno) {
    if (!PurgeRecord(pass, record, recno)) {
      failed = true;
      return false;
    }
    UpdateProgress(pass.progress, recno);
    last = recno;
    return recno < count;
  });
  if (failed) return false;
  if (last < count) {
    s.status = status;
    shell::ShowError(status);
    return false;
  }
  return true;
}

// Ends a pass that did not complete: nothing was changed.
void AbandonPass() {
  engine::AbandonDataRewrite();
  engine::AbandonIndexBuild();
}

// Whether the data file may be purged: not when it holds whole records past
// its record count that no interrupted change left there (they are kept,
// and the new file would hold only the counted ones), nor when it lacks
// records its count promises. `interrupted` tells whether the database
// carries the mark of an interrupted change.
bool MayPurge(bool& interrupted) {
  shell::ProgramState& s = shell::state;
  engine::ChangeWasInterrupted(s.data_handle, s.status, interrupted);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  const std::string refusal = shell::DataFileStateText();
  if (refusal.empty()) return true;
  shell::ShowErrorNotice(refusal);
  return false;
}

// The one place where a complete pass takes effect, in an order that a
// crash at any moment leaves sound: the new index is written beside the
// old one, the new data file is renamed over the old one (marked as
// waiting for its index when there is one), the new index is renamed over
// the old one, and the mark is cleared. A failure before the data file's
// rename changes nothing. The mark of an earlier interrupted change stays
// when no keys could be added, since the index then still does not match.
void CompletePass(const Pass& pass, bool interrupted) {
  const bool keep_mark = interrupted && pass.key.compiled.empty();
  const bool unfinished = pass.key.building || keep_mark;
  std::int16_t status = 0;
  if (pass.key.building) engine::WriteBuiltIndex(status);
  if (status == 0) engine::FinishDataRewrite(status, unfinished ? 1 : 0);
  if (status == 0 && pass.key.building) engine::PutBuiltIndexInPlace(status);
  if (status == 0 && unfinished && !keep_mark) engine::CompleteDataRewrite(status);
  if (status == 0 && keep_mark) engine::AbandonDataRewrite();  // closes the file, marked
  if (status == 0) return;
  shell::ShowError(status);
  AbandonPass();
}

void RunPurge() {
  shell::ProgramState& s = shell::state;
  ShowProgressScreen("PURGING RECORDS");
  Pass pass;
  bool interrupted = false;
  if (!OpenJobData() || !MayPurge(interrupted) || !CompileFilter(pass) || !OpenIndexForRebuilding(pass.key)) return;
  engine::StartDataRewrite(s.status, s.data_handle, s.data_name);
  if (s.status != 0) {
    shell::ShowError(s.status);
    AbandonPass();
    return;
  }
  pass.progress = StartProgress(s.record_count);
  const bool complete = PassOverRecords(pass);
  DrawRecordLines(pass.progress);
  // Only a complete pass changes the files.
  if (complete) {
    CompletePass(pass, interrupted);
  } else {
    AbandonPass();
  }
}

}  // namespace

void Purge() {
  RunPurge();
  EndJob();
}

}  // namespace maintenance
