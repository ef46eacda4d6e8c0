// Purge Records: the records marked for deletion are removed for good. The
// kept records are written, in record-number order, to a new data file
// beside the old one, and the index is rebuilt on its own key expression
// with each kept record at its new number. Only a complete pass changes
// anything: the new files are then renamed over the old ones. A failure
// during the pass, or a crash before the renames, leaves the data file and
// the index as they were; a crash between the two renames leaves the new
// data file marked as changed in the middle (the next start asks for
// Re-Index). Memo fields keep their block numbers, so the memo file is
// not touched.
#pragma once

namespace maintenance {

// The command's work on the closed database (the shell's purge hook): the
// progress screen "PURGING RECORDS" listing the records removed, and the
// files closed again. The shell then opens the database anew.
void Purge();

}  // namespace maintenance
