// The bracket around every command that writes the open database: the
// change begun before its first write and committed after its last, so
// that a confirmed change is on the disk when the command returns and an
// interrupted one is noticed at the next start (engine/commit.h). The
// engine calls store their status in shell::state.status.
#pragma once

#include <string>

namespace shell {

// Before the first write of a changing command. False when the database is
// not to be changed or the change mark could not be written: row 25 says
// why, and the command writes nothing.
bool BeginChange();

// After the last write of a changing command: data file and index on the
// disk, and SettleChanges planned for the moment the keyboard is idle.
// False (the error line shows the status) when that failed.
bool CommitChange();

// Takes off the change mark that the commits leave set for the next
// change (engine/commit.h), when no change is under way. Run when the
// keyboard is idle a moment after a commit, and before the DOS shell, so
// that other programs see the files unmarked.
void SettleChanges();

// CommitChange without the error line: the status is left in
// shell::state.status for the caller to show.
bool TryCommitChange();

// A command that could not finish its change: the files may disagree until
// the index is rebuilt, which the next start will say.
void AbandonChange();

// The notice for a data file that holds whole records past its record
// count, or fewer records than its count, which the program shows but
// never changes; empty when the file holds just its records (or a change
// was interrupted, which explains records past the count).
std::string DataFileStateText();

// At every open: the index notice when a change was interrupted, then the
// notice above, each for up to 2 seconds. `index_notice_shown` tells that
// the open already showed the index notice.
void ReportDatabaseState(bool index_notice_shown);

}  // namespace shell
