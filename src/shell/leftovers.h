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
// index and says so on row 25 for up to 2 seconds. When it does not, it
// changes nothing, and row 25 names the leftover that holds the records,
// if one does.
void CleanUpInterruptedJob();

// For a data file that cannot be opened: the line that names the finished
// new data file an interrupted Purge left beside it, or empty.
std::string RecordsHeldAside();

}  // namespace shell
