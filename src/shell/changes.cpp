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

double RecordsPast() {
  double records = 0;
  std::int16_t status = 0;
  engine::RecordsPastCount(state.data_handle, status, records);
  return status == 0 ? records : 0;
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
    ShowErrorNotice(RecordsPastCountText(RecordsPast()));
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

std::string RecordsPastCountText(double records) {
  const std::string number = std::to_string(static_cast<long long>(std::floor(records)));
  return DataFileCompanion(".DBF") + " holds " + number + (records == 1 ? " record" : " records") +
         " past its record count: changes refused";
}

void ReportDatabaseState(bool index_notice_shown) {
  bool interrupted = false;
  std::int16_t status = 0;
  engine::ChangeWasInterrupted(state.data_handle, status, interrupted);
  if (status != 0) return;
  if (interrupted) {
    if (index_notice_shown) return;
    ShowNotice(kIndexCorruptNotice);
    console::Pause(kNoticeWait);
    return;
  }
  const double past = RecordsPast();
  if (past <= 0) return;
  ShowNotice(RecordsPastCountText(past));
  console::Pause(kNoticeWait);
}

}  // namespace shell
