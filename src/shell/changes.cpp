// Beginning and committing changes, and what the open says about them.
#include "shell/changes.h"

#include <cmath>

#include "console/console.h"
#include "engine/commit.h"
#include "engine/status.h"
#include "shell/access.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

constexpr int kNoticeWait = 2;  // seconds

// The records the open data file holds past its count, or (`missing`)
// lacks of it.
double RecordsAwry(bool missing) {
  double records = 0;
  std::int16_t status = 0;
  (missing ? engine::RecordsMissing : engine::RecordsPastCount)(state.data_handle, status, records);
  return status == 0 ? records : 0;
}

std::string Records(double records) {
  return std::to_string(static_cast<long long>(std::floor(records))) + (records == 1 ? " record" : " records");
}

}  // namespace

bool BeginChange() {
  if (RefuseChange()) {
    state.status = engine::kAccessDenied;
    return false;
  }
  engine::BeginChange(state.data_handle, state.status);
  if (state.status == 0) return true;
  if (state.status == engine::kBadFileState) {
    ShowErrorNotice(DataFileStateText());
  } else {
    ShowError(state.status);
  }
  return false;
}

bool CommitChange() {
  if (TryCommitChange()) return true;
  ShowError(state.status);
  return false;
}

bool TryCommitChange() {
  engine::CommitChange(state.data_handle, state.index_handle, state.status);
  if (state.status != 0) return false;
  console::WhenIdle(&SettleChanges);
  return true;
}

void SettleChanges() {
  // A mark that cannot be taken off now stays for the close to try again;
  // all it costs is a needless notice after a crash.
  std::int16_t status = 0;
  engine::ClearChangeMark(state.data_handle, status);
}

void AbandonChange() { engine::AbandonChange(state.data_handle); }

std::string DataFileStateText() {
  const std::string name = DataFileCompanion(".DBF");
  const double missing = RecordsAwry(true);
  if (missing > 0) {
    return name + " is cut short: " + std::to_string(static_cast<long long>(missing)) +
           " of its records missing, changes refused";
  }
  bool interrupted = false;
  std::int16_t status = 0;
  engine::ChangeWasInterrupted(state.data_handle, status, interrupted);
  const double past = status == 0 && !interrupted ? RecordsAwry(false) : 0;
  if (past <= 0) return {};
  return name + " holds " + Records(past) + " past its record count: changes refused";
}

void ReportDatabaseState(bool index_notice_shown) {
  bool interrupted = false;
  std::int16_t status = 0;
  engine::ChangeWasInterrupted(state.data_handle, status, interrupted);
  if (status != 0) return;
  if (interrupted && !index_notice_shown) {
    ShowNotice(kIndexCorruptNotice);
    console::Pause(kNoticeWait);
  }
  const std::string text = DataFileStateText();
  if (text.empty()) return;
  ShowNotice(text);
  console::Pause(kNoticeWait);
}

}  // namespace shell
