// The steps Re-Index and Purge share around their work: opening the data
// file for the job and finishing the job before the database is opened
// again.
#pragma once

namespace maintenance {

// Opens the data file named in shell::state in mode 4 (read through the
// cache: the jobs only read it, and write what they make to new files) and
// reads its record count, field count (capped at
// 128), record length and date into shell::state. False after a failure,
// which the error line shows.
bool OpenJobData();

// Closes the data file and the index (a failure shows the error line) and,
// when row 25 holds a message the user has not seen yet, waits for a key:
// the open procedure that follows redraws the whole screen, and a message
// about the job must not vanish with it.
void EndJob();

}  // namespace maintenance
