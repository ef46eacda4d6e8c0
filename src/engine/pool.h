// The engine's memory pool: the file slots that handles name, reserved
// buffer runs (data-file headers, index paths) and the shared cache of
// 512-byte file blocks with its clock sweep. Sized once, on the first
// engine call, from DBPOOL / DBHEAP / DBFILES.
//
// Per-kind state of an open file (data header, index position, memo next
// block) is kept by the unit that owns that kind, in its own table indexed
// by slot number; the slot here holds what every kind shares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::pool {

constexpr std::size_t kBlockSize = 512;
constexpr int kMaxSlots = 250;  // DBFILES 255 less the five standard handles

enum class Kind : std::uint8_t { kFree = 0, kData, kIndex, kMemo };

struct Slot {
  int fd = -1;          // file id from the FileSystem; -1 when free
  Kind kind = Kind::kFree;
  bool caching = false;  // mode bit 4: changed blocks wait in the cache
  bool changed = false;  // the file was changed since it was opened
  // Cached blocks are written back only up to here: a data file ends after
  // its last record, and the rest of its last block must not reach the disk.
  std::uint64_t writeEnd = UINT64_MAX;
};

// Creates the pool on first use. 0, or 127 when it cannot be created.
std::int16_t EnsurePool();

// Number of slots (DBFILES - 5, 15 by default) and of 512-byte buffers.
int SlotCount();
int BufferCount();

// Takes a free slot for a file of `kind`; `slot` receives its 1-based
// number. 0, or 4 when none is free.
std::int16_t TakeSlot(Kind kind, std::int16_t& slot);
// Clears a slot. Its cached blocks should have been flushed; any still
// cached are dropped, so that the slot's next file never sees them.
void ReleaseSlot(std::int16_t slot);

// Creates the pool if needed (127 when it cannot be), then 0 when `handle`
// names an open slot (fd set) of `kind`, else 104.
std::int16_t CheckHandle(std::int16_t handle, Kind kind);
// The slot of a checked handle.
Slot& SlotAt(std::int16_t handle);

// Reserves `count` consecutive buffers for a header or path (not used by
// the cache until released); `first` receives the first buffer's bytes.
// 0, 100 (more than 256 or than the pool), 101 (no room).
std::int16_t ReserveRun(int count, std::uint8_t*& first);
// Releases a run given by its first buffer. 0, or 101 when `first` is not
// the start of a reserved run.
std::int16_t ReleaseRun(std::uint8_t* first);

// Gives the cached bytes of file block `block` of `slot` (read from the
// file if needed; past the end of the file the bytes are zero). The
// pointer stays valid until the next call into the cache. A reader moving
// forward block by block gets the following blocks read ahead in the same
// file read. 0, 100/101, 104 (slot not open), 113 (block 0xFFFFFFFF), or
// the operating system's error (nothing is cached then).
std::int16_t ReadBlock(std::int16_t slot, std::uint32_t block, std::uint8_t*& data);

// The quick lookup of a walk that stays in one block: the cached bytes of
// block `block` of `slot` when it is the block the slot used last (marked
// used again, as ReadBlock would), otherwise nullptr, and the caller goes
// on with ReadBlock. The pointer stays valid until the next call into the
// cache.
std::uint8_t* RecentBlock(std::int16_t slot, std::uint32_t block);

// Gives a buffer for block `block` of `slot` whose bytes the caller is about
// to replace whole (a new index node, a node rewritten from a work copy): a
// block already cached is given as it is, otherwise a buffer is taken
// without reading the file and filled with zero bytes. The caller then
// fills it and calls WriteBlock. Same codes as ReadBlock, without a read.
std::int16_t NewBlock(std::int16_t slot, std::uint32_t block, std::uint8_t*& data);

// Records that the buffer `data` (from ReadBlock of the same slot and
// block) has been changed: with caching on it is marked to be written back,
// otherwise it is written at once (and forgotten if that write fails).
// 0, 104, 118 (not that block's buffer) or the operating system's error.
std::int16_t WriteBlock(std::int16_t slot, std::uint32_t block, std::uint8_t* data);

// Writes back every changed buffer of `slot`; with `release` the buffers
// are freed as well (close), otherwise kept. 0 or the first error; blocks
// whose write failed stay cached and changed, for a later try.
std::int16_t FlushSlot(std::int16_t slot, bool release);

// Copies `length` bytes that were just written to the file of `slot` at
// `offset`, past the cache, into the cached blocks that cover them, so that
// writing such a block back later does not put older bytes over them (a
// header written while its file stays open shares block 0 with records).
void UpdateCached(std::int16_t slot, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

// Whether a cached block of `slot` is waiting to be written back.
bool HasChangedBlocks(std::int16_t slot);

// Drops every cached buffer of `slot` without writing it back.
void DropSlot(std::int16_t slot);
// Drops, without writing back, the cached blocks of `slot` from `block` on:
// after the file was cut there, so that they are read again as the file
// now holds them.
void DropBlocksFrom(std::int16_t slot, std::uint32_t block);

// Forgets the pool entirely (tests only: the next call creates it anew,
// reading the environment again). Open files are not closed.
void ResetPoolForTests();

}  // namespace engine::pool
