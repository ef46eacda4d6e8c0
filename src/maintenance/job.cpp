// Opening the data file for a maintenance job and finishing the job.
#include "maintenance/job.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace maintenance {
namespace {

// Opens the data file and loads its figures into the shared shell state, then closes it when the
// job ends; Purge calls EndJob even after a failed open.
constexpr std::int16_t kOpenCaching = 4;
constexpr std::int16_t kFieldLimit = 128;

}  // namespace

bool OpenJobData() {
  shell::ProgramState& s = shell::state;
  std::int16_t type = 0;
  engine::OpenData(s.data_handle, s.status, s.data_name, type, kOpenCaching);
  if (s.status == 0) {
    std::int16_t memo = 0;
    // Skipped after a failed open, so the status tested below belongs to the first step that
    // failed.
    engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                        s.last_update);
  }
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  s.field_count = std::min(s.field_count, kFieldLimit);
  return true;
}

void EndJob() {
  shell::CloseDatabase();
  // Tested after the close, so a message raised by closing can be waited for too.
  if (shell::state.message_pending) shell::GetKey();
}

}  // namespace maintenance
