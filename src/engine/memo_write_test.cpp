/*
 * Checks appending to memo files by running the writer against an in-memory file set, where single
 * calls can be made to fail and a power loss replayed. The fixture gives each test an empty pool
 * and a fresh NOTES.DBT; Open must come before a Write or Read that is to succeed, and both leave
 * their result code in status_. Results are checked twice: as texts read back through the engine
 * and as raw bytes from File.
 */
#include "engine/memo_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

using Bytes = MemoryFiles::Bytes;
using Call = MemoryFiles::Call;

// NOTES.DBT with one text, "old", in block 1; block 0 names block 2.
Bytes OneMemo() {
  // Two whole blocks. The zeros left at bytes 6-7 and 20-21 are what make the writer accept the
  // file as dBASE III.
  Bytes bytes(1024, 0);
  dbf::Put32(bytes.data(), 2);
  const std::string old = "old\x1a\x1a";
  std::copy(old.begin(), old.end(), bytes.begin() + 512);
  return bytes;
}

class MemoWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
    files_.Put("NOTES.DBT", OneMemo());
  }
  // The close runs while files_ is still installed; the pointer to it is dropped last, before the
  // fixture destroys it. Slots count from 1, so 0 means that nothing was opened.
  void TearDown() override {
    if (memo_ != 0) CloseMemo(memo_, status_, 0);
    pool::ResetPoolForTests();
    SetFiles(nullptr);
  }
  void Open() {
    OpenMemo(memo_, status_, "NOTES", 0);
    ASSERT_EQ(status_, kOk);
  }
  // WriteMemo assigns the block number only on success, so getting "unchanged" back shows that a
  // failed write left the caller's value alone.
  std::string Write(const std::string& text) {
    std::string block = "unchanged";
    WriteMemo(memo_, status_, text, block);
    return block;
  }
  std::string Read(const std::string& block) {
    std::string text;
    ReadMemo(memo_, status_, block, text);
    EXPECT_EQ(status_, kOk) << block;
    return text;
  }
  const Bytes& File() const { return files_.Get("NOTES.DBT"); }

  MemoryFiles files_;
  std::int16_t memo_ = 0;
  std::int16_t status_ = 0;
};

TEST_F(MemoWriteTest, TextsAreAppendedAtTheNextFreeBlockAndReadBack) {
  Open();
  const std::string long_text(600, 'x');
  // Two end bytes count towards each length: 8 + 2 bytes fill block 2, 600 + 2 bytes need blocks 3
  // and 4, and the empty text still takes block 5 for its end bytes.
  EXPECT_EQ(Write("one\x8d\ntwo"), "         2");
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(Write(long_text), "         3");
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(Write(""), "         5");
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(Read("2"), "one\x8d\ntwo");
  EXPECT_EQ(Read("3"), long_text);
  EXPECT_EQ(Read("5"), "");
  EXPECT_EQ(Read("1"), "old");
  // Whole blocks, each text ending with 0x1A 0x1A; block 0 names block 6.
  const Bytes& file = File();
  ASSERT_EQ(file.size(), 6u * 512);
  EXPECT_EQ(dbf::Get32(file.data()), 6u);
  EXPECT_EQ(std::string(file.begin() + 1024, file.begin() + 1024 + 10), std::string("one\x8d\ntwo\x1a\x1a", 10));
  EXPECT_EQ(file[1024 + 10], 0);
  EXPECT_EQ(file[1536 + 600], 0x1a);
  EXPECT_EQ(file[1536 + 601], 0x1a);
  // The text survives closing and opening again.
  CloseMemo(memo_, status_, 0);
  Open();
  EXPECT_EQ(Read("         3"), long_text);
}

TEST_F(MemoWriteTest, NothingInTheFileIsWrittenOver) {
  struct Case {
    const char* name;
    std::uint32_t next_free;  // block 0's next free block
    std::size_t size;         // bytes the file holds
    const char* first;        // where the new text goes
  };
  // The larger of the two candidates wins: 1124 bytes round up to 3 blocks, which beats block 0's
  // 1; 1024 bytes are 2 blocks, which loses to 7; 512 bytes are 1 block, equal to block 0's 1.
  for (const Case& c : {Case{"block 0 behind the file's end", 1, 1024 + 100, "         3"},
                        Case{"block 0 past the file's end", 7, 1024, "         7"},
                        Case{"a new file", 1, 512, "         1"}}) {
    SCOPED_TRACE(c.name);
    Bytes bytes = OneMemo();
    bytes.resize(c.size, 'k');
    dbf::Put32(bytes.data(), c.next_free);
    files_.Put("NOTES.DBT", bytes);
    Open();
    EXPECT_EQ(Write("new"), c.first);
    EXPECT_EQ(Read(c.first), "new");
    const Bytes& file = File();
    // Bytes 0-3 are left out because the append itself moves the next free block there.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), file.begin() + 4));
    CloseMemo(memo_, status_, 0);
  }
}

TEST_F(MemoWriteTest, OnlyDbaseThreeMemoFilesAreWritten) {
  struct Case {
    const char* name;
    std::size_t offset;  // a header byte set to 2, or the size cut to
    bool cut;
    bool writable;
  };
  // Byte 16 belongs to neither block length, so setting it must not matter. Bytes 6 and 21 are
  // opposite halves of their two-byte fields, and a file of 300 bytes gives a short read of block
  // 0.
  for (const Case& c : {Case{"dBASE III", 16, false, true}, Case{"FoxPro block length", 6, false, false},
                        Case{"dBASE IV block length", 21, false, false}, Case{"no whole block 0", 300, true, false}}) {
    SCOPED_TRACE(c.name);
    Bytes bytes = OneMemo();
    if (c.cut) bytes.resize(c.offset); else bytes[c.offset] = 2;
    files_.Put("NOTES.DBT", bytes);
    Open();
    // Starts as the opposite of the expected answer, so the check passes only if the call sets it.
    bool writable = !c.writable;
    MemoWritable(memo_, status_, writable);
    EXPECT_EQ(status_, kOk);
    EXPECT_EQ(writable, c.writable);
    const std::string block = Write("new");
    EXPECT_EQ(status_, c.writable ? kOk : kBadFileState);
    if (!c.writable) {
      EXPECT_EQ(block, "unchanged");
      EXPECT_EQ(File(), bytes);
    }
    CloseMemo(memo_, status_, 0);
  }
}

TEST_F(MemoWriteTest, FailuresLeaveTheOldTextsAndAreReported) {
  // An append makes one read, one size query and two writes, the text and then block 0, so these
  // four rounds fail each step once. If the second write fails, block 0 still says 2 but the file
  // has grown to 3 blocks, and the next text goes to block 3.
  for (const Call call : {Call::kRead, Call::kSize, Call::kWrite}) {
    for (int nth = 1; nth <= (call == Call::kWrite ? 2 : 1); ++nth) {
      SCOPED_TRACE(static_cast<int>(call) * 10 + nth);
      files_.Put("NOTES.DBT", OneMemo());
      Open();
      // Armed after Open, so that the calls made by opening are not counted.
      files_.FailNth(nth, kWriteFault, call);
      const std::string block = Write("new");
      EXPECT_EQ(status_, kWriteFault);
      EXPECT_EQ(block, "unchanged");
      EXPECT_EQ(Read("1"), "old");
      // The next text goes after whatever the failed one left.
      const std::string next = Write("next");
      ASSERT_EQ(status_, kOk);
      EXPECT_EQ(Read(next), "next");
      EXPECT_EQ(Read("1"), "old");
      CloseMemo(memo_, status_, 0);
    }
  }
}

// The text of block `block` of memo file `bytes`, up to its end bytes;
// "<not whole>" when they are missing.
std::string TextAt(const Bytes& bytes, std::size_t block) {
  // The start is clamped to the file's size, so a block past the end gives an empty string and
  // thus "<not whole>".
  const std::string all(bytes.begin() + static_cast<long>(std::min(bytes.size(), block * 512)), bytes.end());
  const std::size_t end = all.find("\x1a\x1a");
  return end == std::string::npos ? "<not whole>" : all.substr(0, end);
}

TEST_F(MemoWriteTest, APowerFailureAtAnyPointKeepsTheOldTextsAndTheSyncedNewOne) {
  Open();
  files_.StartLog();
  const std::string block = Write("new text");
  ASSERT_EQ(status_, kOk);
  const int written = files_.Logged();
  ASSERT_EQ(SyncWrittenMemos(), kOk);
  const int synced = files_.Logged();
  ASSERT_GT(synced, written);
  int losses = 0;
  for (int logged = 0; logged <= synced; ++logged) {
    const int unsynced = files_.UnsyncedAt(logged, "NOTES.DBT");
    // Keeps the subsets tried below to at most 256 for each point in the log.
    ASSERT_LE(unsynced, 8);
    // Any of the writes not yet synced may have reached the disk.
    for (unsigned mask = 0; mask < (1u << unsynced); ++mask) {
      SCOPED_TRACE("after " + std::to_string(logged) + " changes, writes kept " + std::to_string(mask));
      // Bit n of the mask decides whether pending write n survives: with two pending, masks 0 to 3
      // keep neither, the first, the second or both.
      const auto kept = [mask](const std::string&, int n) { return ((mask >> n) & 1u) != 0; };
      const Bytes left = files_.AfterPowerLoss(logged, kept)["NOTES.DBT"];
      EXPECT_EQ(TextAt(left, 1), "old");
      // Before the sync the new text may be lost or incomplete, so only the old one is checked
      // there.
      if (logged == synced) {
        EXPECT_EQ(TextAt(left, std::stoul(block)), "new text");
      }
      ++losses;
    }
  }
  EXPECT_GT(losses, synced);
}

TEST_F(MemoWriteTest, BadHandlesAndTexts) {
  Write("new");
  EXPECT_EQ(status_, kBadHandle);
  Open();
  // The literal is split because "\x1ab" would be read as one hex escape.
  EXPECT_EQ(Write("a\x1a" "b"), "unchanged");
  EXPECT_EQ(status_, kBadBuffer);
  EXPECT_EQ(File(), OneMemo());
}

TEST_F(MemoWriteTest, TheCommitSyncsTheMemoFilesWritten) {
  Open();
  // The list of unsynced memos outlives a test, so this call empties it before syncs are counted.
  EXPECT_EQ(SyncWrittenMemos(), kOk);
  const int syncs = files_.Calls(Call::kSync);
  Write("new");
  files_.FailNth(1, kWriteFault, Call::kSync);
  EXPECT_EQ(SyncWrittenMemos(), kWriteFault);
  EXPECT_EQ(SyncWrittenMemos(), kOk);  // tried again
  EXPECT_EQ(SyncWrittenMemos(), kOk);  // nothing more to sync
  // The failed sync and its retry make two; the last call finds the list empty and syncs nothing.
  EXPECT_EQ(files_.Calls(Call::kSync), syncs + 2);
}

}  // namespace
}  // namespace engine
