// Learning and applying what the open database may be changed by.
#include "shell/access.h"

#include <algorithm>

#include "engine/fields.h"
#include "engine/replace_file.h"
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

// Where the file `name` (default extension `extension`) leads, links
// followed; empty when that cannot be told.
std::string TargetOf(const std::string& name, const std::string& extension) {
  std::string path, target;
  if (name.empty() || engine::NormaliseFileName(name, extension.c_str(), path) != 0) return {};
  engine::ReplacementTarget(path, target);
  return target;
}

// Why the index must not be replaced although it could be: its name leads
// to the data file or to the memo file. Empty when it does not.
std::string SameFileRefusal() {
  const std::string index = TargetOf(state.index_name, ".NDX");
  if (index.empty()) return {};
  std::string memo = ".DBT";
  engine::MemoExtensionOf(state.data_handle, memo);
  // The command line leaves a blank before an index name it was given.
  const std::size_t first = std::min(state.index_name.find_first_not_of(' '), state.index_name.size());
  const std::string shown = ShownFileName(state.index_name.substr(first), ".NDX");
  if (index == TargetOf(state.data_name, ".DBF")) return "Cannot replace " + shown + ": it is the data file";
  if (index == TargetOf(DataFileCompanion(memo), memo)) return "Cannot replace " + shown + ": it is the memo file";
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
  state.reindex_refusal = state.field_count == 0 ? state.change_refusal : SameFileRefusal();
  if (state.reindex_refusal.empty()) state.reindex_refusal = ReplaceRefusal(state.index_name, ".NDX");
  state.purge_refusal = state.change_refusal;
  if (state.purge_refusal.empty()) state.purge_refusal = ReplaceRefusal(state.data_name, ".DBF");
  if (state.purge_refusal.empty()) state.purge_refusal = state.reindex_refusal;
  if (!state.change_refusal.empty()) ShowNotice(state.change_refusal);
}

bool RefuseChange() { return Refuse(state.change_refusal); }

bool RefuseReIndex() { return Refuse(state.reindex_refusal); }

bool RefusePurge() { return Refuse(state.purge_refusal); }

}  // namespace shell
