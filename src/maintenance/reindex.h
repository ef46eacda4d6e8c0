// Re-Index File: the index file is made anew on the key field picked in
// the field pick list (or on the first field when none was picked in this
// run), keeping the old index's unique-keys setting, and filled with one
// key per record. The new index is built beside the old one, which is
// replaced in one step when the build ends: after the last record, or
// after Esc with the records read so far (a partial index). A failure
// before that, or a crash at any moment, leaves the old index as it was.
#pragma once

namespace maintenance {

// The command's work on the closed database (the shell's re-index hook):
// the progress screen "INDEXING FILE", the build, and the files closed
// again. The shell then opens the database anew.
void ReIndex();

}  // namespace maintenance
