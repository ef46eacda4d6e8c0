// Purge Records: the records marked for deletion are removed for good. The
// data file is compacted in place: each kept record moves down to the
// next free position in record-number order, and only after a complete
// pass is the file cut after the last kept record. The index is emptied at
// the start and refilled on its own key expression with each kept record
// at its new number.
//
// A failure during the pass ends it without cutting the file: every kept
// record is then still in the file (those moved so far twice, at their new
// and their old position), nothing is lost, and Re-Index rebuilds the
// index.
#pragma once

namespace maintenance {

// The command's work on the closed database (the shell's purge hook): the
// progress screen "PURGING RECORDS" listing the records removed, and the
// files closed again. The shell then opens the database anew.
void Purge();

}  // namespace maintenance
