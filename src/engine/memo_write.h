// Writing memo texts into a dBASE III memo file (.DBT). A new text is
// appended, as dBASE III does it, and never written over an old one:
//
//   1. the text and its end bytes 0x1A 0x1A go into new blocks from the
//      file's next free block on (the larger of what block 0 says and what
//      the file's size holds, so that nothing already in the file is ever
//      written over), the last block filled up with zeros;
//   2. block 0's first four bytes name the block after them as the next
//      free one;
//   3. the caller then puts the returned block number into the record.
//
// Each step is written before the next one starts, so a program killed at
// any moment leaves the record pointing at the old text or at the whole new
// one; blocks written without a record to point at them are left unused, as
// old texts are. The writes go straight to the file (the cache's copies are
// kept in step); the commit of the change (commit.h) syncs the memo files
// written since the last commit before the data file.
//
// Later memo layouts (dBASE IV .DBT, FoxPro .FPT) are only read: their
// block sizes and text headers differ, and they are never written here.
//
// Owns the list of memo files written and not yet synced.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Whether open memo file `memo` is a dBASE III memo file, the only layout
// that WriteMemo writes: block 0 whole, without the block length that
// dBASE IV keeps at bytes 20-21 or FoxPro at bytes 6-7. 0, 104 for a handle
// that is no memo file, or the error of reading block 0 (`writable` false).
void MemoWritable(const std::int16_t& memo, std::int16_t& status, bool& writable);

// Appends `text` (which must hold no 0x1A) to memo file `memo` as a new
// memo; `block` receives its first block's number as a memo field holds it
// (right-aligned in 10 characters). 0; 104; 105 when the file is not a
// dBASE III memo file (see MemoWritable); 118 for a text holding 0x1A; 113
// when the file would grow past the block numbers of 32 bits; or the
// operating system's error of the reads and writes (`block` unchanged, the
// file's old texts as they were).
void WriteMemo(const std::int16_t& memo, std::int16_t& status, const std::string& text, std::string& block);

// For the commit: syncs every memo file that WriteMemo wrote since the last
// call. 0, or the first failure (those not synced stay listed).
std::int16_t SyncWrittenMemos();

}  // namespace engine
