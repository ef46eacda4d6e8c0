// Re-Index File: the index file is made anew on the key field picked in
// the field pick list (or on the first field when none was picked in this
// run), keeping the old index's unique-keys setting, and filled with one
// key per record. The old file is read and closed before anything is
// written and is replaced only once the new key has been checked, so a
// failure before that leaves it as it was. Esc during the build leaves a
// partial index.
#pragma once

namespace maintenance {

// The command's work on the closed database (the shell's re-index hook):
// the progress screen "INDEXING FILE", the build, and the files closed
// again. The shell then opens the database anew.
void ReIndex();

}  // namespace maintenance
