// What the open database may be changed by, learnt at every open: a data
// file that cannot be written or must not be changed (engine/write_access.h),
// an index that cannot be written, and files or folders Re-Index and Purge
// could not replace their files in. The program is then read-only: browse,
// select, display, print, letters, labels and columns work; every change
// is refused at once with one line naming the file and the reason, before
// anything is written.
#pragma once

#include <string>

namespace shell {

// At the end of every open: works out the refusals below and, when the
// database is read-only, shows its line on row 25 until the next key.
void LearnAccess();

// Before a command that changes records (Add, Modify, F8, Delete Record):
// true, with the line on row 25 and a beep, when the database is read-only.
bool RefuseChange();

// Before Re-Index: true, with its line, when the index could not be
// replaced (the index or its folder cannot be written). Re-Index changes
// nothing in the data file, so it runs on a read-only data file.
bool RefuseReIndex();

// Before Purge: true, with its line, when the database is read-only or a
// file it replaces (data file, index) or their folder cannot be written.
bool RefusePurge();

}  // namespace shell
