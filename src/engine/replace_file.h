// A file that replaces another one whole: it is written under a temporary
// name beside the file it replaces and, once complete and on the disk,
// renamed over it in one step. A crash at any moment leaves either the old
// file or the new one under the real name; what it leaves under the
// temporary name is emptied by the next replacement of the same file.
//
// A name that is a symbolic link stays one: the file replaced is the one
// the link leads to, and the new file is written beside that one. Only a
// regular file this user may write is replaced; the new file keeps its
// mode and, where the system allows, its owner and group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct ReplacementFile {
  std::string path;  // the file replaced (where the links of the name lead)
  std::string temp;  // where the new file is written until it is complete
  int fd = -1;       // the new file, open for writing; -1 when none
};

// The temporary name of a new `path`, and of a second scratch file beside
// it: the name with "$" (or "#") added, which no DOS name can be and no
// file list shows.
std::string TemporaryName(const std::string& path, char mark = '$');

// The temporary files that an interrupted replacement of `path` may have
// left beside the file it replaces (its "$" file, and the "#" scratch file
// of an index build): those that exist, in `found`. 0 or the status of
// looking.
std::int16_t FindLeftovers(const std::string& path, std::vector<std::string>& found);

// The file a new `path` replaces (`path`, or where its links lead) in
// `target`: 0 when nothing has that name yet or it is a regular file this
// user may write; 103 when it is something else (a folder, a device, a
// pipe, a link that leads nowhere); 5 when the user may not write it.
std::int16_t ReplacementTarget(const std::string& path, std::string& target);

// Creates (or empties) the temporary file for a new `path` beside the file
// it replaces, with that file's permissions when there is one. Fails as
// ReplacementTarget does, or with the status of the creation.
std::int16_t CreateReplacement(const std::string& path, ReplacementFile& file);

// Puts the complete new file, its bytes already on the disk (Sync), in
// place: the rename over the old file, and the folder's entry on the disk. With `keepOpen`
// the file stays open (under its real name) for a last change; otherwise
// it is closed. On failure the old file is still in place, or (when only
// the folder's sync failed) the new one.
std::int16_t PutReplacementInPlace(ReplacementFile& file, bool keepOpen);

// Closes the new file and removes it (under its temporary name): the old
// file stays as it was.
void DiscardReplacement(ReplacementFile& file);

// Closes a replacement kept open after it was put in place, syncing it
// first. 0 or the first error.
std::int16_t CloseReplacement(ReplacementFile& file);

}  // namespace engine
