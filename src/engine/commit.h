// Committing a changing command: bringing every change it made to the open
// database onto the disk, in an order that leaves the files readable at
// every instant, and the change mark that tells the next open when a change
// did not get there whole. Kept outside the twenty operations, which keep
// their own behaviour (headers written at close, blocks waiting in the
// cache) for every other caller.
//
// The change mark is byte 14 of a dBASE III data file's header, the
// "incomplete transaction" byte of later versions, which other programs
// ignore. BeginChange puts it on the disk before the first changed block
// of a command can reach the file (blocks leave the cache when it needs
// room, in the middle of a command too). CommitChange leaves it set once
// all the command's changes are on the disk, so that the changes that
// follow each other cost no write and sync of the mark each; the program
// takes it off with ClearChangeMark when it is idle for a moment, and the
// close takes it off too. A crash while it is set after a commit gives only
// a needless Re-Index notice at the next open. A file opened with the mark set
// was left in the middle of a change: its index may not match its records
// until it is rebuilt, so the mark stays, through later commits and closes,
// until ClearInterruptedChange says that the index has been rebuilt.
// dBASE II headers have no room for the mark; their changes are committed
// all the same.
//
// Memo texts a command appends (memo_write.h) are on the memo file before
// the record that names them is written; the commit syncs them first.
#pragma once

#include <cstdint>

namespace engine {

// Before the first write of a changing command on the database whose data
// file is `data`: sets the change mark and has it on the disk (written and
// synced). Once per command: a second call before the commit does nothing
// and touches nothing. 105 when the file holds whole records past its
// record count and was not left in the middle of a change: such a file is
// not to be changed, since an append would overwrite the first of those
// records and a close would cut them all off; 105 too when it holds fewer
// records than its count (RecordsMissing). A command that changes
// nothing never calls this, and so never touches the disk.
void BeginChange(const std::int16_t& data, std::int16_t& status);

// At the end of a changing command: syncs the memo files written in the
// change; writes the data file's changed records,
// then its header (record count, date) and the end byte after the last
// record; the index's changed nodes, then its header (root, next free
// block); then syncs both files at the same time. The change mark stays
// set (see above). Either handle may be 0. The data file is committed only
// after BeginChange, the index whenever it has something to write. On a
// failure `status` receives the first error, the blocks that were not
// written stay cached to be tried again by the next commit or the close,
// and the change stays begun.
void CommitChange(const std::int16_t& data, const std::int16_t& index, std::int16_t& status);

// When no change is under way (every one begun was committed) and none was
// interrupted or abandoned: takes off the mark the commits left set,
// written but not synced (a crash that loses the write only gives a
// needless notice). Does nothing otherwise, and when the mark is not set.
// CloseData does the same.
void ClearChangeMark(const std::int16_t& data, std::int16_t& status);

// A command that could not finish its change (a record written without its
// key, a key half replaced, a take-back that failed): the files may
// disagree until the index is rebuilt, so the change mark stays set
// through later commits and the close, as after an interrupted change,
// until ClearInterruptedChange. Called after the change's commit, it still
// keeps the mark while the commit's mark is on the disk.
void AbandonChange(const std::int16_t& data);

// Takes back, in the middle of a change, the records appended past record
// `count` (an Add whose save failed, left with Esc), without writing them:
// they may be what a full disk refused. The commit that follows writes the
// header and cuts the file after record `count`. 0, 104, 113 for a count
// that is not a whole number, or the error of reading the file's size.
void TakeBackAppends(const std::int16_t& data, const double& count, std::int16_t& status);

// Whether the database is marked as left in the middle of a change: the
// change mark was set when the data file was opened, or a change of this
// run was abandoned.
void ChangeWasInterrupted(const std::int16_t& data, std::int16_t& status, bool& interrupted);

// After the index has been rebuilt from the records: the data file gets its
// end byte after the last record and its change mark cleared, both synced.
// Whole records past the count that an interrupted append left behind are
// no records of the file: the end byte ends the file before them.
void ClearInterruptedChange(const std::int16_t& data, std::int16_t& status);

// Whole records the data file held past its header's record count when it
// was opened (an end byte right after the last counted record aside).
void RecordsPastCount(const std::int16_t& data, std::int16_t& status, double& records);

// The records the data file's header counts that the file did not wholly
// hold when it was opened (a file cut short). Such a file is not to be
// changed either: BeginChange refuses it with 105. A file left in the
// middle of a change is not counted here: what it lacks is an append that
// was never confirmed, and its record count is taken as the records it
// holds (ClearInterruptedChange writes that count into the header).
void RecordsMissing(const std::int16_t& data, std::int16_t& status, double& records);

}  // namespace engine
