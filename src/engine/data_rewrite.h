// Writing a data file anew beside the old one: the records to keep are
// appended to a new file with the old file's header, which is renamed over
// the old file once it is complete and on the disk. Until then the old
// file is as it was; after the rename it is the new one. A crash in
// between leaves one or the other whole, never a record lost or doubled.
// Kept outside the twenty operations; the old file stays open (and
// unchanged) in the engine throughout. One rewrite runs at a time.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Starts a new copy of the open data file `handle`, whose name is `name`
// (".DBF" added when there is no extension), with no records yet. 0, 104,
// or the status of creating the temporary file.
void StartDataRewrite(std::int16_t& status, const std::int16_t& handle, const std::string& name);

// Appends one record (exactly the record length, 114 otherwise; 113 past
// the layout's highest record count). 104 when no rewrite is under way.
void AddRewriteRecord(std::int16_t& status, const std::string& record);

// Writes the header with the records' count and today's date and the end
// byte, puts the file on the disk and renames it over the old one. With
// `unfinished` non-zero the new header carries the interrupted-change mark
// (byte 14 of a dBASE III header: a change that goes with this one, such as
// the index of the new records, is still to come) and the file stays open
// for CompleteDataRewrite; otherwise the rewrite ends here. On failure the
// old file is still in place and the rewrite is abandoned.
void FinishDataRewrite(std::int16_t& status, const std::int16_t& unfinished);

// Clears the interrupted-change mark of a file put in place unfinished,
// puts that on the disk and ends the rewrite.
void CompleteDataRewrite(std::int16_t& status);

// Ends a rewrite without touching the old file; the new one is removed (if
// it was not put in place yet).
void AbandonDataRewrite();

// Whether the file `path` (a name in the file system's own terms) is a
// finished rewrite: its header written, which happens only once every
// record is in it, and every record its header counts there. A rewrite
// interrupted before that holds zero bytes where its header goes.
std::int16_t IsFinishedRewrite(const std::string& path, bool& finished);

}  // namespace engine
