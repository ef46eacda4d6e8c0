// What an interrupted Re-Index, Purge or create --index leaves beside the
// database: the new data file or index under its temporary name ("$"
// added) and the sorted runs of an index build ("#" added). The old files
// are whole whenever such a job is interrupted (the new ones replace them
// in one rename each), so the leftovers are removed at the next open, once
// the data file is seen to be whole.
#pragma once

#include <string>

namespace shell {

// At every open, with the data file open and before anything is said
// about it: when the data file holds every record its header counts,
// removes the leftovers of the data file and the index. True when there
// were any. Nothing is removed beside a data file that is not whole.
bool RemoveLeftovers();

// After the open's notices about the database: when a message waits on
// row 25 (the index notice), the line that an interrupted job was cleaned
// up (`removed`) follows it for up to 2 seconds; otherwise the main screen
// is to say it (HintLeftoversRemoved). Beside a data file that is not
// whole, the line naming the leftover that holds its records, if one does.
void TellAboutLeftovers(bool removed);

// On the main screen, just after its prompt is drawn, when the open left the
// line that an interrupted job was cleaned up to be said and no message
// waits on row 25: that line, until the next key (a hint).
void HintLeftoversRemoved();

// For a data file that cannot be opened: the line that names the finished
// new data file an interrupted Purge left beside it, or empty.
std::string RecordsHeldAside();

}  // namespace shell
