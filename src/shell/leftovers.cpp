// Finding and removing what interrupted jobs left; see leftovers.h.
#include "shell/leftovers.h"

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "engine/commit.h"
#include "engine/data_rewrite.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/replace_file.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

constexpr int kNoticeWait = 2;  // seconds
constexpr const char* kCleanedUp = "Removed the temporary files of an interrupted Re-Index or Purge";

// The leftovers beside the file `name` (default extension `extension`)
// leads to; none when that cannot be told.
std::vector<std::string> LeftoversOf(const std::string& name, const char* extension) {
  std::vector<std::string> found;
  std::string path;
  if (name.empty() || engine::NormaliseFileName(name, extension, path) != 0 ||
      engine::FindLeftovers(path, found) != 0) {
    found.clear();
  }
  return found;
}

// The records the open data file's header counts that the file lacks; -1
// when that cannot be told.
double DataFileMissing() {
  double missing = 0;
  std::int16_t status = 0;
  engine::RecordsMissing(state.data_handle, status, missing);
  return status == 0 ? missing : -1;
}

// The part of a path after its last folder.
std::string LastPart(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

std::string RecordsHeldAside() {
  for (const std::string& leftover : LeftoversOf(state.data_name, ".DBF")) {
    bool finished = false;
    if (leftover.back() == '$' && engine::IsFinishedRewrite(leftover, finished) == 0 && finished) {
      return "The records are in " + LastPart(leftover) + ", left by an interrupted Purge";
    }
  }
  return {};
}

bool RemoveLeftovers() {
  if (DataFileMissing() != 0) return false;
  std::vector<std::string> leftovers = LeftoversOf(state.data_name, ".DBF");
  for (const std::string& name : LeftoversOf(state.index_name, ".NDX")) leftovers.push_back(name);
  bool removed = false;
  for (const std::string& name : leftovers) {
    if (engine::Files().Remove(name) != 0) continue;
    engine::Files().SyncFolder(name);
    removed = true;
  }
  return removed;
}

void TellAboutLeftovers(bool removed) {
  state.cleanup_hint_due = removed && !state.message_pending;
  const std::string line = removed ? (state.cleanup_hint_due ? "" : kCleanedUp)
                                   : (DataFileMissing() > 0 ? RecordsHeldAside() : "");
  if (line.empty()) return;
  ShowNotice(line);
  console::Pause(kNoticeWait);
}

void HintLeftoversRemoved() {
  if (!state.cleanup_hint_due) return;
  state.cleanup_hint_due = false;
  if (!state.message_pending) ShowHint(kCleanedUp);
}

}  // namespace shell
