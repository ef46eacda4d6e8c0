// Learning and applying what the open database may be changed by.
#include "shell/access.h"

#include "engine/write_access.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

std::string ReadOnlyLine(const std::string& file, const std::string& why) { return "Read-only: " + file + ": " + why; }

// Why a file named `name` could not be replaced by a new one; empty when
// it could.
std::string ReplaceRefusal(const std::string& name, const char* extension) {
  bool file = true;
  bool folder = true;
  if (engine::FileWriteAccess(name, extension, file, folder) != 0) return {};
  const std::string shown = ShownFileName(name, extension);
  if (!folder) return "Cannot replace " + shown + ": its folder cannot be written";
  if (!file) return "Cannot replace " + shown + ": the file cannot be written";
  return {};
}

bool Refuse(const std::string& line) {
  if (line.empty()) return false;
  ShowErrorNotice(line);
  return true;
}

}  // namespace

void LearnAccess() {
  std::string why;
  state.change_refusal.clear();
  if (state.field_count == 0) {
    why = "it has no fields";
  } else if (engine::DataReadOnly(state.data_handle, why) != 0) {
    why.clear();
  }
  // A folder that cannot be written holds no new memo file, no settings
  // and no replaced file: the database is only read there.
  bool file = true;
  bool folder = true;
  if (why.empty() && engine::FileWriteAccess(state.data_name, ".DBF", file, folder) == 0 && !folder) {
    why = "its folder cannot be written";
  }
  if (!why.empty()) state.change_refusal = ReadOnlyLine(ShownFileName(state.data_name, ".DBF"), why);
  bool writable = true;
  if (state.change_refusal.empty() && state.index_handle != 0 &&
      engine::IndexWritable(state.index_handle, writable) == 0 && !writable) {
    state.change_refusal = ReadOnlyLine(ShownFileName(state.index_name, ".NDX"), "the file cannot be written");
  }
  state.reindex_refusal = state.field_count == 0 ? state.change_refusal : ReplaceRefusal(state.index_name, ".NDX");
  state.purge_refusal = state.change_refusal;
  if (state.purge_refusal.empty()) state.purge_refusal = ReplaceRefusal(state.data_name, ".DBF");
  if (state.purge_refusal.empty()) state.purge_refusal = state.reindex_refusal;
  if (!state.change_refusal.empty()) ShowNotice(state.change_refusal);
}

bool RefuseChange() { return Refuse(state.change_refusal); }

bool RefuseReIndex() { return Refuse(state.reindex_refusal); }

bool RefusePurge() { return Refuse(state.purge_refusal); }

}  // namespace shell
