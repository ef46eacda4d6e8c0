/*
 * Runs the block pool over an in-memory file store and judges it by returned codes, block bytes,
 * file contents and the number of read calls. A test sets the environment first, because the pool
 * takes its size and slot count from there when it is set up. It then opens a file in a slot, gets
 * block pointers from ReadBlock or NewBlock, changes the bytes in place and hands the same pointer
 * to WriteBlock. A slot with caching on holds its changes until a flush or until its buffers are
 * needed, while one with caching off writes them at once.
 */
#include "engine/pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/status.h"

namespace engine::pool {
namespace {

using Call = MemoryFiles::Call;

// The pool is global state, so both ends of a test reset it and clear the three variables;
// otherwise the sizes and cached blocks of one test would leak into the next.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) ::unsetenv(name);
    ResetPoolForTests();
    SetFiles(&files_);
  }
  // The pool is reset while files_ is still installed, and the pointer to files_ is then taken
  // back before the fixture that owns it is destroyed.
  void TearDown() override {
    ResetPoolForTests();
    SetFiles(nullptr);
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) ::unsetenv(name);
  }

  // A file of `blocks` blocks, block n filled with the byte n % 251 + 1.
  void PutFile(const std::string& name, int blocks) {
    // The fill byte is never 0, so file data can't be mistaken for a zeroed buffer, and
    // neighbouring blocks differ: block 5 holds 6, block 250 holds 251 and block 251 starts over
    // at 1.
    MemoryFiles::Bytes bytes(static_cast<std::size_t>(blocks) * kBlockSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / kBlockSize % 251 + 1);
    files_.Put(name, std::move(bytes));
  }

  // Opens `name` in a new slot, as the file units do.
  std::int16_t OpenSlot(const std::string& name, bool caching) {
    // These are EXPECT checks because ASSERT returns without a value and so can't be used in a
    // function that returns the slot. A pool that already stands keeps its slots, so a test may
    // open several files this way.
    EXPECT_EQ(EnsurePool(), kOk);
    std::int16_t slot = 0;
    EXPECT_EQ(TakeSlot(Kind::kIndex, slot), kOk);
    EXPECT_EQ(files_.Open(name, SlotAt(slot).fd), kOk);
    SlotAt(slot).caching = caching;
    return slot;
  }

  // Counts read calls, not blocks, so a read-ahead of many blocks in one call adds one. Tests
  // compare two values taken before and after a step.
  int Reads() const { return files_.Calls(Call::kRead); }

  MemoryFiles files_;
};

// The value gives two buffers per unit, with 16 as the least: 100 gives 200, while 4 would give 8
// and is raised to 16. Blanks inside the number are skipped ("3 2" is 32), exponents are read
// ("1E2" is 100) and fractions are cut off (64.9 counts as 64). Text without a number counts as 0
// and ends at 16, but an empty value acts like an unset one.
TEST_F(PoolTest, PoolSizeFollowsDbpool) {
  struct Case {
    const char* dbpool;  // nullptr: unset
    int buffers;
  };
  for (const Case& c : {Case{nullptr, 128}, Case{"", 128}, Case{"4", 16}, Case{"8", 16}, Case{"100", 200},
                        Case{" 32", 64}, Case{"3 2", 64}, Case{"1E2", 200}, Case{"64.9", 128}, Case{"-5", 16},
                        Case{"abc", 16}}) {
    // The size is settled when the pool is set up, so each case needs a fresh pool to see its own
    // value.
    ResetPoolForTests();
    if (c.dbpool == nullptr) {
      ::unsetenv("DBPOOL");
    } else {
      ::setenv("DBPOOL", c.dbpool, 1);
    }
    ASSERT_EQ(EnsurePool(), kOk) << (c.dbpool ? c.dbpool : "unset");
    EXPECT_EQ(BufferCount(), c.buffers) << (c.dbpool ? c.dbpool : "unset");
  }
}

TEST_F(PoolTest, DbheapLeavesMemoryToTheProgram) {
  // Keeping more than the machine has leaves the pool its smallest size.
  ::setenv("DBHEAP", "4000000000", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  EXPECT_EQ(BufferCount(), 16);
  ResetPoolForTests();
  ::setenv("DBHEAP", "0", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  EXPECT_EQ(BufferCount(), 128);
}

// Five of the files are kept back from the slots: 30 gives 25, 6 gives 1 and 255 gives 250. Values
// outside 6 to 255, such as 5 and 300, fall back to 15 slots, as does text that is no number.
TEST_F(PoolTest, SlotsFollowDbfiles) {
  struct Case {
    const char* dbfiles;
    int slots;
  };
  for (const Case& c : {Case{nullptr, 15}, Case{"30", 25}, Case{"6", 1}, Case{"255", 250}, Case{"300", 15},
                        Case{"5", 15}, Case{"3E1", 25}, Case{" 2 0", 15}, Case{"", 15}, Case{"x", 15}}) {
    ResetPoolForTests();
    if (c.dbfiles == nullptr) {
      ::unsetenv("DBFILES");
    } else {
      ::setenv("DBFILES", c.dbfiles, 1);
    }
    ASSERT_EQ(EnsurePool(), kOk);
    EXPECT_EQ(SlotCount(), c.slots) << (c.dbfiles ? c.dbfiles : "unset");
  }
}

TEST_F(PoolTest, TheSlotAfterTheLastGivesTooManyOpenFiles) {
  ::setenv("DBFILES", "30", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  std::int16_t slot = 0;
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(TakeSlot(Kind::kData, slot), kOk);
    EXPECT_EQ(slot, i);
  }
  // The value 99 shows that a refused TakeSlot leaves its output alone. Slot 7 is then the one
  // free slot, so it must come back, and it may be taken for another kind than before.
  slot = 99;
  EXPECT_EQ(TakeSlot(Kind::kData, slot), kTooManyOpenFiles);
  EXPECT_EQ(slot, 99);
  ReleaseSlot(7);
  ASSERT_EQ(TakeSlot(Kind::kMemo, slot), kOk);
  EXPECT_EQ(slot, 7);
}

TEST_F(PoolTest, DbfilesRaisesTheProcessLimitButNeverLowersIt) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The soft limit can be raised no further than the hard one, so the test needs room above the 40
  // it asks for. It starts from a soft limit of 24 so that the raise shows.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 64) GTEST_SKIP() << "hard limit too low";
  struct rlimit low = saved;
  low.rlim_cur = 24;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  ::setenv("DBFILES", "40", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  struct rlimit now {};
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, 40u);

  // 300 is out of range and 10 lies below the current limit; neither may move the limit from 40.
  ResetPoolForTests();
  ::setenv("DBFILES", "300", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, 40u);

  ResetPoolForTests();
  ::setenv("DBFILES", "10", 1);
  ASSERT_EQ(EnsurePool(), kOk);
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, 40u);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

// A handle is good only for a taken slot of the kind asked for. The wrong kind, 0, a negative
// number, a number past the last slot and a slot in range but not taken give the same code.
TEST_F(PoolTest, HandleChecks) {
  PutFile("A.NDX", 1);
  const std::int16_t slot = OpenSlot("A.NDX", false);
  EXPECT_EQ(CheckHandle(slot, Kind::kIndex), kOk);
  EXPECT_EQ(CheckHandle(slot, Kind::kData), kBadHandle);
  EXPECT_EQ(CheckHandle(0, Kind::kIndex), kBadHandle);
  EXPECT_EQ(CheckHandle(static_cast<std::int16_t>(SlotCount() + 1), Kind::kIndex), kBadHandle);
  EXPECT_EQ(CheckHandle(static_cast<std::int16_t>(slot + 1), Kind::kIndex), kBadHandle);
  EXPECT_EQ(CheckHandle(-1, Kind::kIndex), kBadHandle);
}

TEST_F(PoolTest, RepeatedReadsOfABlockReadTheFileOnce) {
  PutFile("A.NDX", 8);
  const std::int16_t slot = OpenSlot("A.NDX", false);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 5, data), kOk);
  EXPECT_EQ(data[0], 6);
  EXPECT_EQ(data[511], 6);
  // The count is taken after the first read, so the three repeats must add nothing to it, even
  // though this slot has caching off: that setting delays writes and does not stop reads from
  // being kept.
  const int reads = Reads();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ReadBlock(slot, 5, data), kOk);
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(data[100], 6);
}

TEST_F(PoolTest, BlocksPastTheEndReadAsZeros) {
  // Block 1 starts at byte 512, so 700 - 512 = 188 bytes of it exist: offsets 0 to 187 hold 'x'
  // and the rest must be zeroed, or bytes of an earlier block could show through. Block 9 lies
  // wholly past the end and still reads with kOk.
  files_.Put("A.DBT", std::string(700, 'x'));
  const std::int16_t slot = OpenSlot("A.DBT", false);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 1, data), kOk);
  EXPECT_EQ(data[187], 'x');
  EXPECT_EQ(data[188], 0);
  EXPECT_EQ(data[511], 0);
  ASSERT_EQ(ReadBlock(slot, 9, data), kOk);
  EXPECT_EQ(data[0], 0);
}

TEST_F(PoolTest, ANewBlockIsZeroedWithoutReadingTheFile) {
  // The file has blocks 0 to 2, so block 3 is the first one past its end and the flush below must
  // make it grow to four blocks.
  PutFile("A.NDX", 3);
  const std::int16_t slot = OpenSlot("A.NDX", true);
  const int before = Reads();
  std::uint8_t* data = nullptr;
  ASSERT_EQ(NewBlock(slot, 3, data), kOk);
  EXPECT_EQ(Reads(), before);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + kBlockSize), std::vector<std::uint8_t>(kBlockSize, 0));
  std::memset(data, 0x5A, kBlockSize);
  ASSERT_EQ(WriteBlock(slot, 3, data), kOk);
  // The block is now cached: reading it gives the new bytes, and asking for
  // it as a new block again gives the same buffer, not zeros.
  std::uint8_t* again = nullptr;
  ASSERT_EQ(ReadBlock(slot, 3, again), kOk);
  EXPECT_EQ(again, data);
  ASSERT_EQ(NewBlock(slot, 3, again), kOk);
  EXPECT_EQ(again[511], 0x5A);
  EXPECT_EQ(Reads(), before);
  ASSERT_EQ(FlushSlot(slot, true), kOk);
  EXPECT_EQ(files_.Get("A.NDX").size(), 4 * kBlockSize);
  EXPECT_EQ(files_.Get("A.NDX")[3 * kBlockSize], 0x5A);
  // The highest 32-bit block number is refused with a code of its own, and a slot that was not
  // taken is refused as a bad handle.
  EXPECT_EQ(NewBlock(slot, 0xFFFFFFFFu, data), kBadRecordNumber);
  EXPECT_EQ(NewBlock(slot + 1, 1, data), kBadHandle);
}

TEST_F(PoolTest, SequentialReadsAreReadAheadAndEachBlockHoldsItsOwnBytes) {
  PutFile("A.DBF", 100);
  const std::int16_t slot = OpenSlot("A.DBF", true);
  const int before = Reads();
  for (std::uint32_t block = 0; block < 100; ++block) {
    std::uint8_t* data = nullptr;
    ASSERT_EQ(ReadBlock(slot, block, data), kOk);
    ASSERT_EQ(data[0], block % 251 + 1) << block;
    ASSERT_EQ(data[511], block % 251 + 1) << block;
  }
  // At most 14 calls for 100 blocks means more than 7 blocks a call on average, which reading
  // block by block could not reach.
  EXPECT_LT(Reads() - before, 15);
}

// A read-ahead run that reaches a block kept changed in the cache reads over
// it in the same file read, but the changed bytes stay what the block holds.
TEST_F(PoolTest, ReadAheadOverAChangedBlockKeepsTheChange) {
  PutFile("A.DBF", 100);
  const std::int16_t slot = OpenSlot("A.DBF", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 40, data), kOk);
  // The change sits at offset 7, away from the fill byte checked at offset 0, so the loop can tell
  // block 40's own bytes (41, with 'Z' at 7) from a stale copy or a neighbour's.
  data[7] = 'Z';
  ASSERT_EQ(WriteBlock(slot, 40, data), kOk);
  const int before = Reads();
  for (std::uint32_t block = 30; block < 60; ++block) {
    ASSERT_EQ(ReadBlock(slot, block, data), kOk);
    ASSERT_EQ(data[0], block % 251 + 1) << block;
    ASSERT_EQ(data[7], block == 40 ? 'Z' : block % 251 + 1) << block;
  }
  EXPECT_LT(Reads() - before, 8);
  ASSERT_EQ(FlushSlot(slot, true), kOk);
  EXPECT_EQ(files_.Get("A.DBF")[40 * kBlockSize + 7], 'Z');
}

// A walk through an index's leaves, which passes over interior nodes it
// read out of turn, keeps reading ahead, and a read out of turn does not
// end the walk's run.
TEST_F(PoolTest, AReadOutOfTurnLeavesTheRunGoing) {
  PutFile("A.NDX", 200);
  const std::int16_t slot = OpenSlot("A.NDX", true);
  const int before = Reads();
  std::uint8_t* data = nullptr;
  for (std::uint32_t block = 1; block < 200; ++block) {
    // Every 16th block is an interior node, read before the leaves below it.
    if (block % 16 == 0) continue;
    // Block 1 is preceded by a read of 16, block 17 by one of 32, and so on up to 177 and 192. The
    // leaves from 193 on have no such read, since 208 lies past the end.
    if (block % 16 == 1 && block + 15 < 200) {
      ASSERT_EQ(ReadBlock(slot, block + 15, data), kOk);
      ASSERT_EQ(data[0], (block + 15) % 251 + 1);
    }
    ASSERT_EQ(ReadBlock(slot, block, data), kOk);
    ASSERT_EQ(data[0], block % 251 + 1) << block;
  }
  // The 12 interior reads are part of this count, so fewer than 30 calls leaves at most 17 for the
  // 187 leaves.
  EXPECT_LT(Reads() - before, 30);
}

// The quick lookup of the block used last gives nothing once that block is
// no longer cached, and the next read sees the file as it is now.
TEST_F(PoolTest, TheRecentBlockIsForgottenWhenItsBuffersAreDropped) {
  PutFile("A.NDX", 4);
  const std::int16_t slot = OpenSlot("A.NDX", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 2, data), kOk);
  EXPECT_EQ(RecentBlock(slot, 2), data);
  EXPECT_EQ(RecentBlock(slot, 3), nullptr);
  EXPECT_EQ(RecentBlock(slot + 1, 2), nullptr);
  DropBlocksFrom(slot, 1);
  EXPECT_EQ(RecentBlock(slot, 2), nullptr);
  const std::uint8_t changed = 'N';
  // This write goes to the file behind the pool's back. Only a read that really returns to the
  // file can see 'N', where a leftover buffer would still show 3.
  ASSERT_EQ(files_.Write(SlotAt(slot).fd, 2 * kBlockSize, &changed, 1), kOk);
  ASSERT_EQ(ReadBlock(slot, 2, data), kOk);
  EXPECT_EQ(data[0], 'N');
  ReleaseSlot(slot);
  EXPECT_EQ(RecentBlock(slot, 2), nullptr);
}

TEST_F(PoolTest, ReadErrorReturnsTheCodeAndCachesNothing) {
  PutFile("A.NDX", 4);
  const std::int16_t slot = OpenSlot("A.NDX", false);
  // The next read call fails once. The retry must then cost exactly one more call, which shows
  // that the failed block was not left in the cache as if it were good.
  files_.FailNth(1, kReadFault, Call::kRead);
  std::uint8_t* data = nullptr;
  EXPECT_EQ(ReadBlock(slot, 2, data), kReadFault);
  const int reads = Reads();
  ASSERT_EQ(ReadBlock(slot, 2, data), kOk);
  EXPECT_EQ(Reads(), reads + 1);
  EXPECT_EQ(data[0], 3);
}

// Block 1 is filled with 2, so finding 2 at byte 515 of the caching file shows that WriteBlock has
// not reached it yet, while the direct file already holds its 'Z' there.
TEST_F(PoolTest, DirectModeWritesAtOnceCachingModeAtFlush) {
  PutFile("D.NDX", 2);
  PutFile("C.NDX", 2);
  const std::int16_t direct = OpenSlot("D.NDX", false);
  const std::int16_t caching = OpenSlot("C.NDX", true);
  std::uint8_t* data = nullptr;

  ASSERT_EQ(ReadBlock(direct, 1, data), kOk);
  data[3] = 'Z';
  ASSERT_EQ(WriteBlock(direct, 1, data), kOk);
  EXPECT_EQ(files_.Get("D.NDX")[512 + 3], 'Z');

  ASSERT_EQ(ReadBlock(caching, 1, data), kOk);
  data[3] = 'Q';
  ASSERT_EQ(WriteBlock(caching, 1, data), kOk);
  EXPECT_EQ(files_.Get("C.NDX")[512 + 3], 2);
  ASSERT_EQ(FlushSlot(caching, false), kOk);
  EXPECT_EQ(files_.Get("C.NDX")[512 + 3], 'Q');

  // Kept after a flush without release, gone after one with release.
  int reads = Reads();
  ASSERT_EQ(ReadBlock(caching, 1, data), kOk);
  EXPECT_EQ(Reads(), reads);
  ASSERT_EQ(FlushSlot(caching, true), kOk);
  reads = Reads();
  ASSERT_EQ(ReadBlock(caching, 1, data), kOk);
  EXPECT_EQ(Reads(), reads + 1);
  EXPECT_EQ(data[3], 'Q');
}

// Even a flush that asks for release must keep a block it could not write, since the buffer holds
// the only copy of the change. The file still shows the old 1 after the failure, and the second
// flush finds the block and writes it.
TEST_F(PoolTest, AFailedWriteBackKeepsTheBlockForTheNextTry) {
  PutFile("C.NDX", 2);
  const std::int16_t slot = OpenSlot("C.NDX", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 0, data), kOk);
  data[0] = 'W';
  ASSERT_EQ(WriteBlock(slot, 0, data), kOk);
  files_.FailNth(1, kWriteFault, Call::kWrite);
  EXPECT_EQ(FlushSlot(slot, true), kWriteFault);
  EXPECT_EQ(files_.Get("C.NDX")[0], 1);
  EXPECT_EQ(FlushSlot(slot, true), kOk);
  EXPECT_EQ(files_.Get("C.NDX")[0], 'W');
}

// DBPOOL is set before OpenSlot, which sets up the pool. With 16 buffers, reading 64 blocks of the
// second file forces out the first file's changed block without any flush, so its 'E' must be
// written on the way and survive the read back.
TEST_F(PoolTest, AChangedBlockIsOnDiskBeforeItsBufferIsReused) {
  ::setenv("DBPOOL", "8", 1);
  PutFile("A.NDX", 1);
  PutFile("B.NDX", 64);
  const std::int16_t a = OpenSlot("A.NDX", true);
  const std::int16_t b = OpenSlot("B.NDX", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(a, 0, data), kOk);
  data[9] = 'E';
  ASSERT_EQ(WriteBlock(a, 0, data), kOk);
  // Descending block numbers: no read-ahead, one buffer per block.
  for (int block = 63; block >= 0; --block) {
    ASSERT_EQ(ReadBlock(b, static_cast<std::uint32_t>(block), data), kOk);
    ASSERT_EQ(data[0], block + 1);
  }
  EXPECT_EQ(files_.Get("A.NDX")[9], 'E');
  const int reads = Reads();
  ASSERT_EQ(ReadBlock(a, 0, data), kOk);
  EXPECT_EQ(Reads(), reads + 1);
  EXPECT_EQ(data[9], 'E');
}

// With 15 usable buffers the loop reads blocks 28, 26 and so on down to 0. Block 101 then takes
// the buffer of 28 and leaves the others unmarked. Reading 26 marks it again, so for block 103 the
// clock passes over it and takes the buffer of 24. Block 26 must therefore still be cached, and 24
// must cost a read.
TEST_F(PoolTest, ARecentlyUsedBlockGetsASecondChance) {
  ::setenv("DBPOOL", "8", 1);
  PutFile("B.NDX", 200);
  const std::int16_t slot = OpenSlot("B.NDX", false);
  const int cacheable = BufferCount() - 1;  // the pool's own tables take one buffer of 16
  std::uint8_t* data = nullptr;
  for (int block = cacheable - 1; block >= 0; --block) {
    ASSERT_EQ(ReadBlock(slot, static_cast<std::uint32_t>(block) * 2, data), kOk);
  }
  // Every buffer is referenced: the sweep clears them all and takes the
  // first one after the clock, the one that holds the first block read.
  ASSERT_EQ(ReadBlock(slot, 101, data), kOk);
  // Touch the block in the next buffer; the one after it goes instead.
  const std::uint32_t touched = static_cast<std::uint32_t>(cacheable - 2) * 2;
  const std::uint32_t unused = static_cast<std::uint32_t>(cacheable - 3) * 2;
  ASSERT_EQ(ReadBlock(slot, touched, data), kOk);
  ASSERT_EQ(ReadBlock(slot, 103, data), kOk);
  int reads = Reads();
  ASSERT_EQ(ReadBlock(slot, touched, data), kOk);
  EXPECT_EQ(Reads(), reads);
  ASSERT_EQ(ReadBlock(slot, unused, data), kOk);
  EXPECT_EQ(Reads(), reads + 1);
}

// Block 70000 and block 4464 (70000 - 65536) share their low 16 bits. A block number cut to 16
// bits would confuse the two in the cache, or write the 'F' at the wrong place in the file.
TEST_F(PoolTest, BlockNumbersBeyondSixteenBitsWork) {
  constexpr std::uint32_t kFar = 70000;  // past 32 MB
  MemoryFiles::Bytes bytes((kFar + 1) * kBlockSize, 0);
  std::memcpy(bytes.data() + kFar * kBlockSize, "far", 3);
  files_.Put("BIG.DBF", std::move(bytes));
  const std::int16_t slot = OpenSlot("BIG.DBF", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, kFar, data), kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "far");
  data[0] = 'F';
  ASSERT_EQ(WriteBlock(slot, kFar, data), kOk);
  ASSERT_EQ(ReadBlock(slot, kFar - 65536, data), kOk);  // same low 16 bits
  EXPECT_EQ(data[0], 0);
  ASSERT_EQ(FlushSlot(slot, true), kOk);
  EXPECT_EQ(files_.Get("BIG.DBF")[kFar * kBlockSize], 'F');
  EXPECT_EQ(files_.Get("BIG.DBF")[(kFar - 65536) * kBlockSize], 0);
}

// The pointer must be the start of the buffer that holds this very block of this slot. One byte
// further on, another block's number or memory outside the pool gives kBadBuffer, and the handle
// is judged before the buffer.
TEST_F(PoolTest, WriteBlockRefusesAnythingButTheBlocksOwnBuffer) {
  PutFile("A.NDX", 2);
  const std::int16_t slot = OpenSlot("A.NDX", true);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 0, data), kOk);
  EXPECT_EQ(WriteBlock(slot, 0, data + 1), kBadBuffer);
  EXPECT_EQ(WriteBlock(slot, 1, data), kBadBuffer);
  std::uint8_t outside[kBlockSize] = {};
  EXPECT_EQ(WriteBlock(slot, 0, outside), kBadBuffer);
  EXPECT_EQ(WriteBlock(static_cast<std::int16_t>(slot + 1), 0, data), kBadHandle);
}

TEST_F(PoolTest, ReservedRuns) {
  ASSERT_EQ(EnsurePool(), kOk);
  std::uint8_t* first = nullptr;
  // A run of no buffers, or of more than the pool has, can never be met and gives
  // kTooManySegments. A possible length that doesn't fit at the moment gives kPoolDepleted
  // instead.
  EXPECT_EQ(ReserveRun(257, first), kTooManySegments);
  EXPECT_EQ(ReserveRun(BufferCount() + 1, first), kTooManySegments);
  EXPECT_EQ(ReserveRun(0, first), kTooManySegments);

  std::uint8_t* header = nullptr;
  ASSERT_EQ(ReserveRun(9, header), kOk);
  std::memset(header, 'h', 9 * kBlockSize);  // the whole run is ours
  std::uint8_t* rest = nullptr;
  // Of the 128 buffers 9 are now taken, and the pool's own tables need room too, so a run of 119
  // can't be had.
  EXPECT_EQ(ReserveRun(BufferCount() - 9, rest), kPoolDepleted);
  std::uint8_t* path = nullptr;
  ASSERT_EQ(ReserveRun(1, path), kOk);
  EXPECT_NE(path, header);

  // A run is released only by its first address, and only once; an address inside it or a second
  // release is refused and leaves the other runs alone.
  EXPECT_EQ(ReleaseRun(header + kBlockSize), kPoolDepleted);
  EXPECT_EQ(ReleaseRun(header + 1), kPoolDepleted);
  EXPECT_EQ(ReleaseRun(header), kOk);
  EXPECT_EQ(ReleaseRun(header), kPoolDepleted);
  EXPECT_EQ(ReleaseRun(path), kOk);
}

TEST_F(PoolTest, ReservingWritesBackChangedBlocksInTheWay) {
  ::setenv("DBPOOL", "8", 1);
  PutFile("C.NDX", 64);
  const std::int16_t slot = OpenSlot("C.NDX", true);
  std::uint8_t* data = nullptr;
  for (int block = 63; block >= 0; --block) {
    ASSERT_EQ(ReadBlock(slot, static_cast<std::uint32_t>(block), data), kOk);
    data[1] = 'c';
    ASSERT_EQ(WriteBlock(slot, static_cast<std::uint32_t>(block), data), kOk);
  }
  std::uint8_t* run = nullptr;
  // All buffers but the one for the pool's tables are asked for, so no changed block can stay
  // cached: each one must be in the file before its buffer is handed over. With nothing left to
  // read into, the ReadBlock below is refused.
  ASSERT_EQ(ReserveRun(BufferCount() - 1, run), kOk);
  for (int block = 0; block < 64; ++block) EXPECT_EQ(files_.Get("C.NDX")[block * kBlockSize + 1], 'c') << block;
  EXPECT_EQ(ReadBlock(slot, 0, data), kPoolDepleted);
}

TEST_F(PoolTest, ReleasingASlotForgetsItsBlocks) {
  PutFile("A.NDX", 2);
  PutFile("B.NDX", 2);
  std::int16_t slot = OpenSlot("A.NDX", false);
  std::uint8_t* data = nullptr;
  ASSERT_EQ(ReadBlock(slot, 0, data), kOk);
  ReleaseSlot(slot);
  const std::int16_t again = OpenSlot("B.NDX", false);
  ASSERT_EQ(again, slot);
  // Block 0 is filled with 1 in both files, which would hide a stale buffer. The new contents make
  // the difference visible, and the file is opened again so that the slot reads them.
  files_.Put("B.NDX", std::string(512, 'b'));
  ASSERT_EQ(files_.Open("B.NDX", SlotAt(again).fd), kOk);
  ASSERT_EQ(ReadBlock(again, 0, data), kOk);
  EXPECT_EQ(data[0], 'b');
}

// The model is a plain copy of each file that gets the same changes as the pool. File 0 writes at
// once and the other two cache; their 120 blocks share 16 buffers, so blocks are constantly forced
// out and read again.
TEST_F(PoolTest, RandomReadsAndWritesOfSeveralFilesMatchAModel) {
  ::setenv("DBPOOL", "8", 1);
  constexpr int kFiles = 3;
  constexpr int kBlocks = 40;
  std::vector<MemoryFiles::Bytes> model;
  std::vector<std::int16_t> slots;
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = "F" + std::to_string(f) + ".NDX";
    PutFile(name, kBlocks);
    model.push_back(files_.Get(name));
    slots.push_back(OpenSlot(name, f != 0));
  }
  std::uint32_t seed = 12345;
  // The fixed seed makes a failing step repeatable. The upper bits are used because the low bits
  // of such a generator repeat after a short cycle.
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 5000; ++step) {
    const auto f = static_cast<int>(next(kFiles));
    // Mostly forward runs (read-ahead) mixed with jumps.
    const std::uint32_t block = next(4) == 0 ? next(kBlocks) : static_cast<std::uint32_t>(step % kBlocks);
    // The pointer is fetched anew in each step, since an earlier one may by now belong to a buffer
    // that holds another block.
    std::uint8_t* data = nullptr;
    ASSERT_EQ(ReadBlock(slots[f], block, data), kOk);
    ASSERT_EQ(std::memcmp(data, model[f].data() + block * kBlockSize, kBlockSize), 0) << step;
    if (next(3) == 0) {
      const std::size_t at = next(kBlockSize);
      data[at] = static_cast<std::uint8_t>(step);
      model[f][block * kBlockSize + at] = static_cast<std::uint8_t>(step);
      ASSERT_EQ(WriteBlock(slots[f], block, data), kOk);
    }
  }
  // Comparing whole files after the flush also catches a lost write, a write to the wrong block or
  // a changed file length, which the reads above could miss.
  for (int f = 0; f < kFiles; ++f) {
    ASSERT_EQ(FlushSlot(slots[f], true), kOk);
    EXPECT_EQ(files_.Get("F" + std::to_string(f) + ".NDX"), model[f]) << f;
  }
}

}  // namespace
}  // namespace engine::pool
