// What an interrupted Re-Index, Purge or create --index leaves beside the
// database: the new data file or index under its temporary name ("$"
// added) and the sorted runs of an index build ("#" added). The old files
// are whole whenever such a job is interrupted (the new ones replace them
// in one rename each), so the leftovers are removed at the next open, once
// the data file is seen to be whole.
#pragma once

#include <string>

namespace shell {

// At every open, with the data file open: when the data file holds every
// record its header counts, removes the leftovers of the data file and the
// index, and returns true when there were any. When a message waits on
// row 25 already (the index notice), the line saying so follows it there
// for up to 2 seconds; otherwise SayInterruptedJobCleanedUp shows it once
// the main screen is drawn. When the data file is not whole it changes
// nothing, and row 25 names the leftover that holds the records, if one
// does.
bool CleanUpInterruptedJob();

// The line that an interrupted job was cleaned up, on row 25 until the
// next key (a hint), unless a message the user has not yet seen is there.
void SayInterruptedJobCleanedUp();

// For a data file that cannot be opened: the line that names the finished
// new data file an interrupted Purge left beside it, or empty.
std::string RecordsHeldAside();

}  // namespace shell
