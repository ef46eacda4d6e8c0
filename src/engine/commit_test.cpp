// The commit of a changing command and the change mark, on files in memory:
// what reaches the file and when, and what an open finds afterwards.
#include "engine/commit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/create.h"
#include "engine/data.h"
#include "engine/database_test_support.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

using Call = MemoryFiles::Call;
// Bit 4 of the mode turns on the block cache in OpenData, and the low two bits stay 0 because
// OpenData refuses the creating modes.
constexpr std::int16_t kCaching = 4;
constexpr std::uint32_t kHeaderLength = 32 + 32 + 1;  // one field

class CommitTest : public ::testing::Test {
 protected:
  // DBPOOL is cleared before the pool is reset, so a size set in the caller's environment cannot
  // alter these tests. The memory files must be installed before CreateDataFile, which writes
  // through them.
  void SetUp() override {
    ::unsetenv("DBPOOL");
    pool::ResetPoolForTests();
    SetFiles(&files);
    ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 9, 0}}), 0);
  }
  // Both files are closed while the memory files are still installed. A successful close sets its
  // handle to 0, so a test that has closed a file itself is not closed twice.
  void TearDown() override {
    if (data != 0) CloseData(data, status, 0);
    if (index != 0) CloseIndex(index, status);
    SetFiles(nullptr);
    ::unsetenv("DBPOOL");
    pool::ResetPoolForTests();
  }

  // The first call with an index creates PEOPLE.NDX and later ones reopen it, so a test can close
  // and open again. A failed ASSERT here leaves only this helper, not the test that called it.
  void OpenPeople(bool with_index = false) {
    std::int16_t type = 0;
    OpenData(data, status, "PEOPLE", type, kCaching);
    ASSERT_EQ(status, 0);
    if (!with_index) return;
    std::int16_t index_type = 3, unique = 0, key_length = 9, key_type = 0;
    std::string expression = "NAME";
    const std::int16_t mode = files.Has("PEOPLE.NDX") ? kCaching : kCaching + 2;
    OpenIndex(index, status, "PEOPLE", index_type, unique, expression, key_length, key_type, mode);
    ASSERT_EQ(status, 0);
  }

  // Record number 0 asks WriteRecord to append, and recno comes back as the number given, which
  // then goes into the key. Names may have at most 9 characters, since 9 - name.size() would wrap
  // around for longer ones.
  void Append(const std::string& name) {
    double recno = 0;
    const std::string record = " " + name + std::string(9 - name.size(), ' ');
    WriteRecord(data, status, recno, record);
    ASSERT_EQ(status, 0);
    if (index != 0) {
      AddKey(index, status, record.substr(1), recno);
      ASSERT_EQ(status, 0);
    }
  }

  // One change: begun, the names appended, committed.
  void AddPeople(const std::vector<std::string>& names) {
    BeginChange(data, status);
    ASSERT_EQ(status, 0);
    for (const std::string& name : names) Append(name);
    CommitChange(data, index, status);
    ASSERT_EQ(status, 0);
  }

  // Reads the bytes of the memory file itself, past the engine's cache, so a test sees what a
  // crash at that moment would leave.
  const MemoryFiles::Bytes& Disk() const { return files.Get("PEOPLE.DBF"); }
  std::uint32_t CountOnDisk() const { return dbf::Get32(Disk().data() + 4); }
  int MarkOnDisk() const { return Disk()[dbf::kChangeMark]; }
  // Offset just after record `count`, where the end byte belongs: EndOf(2) is 65 + 20 = 85, so a
  // committed file of two records is 86 bytes long.
  std::uint64_t EndOf(std::uint32_t count) const { return kHeaderLength + 10ull * count; }

  MemoryFiles files;
  std::int16_t data = 0, index = 0, status = 0;
};

TEST_F(CommitTest, ACommittedChangeIsOnTheDiskWhileTheFilesStayOpen) {
  OpenPeople(true);
  BeginChange(data, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(MarkOnDisk(), 1);
  Append("ADAMS");
  Append("BAKER");
  EXPECT_EQ(CountOnDisk(), 0u) << "the records wait in the cache";
  CommitChange(data, index, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CountOnDisk(), 2u);
  EXPECT_EQ(MarkOnDisk(), 1) << "kept for the next change";
  ASSERT_EQ(Disk().size(), EndOf(2) + 1);
  EXPECT_EQ(Disk().back(), dbf::kEndOfFile);
  EXPECT_EQ(std::string(Disk().begin() + kHeaderLength, Disk().begin() + EndOf(2)), " ADAMS     BAKER    ");
  EXPECT_EQ(testing::CheckCopy(files, "PEOPLE.DBF", "PEOPLE.NDX").problem, "");
  // The files stay open and in use.
  AddPeople({"CLARK"});
  EXPECT_EQ(CountOnDisk(), 3u);
  EXPECT_EQ(testing::CheckCopy(files, "PEOPLE.DBF", "PEOPLE.NDX").problem, "");
  ClearChangeMark(data, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MarkOnDisk(), 0);
  EXPECT_FALSE(testing::CheckCopy(files, "PEOPLE.DBF", "PEOPLE.NDX").marked);
}

TEST_F(CommitTest, TheMarkIsSetOnceForChangesThatFollowEachOther) {
  OpenPeople(true);
  const int writes = files.Calls(Call::kWrite), syncs = files.Calls(Call::kSync);
  CommitChange(data, index, status);  // nothing was begun or changed
  EXPECT_EQ(status, 0);
  EXPECT_EQ(files.Calls(Call::kWrite), writes);
  EXPECT_EQ(files.Calls(Call::kSync), syncs);
  BeginChange(data, status);
  BeginChange(data, status);
  EXPECT_EQ(files.Calls(Call::kWrite), writes + 1);
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 1);
  // Begun and committed without a write: nothing written, the mark stays.
  CommitChange(data, index, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(files.Calls(Call::kWrite), writes + 1);
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 1);
  // The next change finds the mark set: one sync of each file, no write of the mark.
  AddPeople({"ADAMS"});
  EXPECT_EQ(MarkOnDisk(), 1);
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 3);
  AddPeople({"BAKER"});
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 5);
  // Taken off without a sync; the change after it sets it again.
  ClearChangeMark(data, status);
  EXPECT_EQ(MarkOnDisk(), 0);
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 5);
  BeginChange(data, status);
  EXPECT_EQ(MarkOnDisk(), 1);
  EXPECT_EQ(files.Calls(Call::kSync), syncs + 6);
  // Not while a change is under way.
  ClearChangeMark(data, status);
  EXPECT_EQ(MarkOnDisk(), 1);
  CommitChange(data, index, status);
  CloseData(data, status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MarkOnDisk(), 0) << "the close takes it off";
}

TEST_F(CommitTest, AMarkThatDidNotReachTheDiskIsWrittenAgain) {
  OpenPeople();
  for (const Call call : {Call::kWrite, Call::kSync}) {
    files.FailNth(1, kWriteFault, call);
    BeginChange(data, status);
    EXPECT_EQ(status, kWriteFault);
    const int syncs = files.Calls(Call::kSync);
    BeginChange(data, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files.Calls(Call::kSync), syncs + 1);
    EXPECT_EQ(MarkOnDisk(), 1);
    CommitChange(data, index, status);
    ClearChangeMark(data, status);
    EXPECT_EQ(MarkOnDisk(), 0);
  }
}

TEST_F(CommitTest, BlocksLeavingTheCacheMidChangeCarryTheHeaderAsItStandsOnDisk) {
  // A pool of 8 KB: changed blocks, block 0 with its header bytes among
  // them, leave the cache before the commit. Block 0 was cached before the
  // last commit wrote the header and before the mark was set.
  ::setenv("DBPOOL", "8", 1);
  pool::ResetPoolForTests();
  OpenPeople();
  AddPeople({"ADAMS", "BAKER"});
  BeginChange(data, status);
  ASSERT_EQ(status, 0);
  std::string first;
  ReadRecord(data, status, 1, first);
  first[0] = '*';
  double one = 1;
  WriteRecord(data, status, one, first);  // block 0 changed
  for (int n = 0; n < 600; ++n) {
    Append("Q" + std::to_string(n));
    std::string record;
    ReadRecord(data, status, 3 + (n * 37) % (n + 1), record);  // reads that push block 0 out
    EXPECT_EQ(CountOnDisk(), 2u) << n;
    EXPECT_EQ(MarkOnDisk(), 1) << n;
  }
  EXPECT_EQ(Disk()[kHeaderLength], '*') << "block 0 went to the disk mid-change";
  CommitChange(data, index, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CountOnDisk(), 602u);
  ClearChangeMark(data, status);
  EXPECT_EQ(MarkOnDisk(), 0);
  EXPECT_EQ(Disk().size(), EndOf(602) + 1);
}

TEST_F(CommitTest, AMarkFoundAtOpenStaysUntilTheIndexIsRebuilt) {
  OpenPeople(true);
  AddPeople({"ADAMS"});
  // An append interrupted after its record reached the file.
  BeginChange(data, status);
  Append("BAKER");
  // Sends the record blocks to the file but not the header, so the disk holds BAKER while the
  // count still says 1 and the mark is set.
  ASSERT_EQ(pool::FlushSlot(data, false), 0);
  const MemoryFiles::Bytes crashed = Disk();
  // Mode 2 closes without writing the header, and the image saved before the closes is then put
  // back as the state a crash would leave.
  CloseData(data, status, 2);
  CloseIndex(index, status);
  files.Put("PEOPLE.DBF", crashed);
  EXPECT_EQ(MarkOnDisk(), 1);
  EXPECT_TRUE(testing::CheckCopy(files, "PEOPLE.DBF", "PEOPLE.NDX").marked);

  OpenPeople(true);
  bool interrupted = false;
  ChangeWasInterrupted(data, status, interrupted);
  EXPECT_TRUE(interrupted);
  double past = 0;
  RecordsPastCount(data, status, past);
  // With a count of 1 the counted records end at byte 75. BAKER fills bytes 75 to 84 and begins
  // with a blank flag, so exactly one whole record lies past the count.
  EXPECT_EQ(past, 1);
  AddPeople({"CLARK"});  // allowed: what lies past the count is the interrupted append's
  EXPECT_EQ(MarkOnDisk(), 1) << "the index may still not match";
  ClearInterruptedChange(data, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(MarkOnDisk(), 0);
  ChangeWasInterrupted(data, status, interrupted);
  EXPECT_FALSE(interrupted);
  // CLARK was appended as record 2, over the bytes of the uncounted BAKER, so the count is 2 and
  // not 3.
  EXPECT_EQ(CountOnDisk(), 2u);
  EXPECT_EQ(Disk().size(), EndOf(2) + 1);
}

TEST_F(CommitTest, AnAbandonedChangeKeepsTheMarkThroughCommitsAndTheClose) {
  OpenPeople(true);
  BeginChange(data, status);
  Append("ADAMS");
  AbandonChange(data);
  CommitChange(data, index, status);
  // The commit still writes the record and the header, but returns before clearing the mark
  // because the change counts as interrupted.
  EXPECT_EQ(MarkOnDisk(), 1);
  CloseData(data, status, 0);
  EXPECT_EQ(MarkOnDisk(), 1);
  EXPECT_EQ(CountOnDisk(), 1u);
}

TEST_F(CommitTest, AnAppendTheDiskRefusedIsTakenBackWithoutWritingIt) {
  OpenPeople();
  AddPeople({"ADAMS"});
  const MemoryFiles::Bytes committed = Disk();
  BeginChange(data, status);
  Append("BAKER");
  files.FailNth(1, kWriteFault, Call::kWrite);  // the record's block
  CommitChange(data, index, status);
  EXPECT_EQ(status, kWriteFault);
  const int writes = files.Calls(Call::kWrite);
  // The failed commit left the change begun. Taking back drops the cached blocks from the one
  // where record 1 ends and lowers the count, so the next commit has only the header, end byte and
  // mark to write.
  TakeBackAppends(data, 1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(files.Calls(Call::kWrite), writes) << "nothing written";
  CommitChange(data, index, status);
  EXPECT_EQ(status, 0);
  MemoryFiles::Bytes now = Disk();
  // Each header write stamps today's date, so a run that crosses midnight would differ in these
  // three bytes alone.
  now[1] = committed[1], now[2] = committed[2], now[3] = committed[3];  // the date of last update
  EXPECT_EQ(now, committed);
  double count = 0;
  std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
  std::string date;
  GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  EXPECT_EQ(count, 1);
}

TEST_F(CommitTest, RecordsPastTheCountAreNeverChanged) {
  OpenPeople();
  AddPeople({"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS"});
  CloseData(data, status, 0);
  struct Case {
    std::string tail;  // what follows record 2 when the count says 2
    double past;
  };
  const std::string three = " CLARK     DAVIS     EVANS    ";
  const Case cases[] = {
      {three + "\x1a", 3},
      {three.substr(0, 25), 2},                   // the last one partly there
      {"*CLARK     DAVIS    ", 2},                // the first one deleted
      {"\x1a" + std::string(40, '\0'), 0},        // an end byte and a padded block
      {std::string(30, '\0'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.past);
    MemoryFiles::Bytes bytes(Disk().begin(), Disk().begin() + EndOf(2));
    dbf::Put32(bytes.data() + 4, 2);
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    files.Put("PEOPLE.DBF", bytes);
    OpenPeople();
    double past = -1;
    RecordsPastCount(data, status, past);
    EXPECT_EQ(past, c.past);
    BeginChange(data, status);
    EXPECT_EQ(status, c.past > 0 ? kBadFileState : 0);
    if (status == 0) CommitChange(data, index, status);
    CloseData(data, status, 0);
    if (c.past > 0) {
      EXPECT_EQ(Disk(), bytes) << "nothing written, nothing cut";
    }
  }
}

// A file cut short of the records its header counts: the records missing
// are counted at open, and the file is never changed. Marked as left in
// the middle of a change, it holds the records before an append that never
// reached the disk: its count is the records it holds, and it may be
// changed.
TEST_F(CommitTest, AFileCutShortOfItsCountIsNeverChanged) {
  OpenPeople();
  AddPeople({"ADAMS", "BAKER", "CLARK"});
  CloseData(data, status, 0);
  struct Case {
    std::uint64_t cut;  // bytes of the file kept
    int mark;
    double missing;
  };
  const Case cases[] = {
      {EndOf(2), 0, 1}, {EndOf(2) + 5, 0, 1}, {EndOf(2), 1, 0}, {kHeaderLength, 0, 3}, {EndOf(3), 0, 0},
  };
  const MemoryFiles::Bytes whole = Disk();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cut) + " bytes, mark " + std::to_string(c.mark));
    MemoryFiles::Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut));
    bytes[dbf::kChangeMark] = static_cast<std::uint8_t>(c.mark);
    files.Put("PEOPLE.DBF", bytes);
    OpenPeople();
    double missing = -1, count = 0;
    RecordsMissing(data, status, missing);
    EXPECT_EQ(missing, c.missing);
    std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
    std::string date;
    GetDataInfo(data, status, type, memo, count, fields, reclen, date);
    EXPECT_EQ(count, c.mark != 0 ? (c.cut - kHeaderLength) / 10 : 3.0);
    BeginChange(data, status);
    EXPECT_EQ(status, c.missing > 0 ? kBadFileState : 0);
    if (status == 0) CommitChange(data, index, status);
    CloseData(data, status, 0);
    if (c.missing > 0) {
      EXPECT_EQ(Disk(), bytes) << "nothing written, nothing cut";
    }
  }
}

}  // namespace
}  // namespace engine
