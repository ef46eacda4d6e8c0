// Writing a file under a temporary name and renaming it over the old one;
// see replace_file.h.
#include "engine/replace_file.h"

#include "engine/fileio.h"
#include "engine/status.h"

namespace engine {

std::string TemporaryName(const std::string& path, char mark) { return path + mark; }

// Looks beside the link's target, as CreateReplacement does: for a target "a.dbf" it tries
// "a.dbf$", then "a.dbf#". The first failing call ends the search, so on an error `found` may
// already hold one name.
std::int16_t FindLeftovers(const std::string& path, std::vector<std::string>& found) {
  found.clear();
  FileFacts facts;
  std::int16_t code = Files().Inspect(path, facts);
  for (const char mark : {'$', '#'}) {
    if (code != kOk) break;
    const std::string name = TemporaryName(facts.target, mark);
    bool exists = false;
    code = Files().Exists(name, exists);
    if (code == kOk && exists) found.push_back(name);
  }
  return code;
}

std::int16_t ReplacementTarget(const std::string& path, std::string& target) {
  FileFacts facts;
  const std::int16_t code = Files().Inspect(path, facts);
  // Filled in before the status is tested, so the caller gets whatever Inspect put there even on
  // failure.
  target = facts.target;
  if (code != kOk) return code;
  if (facts.kind == FileFacts::Kind::kOther) return kBadFileType;
  if (facts.kind == FileFacts::Kind::kRegular && !facts.writable) return kAccessDenied;
  return kOk;
}

std::int16_t CreateReplacement(const std::string& path, ReplacementFile& file) {
  file = ReplacementFile{};
  std::string target;
  std::int16_t code = ReplacementTarget(path, target);
  if (code != kOk) return code;
  // Both names are recorded before the creation, so DiscardReplacement knows what to remove if a
  // later step fails.
  file.path = target;
  file.temp = TemporaryName(target);
  code = Files().Create(file.temp, false, file.fd);
  // Whoever could use the old file can use the new one (a new file keeps
  // the permissions it was created with).
  if (code == kOk) Files().CopyPermissions(target, file.fd);
  return code;
}

std::int16_t PutReplacementInPlace(ReplacementFile& file, bool keepOpen) {
  std::int16_t code = kOk;
  if (!keepOpen) {
    code = Files().Close(file.fd);
    // Cleared only after a successful close; a failed close also skips the rename, leaving the old
    // file in place.
    if (code == kOk) file.fd = -1;
  }
  if (code == kOk) code = Files().Rename(file.temp, file.path);
  if (code != kOk) return code;
  // The temporary name is gone once renamed; with it empty, a later DiscardReplacement removes
  // nothing, even when SyncFolder fails.
  file.temp.clear();
  return Files().SyncFolder(file.path);
}

void DiscardReplacement(ReplacementFile& file) {
  if (file.fd >= 0) Files().Close(file.fd);
  if (!file.temp.empty()) Files().Remove(file.temp);
  file = ReplacementFile{};
}

std::int16_t CloseReplacement(ReplacementFile& file) {
  if (file.fd < 0) return kOk;
  std::int16_t code = Files().Sync(file.fd);
  const std::int16_t closed = Files().Close(file.fd);
  file = ReplacementFile{};
  // The file is closed even when the sync failed, and the sync's error takes precedence over the
  // close's.
  return code != kOk ? code : closed;
}

}  // namespace engine
