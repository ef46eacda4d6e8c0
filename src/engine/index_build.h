// Building a whole index at once: the keys of every record are collected,
// sorted and written as a tree bottom up, each node full, in large writes.
// This is how an index is made anew (Re-Index, Purge, creating a database
// with an index); AddKey remains the way one key joins an open index.
//
// The keys are taken in the order given (record-number order, as the
// records are read); equal keys stay in that order. In a unique index a key
// met again is refused at once (124), so that the caller knows which
// record stays out of the index. The new index is written under a temporary
// name beside the old one and renamed over it only when it is complete and
// on the disk: until then, and after any failure, the old file is as it
// was.
//
// Memory outside the pool stays within a budget (64 MB): beyond it the
// keys collected so far go, sorted, to a scratch file beside the index, and
// these runs are merged when the tree is written. A unique index keeps, for
// telling a key met again, a byte for each key that went to the scratch
// file and one key in 64 of them. Neither the pool nor its file slots are
// used. One build runs at a time.
//
// On a machine of several cores a run is sorted in pieces, each on a
// thread, which are then merged; the order, and so the index, is the one a
// single core gives, byte for byte. When the number of keys is announced
// (ExpectBuildKeys), each piece but the last is sorted as soon as it is
// full, while the keys keep coming. The merge needs a second array of the
// run's sort entries, which the budget counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// The modes of StartIndexBuild: rebuild an existing index, make a new one
// (80 when the file exists), make one replacing any existing file.
constexpr std::int16_t kBuildAgain = 0;
constexpr std::int16_t kBuildNew = 1;
constexpr std::int16_t kBuildReplacing = 2;

// Starts a build of index file `name` (".NDX" added when there is no
// extension). Mode 2 (or 1: 80 when the file exists) makes a new index from
// the arguments, as OpenIndex creates one. Mode 0 rebuilds an existing
// index: its header is read, its description returned in the arguments as
// OpenIndex returns it, and the new tree gets the same header. Other modes:
// 117. 0, or the status of the header check, the open or the creation of
// the temporary file; nothing is left behind on failure. A build already
// under way is abandoned first.
void StartIndexBuild(std::int16_t& status, const std::string& name, std::int16_t& indextype,
                     std::int16_t& unique, std::string& keyexpr, std::int16_t& keylen, std::int16_t& keytype,
                     const std::int16_t& mode);

// Whether the existing file `path` is an index by what it holds: block 0
// passes the header checks of either layout. 0, or the status of opening
// and reading it. (A build in mode 2 replaces whatever regular file is
// there, a damaged index included: its caller decides what may go.)
std::int16_t HoldsAnIndex(const std::string& path, bool& index);

// Whether the existing file `path` holds a table by what it begins with:
// the version byte of a dBASE table, a record length, and the 0x0D that
// ends the field list where a field descriptor would begin, inside the
// header. 0, or the status of opening and reading it. A build in mode 2
// never replaces such a file (120): an index name that leads to a data
// file is a mistake, not a damaged index.
std::int16_t HoldsADataFile(const std::string& path, bool& data);

// Adds (key, recno) as AddKey would: a character key exactly the key
// length (125), a numeric key as its text, a record number that is not
// negative (113). 124 for a key already added to a unique index, which is
// then left out. 104 when no build is under way.
void AddBuildKey(std::int16_t& status, const std::string& key, const double& recno);

// Room for `count` keys more, taken at once (within the budget) so that
// the keys collected are not moved as they grow, and on several cores the
// run planned in pieces sorted as they fill; only a hint, which changes
// nothing in what is built. Nothing happens when no build is under way.
void ExpectBuildKeys(const double& count);

// Sorts what was added and writes the new index under its temporary name,
// on the disk; the old index is still in place. 104 when no build is under
// way. On failure the build is abandoned.
void WriteBuiltIndex(std::int16_t& status);

// Renames the written index over the old one and ends the build. 104 when
// no index was written. On failure the build is abandoned (the old index
// stays, unless only the folder's sync failed).
void PutBuiltIndexInPlace(std::int16_t& status);

// Both of the above: the usual end of a build.
void FinishIndexBuild(std::int16_t& status);

// Ends a build without touching the old index; its temporary files are
// removed. Nothing happens when no build is under way.
void AbandonIndexBuild();

// The memory budget of a build, in bytes (tests make it small to see the
// runs merged); 0 restores the default.
void SetIndexBuildMemoryForTests(std::size_t bytes);

// The cores a build may use (tests compare one with several); 0 restores
// the machine's count.
void SetIndexBuildCoresForTests(unsigned cores);

}  // namespace engine
