/*
 * Tests the engine's data-file calls on files held in memory, so that the exact bytes left behind
 * can be compared. A test typically builds a file byte by byte, opens it through the fixture,
 * reads or changes records, closes it and then looks at the stored bytes. The fixture's wrappers
 * share one handle and one status, so each call overwrites the status of the call before. Tests
 * that take a parameter run once in direct mode (0) and once in caching mode (4), where a changed
 * record may wait in memory until a write-back or the close. Faults are armed just before the call
 * that is meant to meet them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/commit.h"
#include "engine/create.h"
#include "engine/data.h"
#include "engine/data_refusal.h"
#include "engine/write_access.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/record_run.h"
#include "engine/status.h"
#include "engine/write_back.h"

namespace engine {
namespace {

using Bytes = MemoryFiles::Bytes;
using Call = MemoryFiles::Call;

// PEOPLE.DBF: NAME C10, AGE N3, BORN D, OK L; records of 23 bytes after a
// header of 32 + 4 * 32 + 1 = 161 bytes.
constexpr std::uint32_t kHeaderLength = 161;
// One flag byte, then 10 + 3 + 8 + 1 bytes of fields.
constexpr std::uint32_t kRecordLength = 23;

// Builds a whole record from its number: Person(5) is a blank flag, "Person5" padded to ten, "
// 25", the fixed date and "T" for odd. The number may be at most 979, because 20 + i must fit
// three digits; with a fourth, 3 - age.size() would wrap around as an unsigned value.
std::string Person(int i, char flag = ' ') {
  std::string name = "Person" + std::to_string(i);
  name.resize(10, ' ');
  std::string age = std::to_string(20 + i);
  age.insert(0, 3 - age.size(), ' ');
  return std::string(1, flag) + name + age + "19990101" + (i % 2 ? "T" : "F");
}

// Fits the dBASE III layout, with its 32-bit count at byte 4; dBASE II keeps a 16-bit count at
// byte 1.
std::uint32_t Count(const Bytes& file) { return dbf::Get32(file.data() + 4); }

// Gives each test an empty set of memory files, a reset pool and a fixed clock. The wrappers pass
// handle_ and status_ to the engine by reference, so a test can check what a call did to them.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
    // With this date a rewritten dBASE III header holds the bytes 126, 12 and 22, as the year is
    // counted from 1900.
    SetClock([] { return DateTime{2026, 12, 22, 10, 30, 0}; });
  }
  // The memory files are destroyed with the fixture, so the engine's pointer to them has to be
  // taken away here. Resetting the pool first means that a test may end with files still open.
  void TearDown() override {
    pool::ResetPoolForTests();
    SetFiles(nullptr);
    SetClock(nullptr);
  }

  // PEOPLE.DBF with `records` records written straight into its bytes and
  // a header dated 2024-03-15.
  void MakePeople(int records) {
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0},
                                        {"OK", 'L', 1, 0}},
                             true),
              kOk);
    Bytes bytes = files_.Get("PEOPLE.DBF");
    // Taken off so that the records start right after the header, and put back behind the last of
    // them.
    bytes.pop_back();  // the end byte
    for (int i = 1; i <= records; ++i) {
      // Records 3, 6, 9 and so on carry the deletion flag "*". Tests that compare with a plain
      // Person(i) either choose other records or skip the first byte.
      const std::string r = Person(i, i % 3 == 0 ? '*' : ' ');
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    bytes.push_back(dbf::kEndOfFile);
    // The created file counts no records, so the count has to be patched to match the bytes added
    // above.
    dbf::Put32(bytes.data() + 4, static_cast<std::uint32_t>(records));
    bytes[1] = 124;
    bytes[2] = 3;
    bytes[3] = 15;
    files_.Put("PEOPLE.DBF", std::move(bytes));
  }

  // Clears the handle before the call, so a test that still needs the handle of a file already
  // open must save it first. Mode 0 works directly on the file and mode 4 goes through the cache.
  std::int16_t Open(const std::string& name, std::int16_t mode = 0) {
    std::int16_t type = 0;
    handle_ = 0;
    OpenData(handle_, status_, name, type, mode);
    return status_;
  }
  // Mode 0 writes the header of a changed file and stays open if that fails, mode 1 lets go of the
  // file even then, and mode 2 leaves the header and the end byte alone.
  std::int16_t Close(std::int16_t mode = 0) {
    CloseData(handle_, status_, mode);
    return status_;
  }
  std::int16_t Read(double recno, std::string& record) {
    ReadRecord(handle_, status_, recno, record);
    return status_;
  }
  // The record number is a copy here, so the number the engine gives to an append is lost. Tests
  // that need it call WriteRecord themselves with a variable.
  std::int16_t Write(double recno, const std::string& record) {
    WriteRecord(handle_, status_, recno, record);
    return status_;
  }
  // Starts from -1 so that a call that fills in nothing is not taken for an empty file. It also
  // overwrites status_, so check an earlier status before calling it.
  double RecordCount() {
    std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
    double count = -1;
    std::string date;
    GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
    return count;
  }

  MemoryFiles files_;
  std::int16_t handle_ = 0;
  std::int16_t status_ = 0;
};

// For behaviour that must be the same whether records go straight to the file or through the
// cache.
class DataModeTest : public DataTest, public ::testing::WithParamInterface<std::int16_t> {};
INSTANTIATE_TEST_SUITE_P(DirectAndCaching, DataModeTest, ::testing::Values(0, 4));

// The leading blank and the small letters of the name must still lead to PEOPLE.DBF.
TEST_F(DataTest, InfoOfAnOpenFile) {
  MakePeople(5);
  std::int16_t type = 0;
  OpenData(handle_, status_, " people", type, 0);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(type, 3);
  std::int16_t memo = -1, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(memo, 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(fields, 4);
  EXPECT_EQ(reclen, 23);
  EXPECT_EQ(date, "03/15/24");
  std::vector<FieldDesc> desc;
  ASSERT_EQ(DataFields(handle_, desc), kOk);
  ASSERT_EQ(desc.size(), 4u);
  EXPECT_EQ(desc[2].name, "BORN");
  EXPECT_EQ(desc[2].type, 'D');
  // The offset counts the flag byte: 1 + 10 for NAME + 3 for AGE puts BORN at 14.
  EXPECT_EQ(desc[2].offset, 14);
  EXPECT_EQ(desc[2].width, 8);
  EXPECT_EQ(Close(), kOk);
}

// A field number other than 0 decides alone; with 0 the name is looked up, ignoring case and
// blanks, so "b o r n" finds BORN. A lookup that fails must leave the number, name and type as the
// caller passed them.
TEST_F(DataTest, FieldInfoByNumberAndByName) {
  MakePeople(1);
  ASSERT_EQ(Open("PEOPLE"), kOk);
  // The stored column is the name expected afterwards: the file's own spelling on success and the
  // caller's text on failure. The last case has eleven characters counting its blanks, and is
  // refused although "name" alone would be found.
  struct Case {
    std::int16_t field;
    std::string name;
    std::int16_t status;
    std::int16_t number;
    const char* stored;
  };
  for (const Case& c : {Case{2, "", kOk, 2, "AGE"}, Case{0, " age ", kOk, 2, "AGE"}, Case{0, "b o r n", kOk, 3, "BORN"},
                        Case{5, "", kFieldNotFound, 5, ""}, Case{-1, "", kFieldNotFound, -1, ""},
                        Case{0, "nothere", kFieldNotFound, 0, "nothere"}, Case{0, "", kBadFieldName, 0, ""},
                        Case{0, "  name     ", kBadFieldName, 0, "  name     "}}) {
    // Values no real field has, so that an output left untouched can be told from one filled in.
    std::int16_t field = c.field, width = -1, decimals = -1;
    std::string name = c.name, type = "?";
    GetFieldInfo(handle_, status_, field, name, type, width, decimals);
    EXPECT_EQ(status_, c.status) << c.name;
    EXPECT_EQ(field, c.number) << c.name;
    if (c.status == kOk) {
      EXPECT_EQ(name, c.stored);
      EXPECT_EQ(type, c.number == 2 ? "N" : "D");
      EXPECT_EQ(width, c.number == 2 ? 3 : 8);
      EXPECT_EQ(decimals, 0);
    } else {
      EXPECT_EQ(name, c.stored);
      EXPECT_EQ(type, "?");
    }
  }
}

// Shows that a lookup by name fills in both the number and the stored name, that a put changes
// nothing but its own field's bytes, and that wrong lengths are refused.
TEST_F(DataTest, GetAndPutField) {
  MakePeople(2);
  ASSERT_EQ(Open("PEOPLE"), kOk);
  std::string record;
  ASSERT_EQ(Read(2, record), kOk);
  std::int16_t field = 0;
  std::string name = " name ", value;
  GetField(handle_, status_, field, name, value, record);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(value, "Person2   ");
  EXPECT_EQ(field, 1);
  EXPECT_EQ(name, "NAME");

  const std::string before = record;
  // The name still says NAME from the call before, so this also shows that the number wins; the
  // name comes back as AGE.
  field = 2;
  PutField(handle_, status_, field, name, "  7", record);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(name, "AGE");
  // AGE takes bytes 11 to 13, after the flag and the ten bytes of NAME.
  EXPECT_EQ(record, before.substr(0, 11) + "  7" + before.substr(14));

  PutField(handle_, status_, field, name, " 7", record);
  EXPECT_EQ(status_, kBadFieldLength);
  // One byte short. Both directions must check the record's length before they touch a field in
  // it.
  std::string shortRecord = record.substr(1);
  PutField(handle_, status_, field, name, "  8", shortRecord);
  EXPECT_EQ(status_, kBadRecordLength);
  GetField(handle_, status_, field, name, value, shortRecord);
  EXPECT_EQ(status_, kBadRecordLength);
  field = 0;
  name = "elevenchars";
  GetField(handle_, status_, field, name, value, record);
  EXPECT_EQ(status_, kBadFieldName);
  // The value from the first successful read is still there after the refused ones.
  EXPECT_EQ(value, "Person2   ");
}

// Covers reading, changing in place and both ways of appending, then checks the bytes in the
// closed file.
TEST_P(DataModeTest, RecordsReadBackAsWritten) {
  MakePeople(4);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  std::string record;
  ASSERT_EQ(Read(3, record), kOk);
  EXPECT_EQ(record, Person(3, '*'));
  // The fraction is cut off, so 4.9 means record 4.
  ASSERT_EQ(Read(4.9, record), kOk);
  EXPECT_EQ(record, Person(4));

  // A deletion flag other than blank or "*" is kept as it is.
  ASSERT_EQ(Write(2, Person(12, 'X')), kOk);
  ASSERT_EQ(Read(2, record), kOk);
  EXPECT_EQ(record, Person(12, 'X'));

  // Record number 0 asks for an append, and the variable returns the number given, here 5. Naming
  // the number one past the count, as with 6 below, appends as well.
  double recno = 0;
  WriteRecord(handle_, status_, recno, Person(5));
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(recno, 5);
  ASSERT_EQ(Write(6, Person(6)), kOk);
  EXPECT_EQ(RecordCount(), 6);
  ASSERT_EQ(Read(6, record), kOk);
  EXPECT_EQ(record, Person(6));
  ASSERT_EQ(Close(), kOk);

  const Bytes& file = files_.Get("PEOPLE.DBF");
  // 161 + 6 * 23 + 1 = 300 bytes, so the appended records left no gap and there is a single end
  // byte.
  ASSERT_EQ(file.size(), kHeaderLength + 6 * kRecordLength + 1);
  EXPECT_EQ(std::string(file.begin() + kHeaderLength + kRecordLength, file.begin() + kHeaderLength + 2 * kRecordLength),
            Person(12, 'X'));
}

// Reads in a row mostly come from the block read last; a record written in
// between, in that block or across two, is read back as written.
TEST_P(DataModeTest, RecordsChangedBetweenReadsInARowReadBackAsWritten) {
  // Thirty records fill bytes 161 to 850, which span two blocks of 512 bytes. Record 16, at 506,
  // lies across the boundary.
  MakePeople(30);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  std::string record;
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(Read(i, record), kOk);
    // The flag byte is left out because every third record was made with "*".
    ASSERT_EQ(record.substr(1), Person(i).substr(1)) << i;
  }
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(Read(i, record), kOk);
    ASSERT_EQ(Write(i, Person(100 + i)), kOk);
    ASSERT_EQ(Read(i, record), kOk);
    ASSERT_EQ(record, Person(100 + i)) << i;
    if (i > 1) {
      // Looks back at the record changed one round earlier, which must have survived the latest
      // write: Person(99 + i) is what round i - 1 wrote.
      ASSERT_EQ(Read(i - 1, record), kOk);
      ASSERT_EQ(record, Person(99 + i)) << i;
    }
  }
  ASSERT_EQ(Close(), kOk);
  // After the close and a fresh open the records have to come from the file, not from blocks kept
  // in memory.
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(Read(i, record), kOk);
    ASSERT_EQ(record, Person(100 + i)) << i;
  }
}

// The run gives the records ReadRecord gives, changed ones too (a write
// waiting in the cache), from the first asked for to the end or to where the
// visit stops it.
TEST_P(DataModeTest, ARunReadsTheRecordsInOrderAsReadRecordDoes) {
  // The two ways for a run to end have different statuses: running out of records gives
  // kBadRecordNumber, while a visit that returns false gives kOk.
  MakePeople(30);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  ASSERT_EQ(Write(7, Person(107)), kOk);
  std::string record;
  std::vector<double> seen;
  ReadRecordRun(handle_, status_, 3, record, [&](double recno) {
    std::string alone;
    // Reading the same record on its own in the middle of the run also shows that another read
    // does not disturb the run.
    ReadRecord(handle_, status_, recno, alone);
    EXPECT_EQ(record, alone) << recno;
    seen.push_back(recno);
    return true;
  });
  EXPECT_EQ(status_, kBadRecordNumber);  // past the last record
  // Records 3 to 30 inclusive.
  ASSERT_EQ(seen.size(), 28u);
  EXPECT_EQ(seen.front(), 3);
  EXPECT_EQ(seen.back(), 30);

  // The visit returns false at record 7, and the buffer keeps that record. It is the changed one,
  // so in caching mode the run has to see the waiting write.
  ReadRecordRun(handle_, status_, 1, record, [&](double recno) { return recno < 7; });
  EXPECT_EQ(status_, kOk);
  EXPECT_EQ(record, Person(107));
  std::int16_t bad = 0;
  ReadRecordRun(bad, status_, 1, record, [](double) { return true; });
  EXPECT_EQ(status_, kBadHandle);
}

// The numbers include a fraction below 1, one too large for 32 bits and a NaN, which compares
// false with everything and so slips past a check written as a plain comparison.
TEST_P(DataModeTest, RecordNumbersOutOfRange) {
  MakePeople(3);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  for (const double recno : {0.0, 0.5, 4.0, -1.0, 1e12, std::nan("")}) {
    std::string record = "kept";
    EXPECT_EQ(Read(recno, record), kBadRecordNumber) << recno;
    EXPECT_EQ(record, "kept");
  }
  // 0 and 4 are missing from this list because for a write they mean an append. 5 would leave a
  // gap after record 3.
  for (const double recno : {5.0, -1.0, 1e12}) {
    EXPECT_EQ(Write(recno, Person(1)), kBadRecordNumber) << recno;
  }
  EXPECT_EQ(RecordCount(), 3);
}

// Refused writes must not mark the file as changed, or the close would rewrite the header with
// today's date and the final comparison would fail.
TEST_P(DataModeTest, AFailedWriteChangesNothing) {
  MakePeople(3);
  const Bytes before = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  double recno = 0;
  // Dropping the flag leaves 22 bytes. The append is refused, and the number stays 0 because no
  // record was given one.
  WriteRecord(handle_, status_, recno, Person(4).substr(1));
  EXPECT_EQ(status_, kBadRecordLength);
  EXPECT_EQ(recno, 0);
  EXPECT_EQ(Write(2, Person(2) + " "), kBadRecordLength);
  EXPECT_EQ(Write(5, Person(5)), kBadRecordNumber);
  EXPECT_EQ(RecordCount(), 3);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF"), before);  // not even the header was rewritten
}

// Direct mode only, where the record goes to the file during the write itself and meets the fault
// there. The failed append must neither raise the count nor cause a header write at the close.
TEST_F(DataTest, AWriteFaultLeavesCountAndChangedMark) {
  MakePeople(3);
  const Bytes before = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(Open("PEOPLE", 0), kOk);
  files_.FailNth(1, kWriteFault, Call::kWrite);
  EXPECT_EQ(Write(4, Person(4)), kWriteFault);
  EXPECT_EQ(RecordCount(), 3);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF"), before);
}

TEST_P(DataModeTest, AppendingAndClosingRewritesTheHeader) {
  MakePeople(2);
  Bytes before = files_.Get("PEOPLE.DBF");
  // Sets two bytes in the descriptor of AGE that the engine does not need, to show that a header
  // rewrite keeps them instead of building the descriptors afresh.
  dbf::Put16(before.data() + 32 + 32 + 12, 11);  // a data address as python3-dbf writes it
  files_.Put("PEOPLE.DBF", before);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  for (int i = 3; i <= 5; ++i) ASSERT_EQ(Write(i, Person(i)), kOk);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(handle_, 0);
  const Bytes& file = files_.Get("PEOPLE.DBF");
  EXPECT_EQ(Count(file), 5u);
  EXPECT_EQ(file[1], 126);
  EXPECT_EQ(file[2], 12);
  EXPECT_EQ(file[3], 22);
  // 161 + 5 * 23 + 1 = 277 bytes.
  ASSERT_EQ(file.size(), kHeaderLength + 5 * kRecordLength + 1);
  EXPECT_EQ(file.back(), dbf::kEndOfFile);
  // Everything else of the header is as it was.
  for (std::size_t i = 8; i < kHeaderLength; ++i) EXPECT_EQ(file[i], before[i]) << i;

  // Opened once more to show that the new date and count are also what the engine itself reads
  // back.
  ASSERT_EQ(Open("PEOPLE"), kOk);
  std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
  EXPECT_EQ(date, "12/22/26");
  EXPECT_EQ(count, 5);
}

// The extra tail and the odd data address would be lost if the close wrote a tidy file, so equal
// bytes prove that nothing was written. Both modes are tried on the same file in turn.
TEST_F(DataTest, ClosingAFileThatWasOnlyReadTouchesNothing) {
  MakePeople(3);
  Bytes bytes = files_.Get("PEOPLE.DBF");
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});  // bytes after the end byte
  dbf::Put16(bytes.data() + 32 + 12, 77);     // a data address as another program left it
  files_.Put("PEOPLE.DBF", bytes);
  for (const std::int16_t mode : {0, 4}) {
    ASSERT_EQ(Open("PEOPLE", mode), kOk);
    std::string record;
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(Read(i, record), kOk);
    ASSERT_EQ(Close(), kOk);
    EXPECT_EQ(files_.Get("PEOPLE.DBF"), bytes);
  }
}

// A second open is refused while the first lasts, must not leave another file open, and does not
// harm the first handle.
TEST_F(DataTest, AnOpenDataFileIsLockedUntilItsClose) {
  MakePeople(2);
  const Bytes before = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(Open("PEOPLE"), kOk);
  // Open resets handle_, so the first handle is kept here and put back before the close.
  const std::int16_t first = handle_;
  EXPECT_EQ(Open("PEOPLE"), kSharingViolation);
  EXPECT_EQ(handle_, 0);
  EXPECT_EQ(files_.OpenCount(), 1);
  EXPECT_EQ(files_.Get("PEOPLE.DBF"), before);
  handle_ = first;
  ASSERT_EQ(Close(), kOk);
  ASSERT_EQ(Open("PEOPLE"), kOk);
}

// The first appended record overwrites the old end byte, and mode 2 writes no new one, so the file
// stops right after record 4. The header still counts two records.
TEST_P(DataModeTest, CloseWithModeTwoLeavesTheHeaderAndEndsAfterTheLastRecord) {
  MakePeople(2);
  const Bytes before = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  ASSERT_EQ(Write(3, Person(3)), kOk);
  ASSERT_EQ(Write(4, Person(4)), kOk);
  ASSERT_EQ(Close(2), kOk);
  const Bytes& file = files_.Get("PEOPLE.DBF");
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + kHeaderLength, file.begin()));
  // No end byte, and nothing of the cached block past the last record.
  ASSERT_EQ(file.size(), kHeaderLength + 4 * kRecordLength);
  EXPECT_EQ(std::string(file.begin() + kHeaderLength + 2 * kRecordLength, file.end()), Person(3) + Person(4));
}

// The counterpart of the test above: without an append the old end byte is still in place, so the
// file must not be cut to the end of its last record.
TEST_F(DataTest, ChangesInPlaceClosedWithModeTwoKeepTheFileLength) {
  MakePeople(2);
  const std::size_t length = files_.Get("PEOPLE.DBF").size();
  ASSERT_EQ(Open("PEOPLE", 4), kOk);
  ASSERT_EQ(Write(1, Person(7)), kOk);
  ASSERT_EQ(Close(2), kOk);
  const Bytes& file = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(file.size(), length);
  EXPECT_EQ(file.back(), dbf::kEndOfFile);
  EXPECT_EQ(std::string(file.begin() + kHeaderLength, file.begin() + kHeaderLength + kRecordLength), Person(7));
}

// A cached block has 512 bytes, but three records end at byte 230, and the write-back has to stop
// there. The end byte arrives with the close and makes it 231.
TEST_F(DataTest, CachedBlocksWrittenBackWhileOpenStopAfterTheLastRecord) {
  MakePeople(2);
  ASSERT_EQ(Open("PEOPLE", 4), kOk);
  ASSERT_EQ(Write(3, Person(3)), kOk);
  std::int16_t status = -1;
  WriteBackCachedBlocks(status);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF").size(), kHeaderLength + 3 * kRecordLength);
  ASSERT_EQ(Close(0), kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF").size(), kHeaderLength + 3 * kRecordLength + 1);
}

// In mode 0 a failed close can be tried again, because the file and its handle stay; in mode 1 the
// handle is given up although the error is reported.
TEST_F(DataTest, AHeaderThatCannotBeWrittenKeepsTheFileOpenInModeZero) {
  MakePeople(2);
  ASSERT_EQ(Open("PEOPLE", 0), kOk);
  ASSERT_EQ(Write(3, Person(3)), kOk);
  // Armed after the record is written, which in direct mode has already reached the file, so the
  // write that fails belongs to the close.
  files_.FailNth(1, kWriteFault, Call::kWrite);
  const std::int16_t handle = handle_;
  EXPECT_EQ(Close(0), kWriteFault);
  EXPECT_EQ(handle_, handle);
  EXPECT_EQ(files_.OpenCount(), 1);
  ASSERT_EQ(Close(0), kOk);
  // The second attempt must still know that the header is out of date.
  EXPECT_EQ(Count(files_.Get("PEOPLE.DBF")), 3u);

  ASSERT_EQ(Open("PEOPLE", 0), kOk);
  ASSERT_EQ(Write(4, Person(4)), kOk);
  files_.FailNth(1, kWriteFault, Call::kWrite);
  EXPECT_EQ(Close(1), kWriteFault);
  EXPECT_EQ(handle_, 0);
  EXPECT_EQ(files_.OpenCount(), 0);
}

// Here the changed record itself is still in the cache when the fault strikes. Closing anyway
// would lose it, so the handle has to stay valid until a later close succeeds.
TEST_F(DataTest, CachedChangesThatCannotBeWrittenKeepTheFileOpen) {
  MakePeople(2);
  ASSERT_EQ(Open("PEOPLE", 4), kOk);
  ASSERT_EQ(Write(1, Person(9)), kOk);
  files_.FailNth(1, kWriteFault, Call::kWrite);
  EXPECT_EQ(Close(0), kWriteFault);
  EXPECT_NE(handle_, 0);
  ASSERT_EQ(Close(0), kOk);
  const Bytes& file = files_.Get("PEOPLE.DBF");
  EXPECT_EQ(std::string(file.begin() + kHeaderLength, file.begin() + kHeaderLength + kRecordLength), Person(9));
}

// The cut happens at once and leaves no end byte, so the file first has 161 + 46 = 207 bytes; the
// close adds the byte. The change waiting in the cache must outlive the cut, since record 1 is
// kept.
TEST_P(DataModeTest, SetRecordCountCutsTheFile) {
  MakePeople(5);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  ASSERT_EQ(Write(1, Person(5)), kOk);  // in caching mode still in the cache
  SetRecordCount(handle_, status_, 2);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF").size(), kHeaderLength + 2 * kRecordLength);
  EXPECT_EQ(RecordCount(), 2);
  std::string record;
  EXPECT_EQ(Read(3, record), kBadRecordNumber);
  ASSERT_EQ(Read(1, record), kOk);
  EXPECT_EQ(record, Person(5));
  // 3e9 would fit an unsigned 32-bit count but not a signed one, and it is refused.
  for (const double bad : {-1.0, 3e9}) {
    SetRecordCount(handle_, status_, bad);
    EXPECT_EQ(status_, kBadRecordNumber);
  }
  ASSERT_EQ(Close(), kOk);
  const Bytes& file = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(file.size(), kHeaderLength + 2 * kRecordLength + 1);
  EXPECT_EQ(file.back(), dbf::kEndOfFile);
  EXPECT_EQ(Count(file), 2u);
  EXPECT_EQ(std::string(file.begin() + kHeaderLength, file.begin() + kHeaderLength + kRecordLength), Person(5));
}

// The old contents must not reappear from cached blocks once the records have been cut off.
TEST_P(DataModeTest, RecordsCutOffAndCountedInAgainReadAsTheFileHoldsThem) {
  MakePeople(30);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  std::string record;
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(Read(i, record), kOk);  // every block cached in mode 4
  SetRecordCount(handle_, status_, 10);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(Read(11, record), kBadRecordNumber);
  // Counting the records in again lengthens the file with zero bytes.
  SetRecordCount(handle_, status_, 30);
  ASSERT_EQ(status_, kOk);
  // Record 11 starts at byte 391, in the first 512-byte block together with the kept records,
  // while 20 and 30 lie in the second. That covers both a block that was cut in part and one that
  // was dropped whole.
  for (int i : {11, 20, 30}) {
    ASSERT_EQ(Read(i, record), kOk) << i;
    EXPECT_EQ(record, std::string(kRecordLength, '\0')) << i;
  }
  ASSERT_EQ(Read(10, record), kOk);
  EXPECT_EQ(record, Person(10));
}

// The header still counts three records, so the count alone would let record 3 through; the file's
// real length has to be checked as well.
TEST_P(DataModeTest, ARecordTheFileDoesNotWhollyHoldIsRefused) {
  MakePeople(3);
  Bytes bytes = files_.Get("PEOPLE.DBF");
  bytes.resize(kHeaderLength + 2 * kRecordLength + 10);  // half of record 3, no end byte
  files_.Put("PEOPLE.DBF", bytes);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  std::string record;
  ASSERT_EQ(Read(2, record), kOk);
  record = "kept";
  EXPECT_EQ(Read(3, record), kBadRecordNumber);
  EXPECT_EQ(record, "kept");
  // Rewriting it makes it whole.
  ASSERT_EQ(Write(3, Person(3)), kOk);
  ASSERT_EQ(Read(3, record), kOk);
  EXPECT_EQ(record, Person(3));
}

// Writing where the header's count points would leave a hole of undefined records between the
// third and the new one. The test therefore accepts no growth at all, even after the close.
TEST_P(DataModeTest, ACountPastTheFilesEndNeverMakesTheFileGrowAGap) {
  MakePeople(3);
  Bytes bytes = files_.Get("PEOPLE.DBF");
  bytes[4] = 60;  // the header promises 60 records; the file holds 3
  files_.Put("PEOPLE.DBF", bytes);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  EXPECT_EQ(Write(0, Person(4)), kBadRecordNumber);   // an append after record 60
  EXPECT_EQ(Write(10, Person(4)), kBadRecordNumber);  // a record past the end
  ASSERT_EQ(Write(2, Person(5)), kOk);                // records the file holds stay writable
  std::int16_t status = 0;
  engine::CloseData(handle_, status, 0);
  ASSERT_EQ(status, kOk);
  EXPECT_LE(files_.Get("PEOPLE.DBF").size(), bytes.size());
}

// Armed after the open, so that the header is read undisturbed. The fault strikes once, and the
// second read must go to the file again instead of using whatever the failed one left.
TEST_P(DataModeTest, ReadErrorsAreReported) {
  MakePeople(3);
  ASSERT_EQ(Open("PEOPLE", GetParam()), kOk);
  files_.FailNth(1, kReadFault, Call::kRead);
  std::string record;
  EXPECT_EQ(Read(2, record), kReadFault);
  ASSERT_EQ(Read(2, record), kOk);
  EXPECT_EQ(record, Person(2));
}

// Six of the record's 23 bytes lie in block 0 and 17 in block 1. If the first part were changed
// before the second block was fetched, the failure would leave a record half old and half new.
TEST_F(DataTest, ACachedWriteWhoseSecondBlockCannotBeReadChangesNothing) {
  // Record 16 runs from byte 506 of block 0 into block 1.
  MakePeople(20);
  const Bytes before = files_.Get("PEOPLE.DBF");
  ASSERT_EQ(Open("PEOPLE", 4), kOk);
  std::string record;
  ASSERT_EQ(Read(1, record), kOk);  // block 0 is in the cache now, block 1 is not
  files_.FailNth(1, kReadFault, Call::kRead);
  EXPECT_EQ(Write(16, Person(99)), kReadFault);
  EXPECT_EQ(RecordCount(), 20);
  ASSERT_EQ(Read(16, record), kOk);
  EXPECT_EQ(record, Person(16, ' '));
  ASSERT_EQ(Close(), kOk);
  // A write that failed must not count as a change either, so the close leaves the header's date
  // alone.
  EXPECT_EQ(files_.Get("PEOPLE.DBF"), before);
}

// Guards against block numbers kept in 16 bits. 8300 records of 4096 bytes take 33,996,800 bytes,
// while 65,536 blocks of 512 reach only 33,554,432.
TEST_F(DataTest, CachingModeReadsPastThirtyTwoMegabytes) {
  // 4096-byte records: 8300 of them end beyond block 65,535.
  std::vector<NewField> fields;
  // 16 * 254 + 31 + 1 for the flag = 4096 bytes, the largest record length allowed.
  for (int i = 0; i < 16; ++i) fields.push_back({"F" + std::to_string(i), 'C', 254, 0});
  fields.push_back({"LAST", 'C', 31, 0});
  ASSERT_EQ(CreateDataFile("BIG", fields), kOk);
  Bytes bytes = files_.Get("BIG.DBF");
  const std::size_t header = dbf::Get16(bytes.data() + 8);
  ASSERT_EQ(dbf::Get16(bytes.data() + 10), 4096);
  constexpr std::uint32_t kRecords = 8300;
  bytes.resize(header + static_cast<std::size_t>(kRecords) * 4096, ' ');
  // The extra 1 skips the flag byte of the last record.
  std::memcpy(bytes.data() + header + (kRecords - 1) * 4096ull + 1, "last one", 8);
  bytes.push_back(dbf::kEndOfFile);
  dbf::Put32(bytes.data() + 4, kRecords);
  files_.Put("BIG.DBF", std::move(bytes));

  ASSERT_EQ(Open("BIG", 4), kOk);
  std::string record;
  ASSERT_EQ(Read(kRecords, record), kOk);
  EXPECT_EQ(record.substr(1, 8), "last one");
  record.replace(1, 8, "LAST ONE");
  // One change in place and one append, both beyond the range a 16-bit block number could reach.
  ASSERT_EQ(Write(kRecords, record), kOk);
  ASSERT_EQ(Write(kRecords + 1, record), kOk);
  ASSERT_EQ(Close(), kOk);
  const Bytes& file = files_.Get("BIG.DBF");
  EXPECT_EQ(file.size(), header + (kRecords + 1) * 4096ull + 1);
  EXPECT_EQ(std::string(file.begin() + static_cast<long>(header + (kRecords - 1) * 4096ull + 1),
                        file.begin() + static_cast<long>(header + (kRecords - 1) * 4096ull + 9)),
            "LAST ONE");
}

// ---- Damaged and unusual files ---------------------------------------------

// A dBASE III file of `fields` character fields of width 1 and one record.
Bytes ManyFields(int fields) {
  // With 128 fields this is 32 + 4096 + 1 = 4129 bytes.
  const std::size_t header = 32 + 32 * static_cast<std::size_t>(fields) + 1;
  Bytes bytes(header, 0);
  bytes[0] = dbf::kVersion3;
  dbf::Put32(bytes.data() + 4, 1);
  dbf::Put16(bytes.data() + 8, static_cast<std::uint32_t>(header));
  dbf::Put16(bytes.data() + 10, static_cast<std::uint32_t>(fields + 1));
  for (int i = 0; i < fields; ++i) {
    // Within a 32-byte descriptor the name comes first, padded by the zeros already there, with
    // the type at byte 11 and the width at byte 16.
    std::uint8_t* d = bytes.data() + 32 + 32 * i;
    const std::string name = "F" + std::to_string(i);
    std::memcpy(d, name.data(), name.size());
    d[11] = 'C';
    d[16] = 1;
  }
  bytes[header - 1] = dbf::kTerminator;
  // The single record, one byte longer than the number of fields because of its flag, which is "x"
  // here too.
  bytes.insert(bytes.end(), static_cast<std::size_t>(fields + 1), 'x');
  bytes.push_back(dbf::kEndOfFile);
  return bytes;
}

// Each case damages a fresh copy of a good file and expects the open to refuse it without leaving
// it open or altering it. Two texts are compared: the engine's short reason and the sentence shown
// to the user, which DescribeDataRefusal must find by itself, given only the name.
TEST_F(DataTest, DamagedHeadersAreRefusedAndLeftAlone) {
  MakePeople(2);
  const Bytes good = files_.Get("PEOPLE.DBF");
  const std::string shortHeader = "header shorter than it says";
  const std::string noTerminator = "no terminator inside the header";
  const std::string widths = "widths do not add up to the record length";
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string why;
    std::string said;  // what the user is told
  };
  const std::string endsInHeader = "the file ends inside its header";
  const std::string noEndMark = "the list of fields has no end mark (0x0D) inside the header";
  // Bytes 8 and 9 hold the header length and 10 and 11 the record length; the descriptors start at
  // 32 with type at 11 and width at 16. So b[32 + 16] = 9 narrows NAME by one, and the fields take
  // 1 + 9 + 3 + 8 + 1 = 22 bytes against the 23 in the header.
  const std::vector<Case> cases = {
      {"empty file", [](Bytes& b) { b.clear(); }, shortHeader, "the file is empty"},
      {"truncated fixed header", [](Bytes& b) { b.resize(20); }, shortHeader, endsInHeader},
      {"truncated descriptors", [](Bytes& b) { b.resize(100); }, shortHeader, endsInHeader},
      {"version 0x05", [](Bytes& b) { b[0] = 0x05; }, "unknown version", "not a dBASE file (version byte 0x05)"},
      {"dBASE 7", [](Bytes& b) { b[0] = 0x04; }, "unknown version",
       "a dBASE 7 table (version byte 0x04), not read here"},
      {"header length 32", [](Bytes& b) { dbf::Put16(b.data() + 8, 32); }, "header length out of range",
       "a header of 32 bytes, too short for a field"},
      {"header length 4131", [](Bytes& b) { dbf::Put16(b.data() + 8, 4131); }, "header length out of range",
       "a header of 4131 bytes, at most 4130"},
      {"header length past the file", [](Bytes& b) { dbf::Put16(b.data() + 8, 4000); }, shortHeader, endsInHeader},
      {"record length 4097", [](Bytes& b) { dbf::Put16(b.data() + 10, 4097); }, "record length out of range",
       "records of 4097 bytes, at most 4096"},
      {"widths one short", [](Bytes& b) { b[32 + 16] = 9; }, widths, "the fields take 22 bytes a record, the header says 23"},
      {"widths one long", [](Bytes& b) { dbf::Put16(b.data() + 10, kRecordLength - 1); }, widths,
       "the fields take 23 bytes a record, the header says 22"},
      {"unknown type letter", [](Bytes& b) { b[32 + 32 + 11] = 'X'; }, "unknown type letter", "field AGE has type X"},
      {"missing terminator", [](Bytes& b) { dbf::Put16(b.data() + 8, kHeaderLength + 1); b[kHeaderLength - 1] = ' '; },
       noTerminator, noEndMark},
      {"terminator outside the header", [](Bytes& b) { dbf::Put16(b.data() + 8, kHeaderLength - 1); }, noTerminator,
       noEndMark},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    files_.Put("PEOPLE.DBF", bytes);
    handle_ = 3;
    EXPECT_EQ(Open("PEOPLE", 4), kNotDbf) << c.what;
    EXPECT_EQ(LastDataDamage(), c.why) << c.what;
    EXPECT_EQ(handle_, 0) << c.what;
    EXPECT_EQ(files_.OpenCount(), 0) << c.what;
    EXPECT_EQ(files_.Get("PEOPLE.DBF"), bytes) << c.what;
    std::string said;
    EXPECT_EQ(DescribeDataRefusal("people", said), kOk) << c.what;
    EXPECT_EQ(said, c.said) << c.what;
    EXPECT_EQ(files_.OpenCount(), 0) << c.what;
  }
  // A file the engine opens breaks no limit.
  files_.Put("PEOPLE.DBF", good);
  std::string said = "?";
  EXPECT_EQ(DescribeDataRefusal("PEOPLE", said), kNotDbf);
  EXPECT_EQ(said, "");
  EXPECT_EQ(DescribeDataRefusal("NOTHERE", said), kFileNotFound);
  // Every slot and header buffer was given back: ten files fit at once.
  for (int i = 0; i < 10; ++i) {
    files_.Put("PEOPLE" + std::to_string(i) + ".DBF", good);
    ASSERT_EQ(Open("PEOPLE" + std::to_string(i)), kOk) << i;
  }
}

// These files depart from the plain layout in ways other programs produce, and must open, read and
// close without one byte being changed.
TEST_F(DataTest, FilesFromTheWildAreAccepted) {
  MakePeople(2);
  const Bytes good = files_.Get("PEOPLE.DBF");
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::uint8_t memo;
  };
  // The last column is the memo value expected from GetDataInfo. Where a case alters the version
  // byte, that byte decides it: 0x83 has a memo file, 0x13 has none.
  const std::vector<Case> cases = {
      {"version 0x83", [](Bytes& b) { b[0] = 0x83; }, 1},
      {"version bit 4", [](Bytes& b) { b[0] = 0x13; }, 0},
      {"lower-case type letters", [](Bytes& b) { b[32 + 11] = 'c'; b[32 + 32 + 11] = 'n'; }, 0},
      {"no end byte", [](Bytes& b) { b.pop_back(); }, 0},
      {"bytes after the end byte", [](Bytes& b) { b.insert(b.end(), 600, 'z'); }, 0},
      {"garbage after a name's zero byte", [](Bytes& b) { b[32 + 5] = 'Q'; b[32 + 9] = 'R'; }, 0},
      {"bytes after the terminator",
       [](Bytes& b) {
         // The extra bytes push the records to 166, and the header length is raised by the same
         // five, so records have to be found through that length and not right after the
         // terminator.
         b.insert(b.begin() + kHeaderLength, {0x00, 'j', 'u', 'n', 'k'});
         dbf::Put16(b.data() + 8, kHeaderLength + 5);
       },
       0},
      {"reserved bytes set", [](Bytes& b) { std::memset(b.data() + 12, 0x55, 20); }, 0},
      // FoxPro wrote 0x0A where the header length says the list ends.
      {"another end byte at the header length", [](Bytes& b) { b[kHeaderLength - 1] = 0x0A; }, 0},
      {"dBASE IV with its memo", [](Bytes& b) { b[0] = 0x8B; }, 1},
      {"dBASE IV 0x7B", [](Bytes& b) { b[0] = 0x7B; }, 1},
      {"FoxPro 2.x", [](Bytes& b) { b[0] = 0xF5; }, 1},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.change(bytes);
    files_.Put("PEOPLE.DBF", bytes);
    ASSERT_EQ(Open("PEOPLE", 4), kOk) << c.what;
    std::string record;
    ASSERT_EQ(Read(2, record), kOk) << c.what;
    EXPECT_EQ(record, Person(2)) << c.what;
    std::int16_t type = 0, memo = 9, fields = 0, reclen = 0;
    double count = 0;
    std::string date;
    GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
    EXPECT_EQ(memo, c.memo) << c.what;
    std::int16_t field = 0;
    std::string name = "name", value;
    GetField(handle_, status_, field, name, value, record);
    EXPECT_EQ(status_, kOk) << c.what;
    ASSERT_EQ(Close(), kOk);
    EXPECT_EQ(files_.Get("PEOPLE.DBF"), bytes) << c.what;
  }
}

// Damages one to four bytes in each of 3000 rounds and sometimes cuts the file short. Whatever
// comes out must be either refused with an explanation or readable without a crash, and the bytes
// must stay as they were.
TEST_F(DataTest, RandomlyDamagedFilesNeverCrashAndAreNeverWritten) {
  MakePeople(6);
  const Bytes good = files_.Get("PEOPLE.DBF");
  // A fixed seed makes the rounds repeatable, so the round number in a failure message leads back
  // to the same file.
  std::uint32_t seed = 2024;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after very few steps, so the bottom eight are
    // dropped.
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = good;
    for (std::uint32_t k = next(4) + 1; k > 0; --k) {
      // The range goes two bytes past the header and so reaches the flag and first name byte of
      // record 1.
      bytes[next(kHeaderLength + 2)] = static_cast<std::uint8_t>(next(256));
    }
    // About one file in four is cut, possibly down to nothing.
    if (next(4) == 0) bytes.resize(next(static_cast<std::uint32_t>(bytes.size())));
    files_.Put("PEOPLE.DBF", bytes);
    if (Open("PEOPLE", next(2) == 0 ? 0 : 4) != kOk) {
      ASSERT_EQ(files_.OpenCount(), 0) << round;
      // Every refusal is put into words.
      std::string said;
      ASSERT_EQ(DescribeDataRefusal("PEOPLE", said), kOk) << round << " " << LastDataDamage();
      ASSERT_FALSE(said.empty()) << round;
      ASSERT_EQ(files_.OpenCount(), 0) << round;
      continue;
    }
    std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
    double count = 0;
    std::string date;
    GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
    // A damaged count can run into billions, so at most twenty records are tried.
    for (double n = 1; n <= std::min(count, 20.0); ++n) {
      std::string record;
      // Not a failure: the header may count records that the file does not hold.
      if (Read(n, record) != kOk) continue;
      // The cast through an unsigned 16-bit value keeps a length with its top bit set from turning
      // into a huge number.
      ASSERT_EQ(record.size(), static_cast<std::size_t>(static_cast<std::uint16_t>(reclen))) << round;
      for (std::int16_t f = 1; f <= fields; ++f) {
        std::int16_t field = f;
        std::string name, value;
        GetField(handle_, status_, field, name, value, record);
        ASSERT_EQ(status_, kOk) << round;
      }
    }
    ASSERT_EQ(Close(), kOk) << round;
    ASSERT_EQ(files_.Get("PEOPLE.DBF"), bytes) << round;
  }
}

// Tries the limit itself, then one field more, then files with several faults at once, where the
// order of the checks decides which reason is given.
TEST_F(DataTest, AtMostOneHundredTwentyEightFields) {
  files_.Put("MANY.DBF", ManyFields(128));
  ASSERT_EQ(Open("MANY"), kOk);
  std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
  EXPECT_EQ(fields, 128);
  EXPECT_EQ(reclen, 129);
  ASSERT_EQ(Close(), kOk);

  files_.Put("MANY.DBF", ManyFields(129));
  EXPECT_EQ(Open("MANY"), kNotDbf);
  // 129 fields need 32 + 4128 + 1 = 4161 header bytes, more than the 4130 allowed, so the length
  // is refused before the fields are counted.
  EXPECT_EQ(LastDataDamage(), std::string("header length out of range"));
  EXPECT_EQ(files_.OpenCount(), 0);
  std::string said;
  EXPECT_EQ(DescribeDataRefusal("MANY", said), kOk);
  EXPECT_EQ(said, "129 fields, at most 128");

  // As GDAL writes a wide table: more fields counted than the header holds,
  // and among them a type dBASE III does not have; the count is named first.
  Bytes wide = ManyFields(282);
  wide[32 + 5 * 32 + 11] = 'F';
  files_.Put("MANY.DBF", wide);
  EXPECT_EQ(Open("MANY"), kNotDbf);
  EXPECT_EQ(DescribeDataRefusal("MANY", said), kOk);
  EXPECT_EQ(said, "282 fields, at most 128");
  Bytes typed = ManyFields(3);
  // The fifth byte, a zero, ends the name, so the message says "area" and nothing after it.
  std::memcpy(typed.data() + 32 + 32, "area\0", 5);
  typed[32 + 32 + 11] = 'G';
  files_.Put("MANY.DBF", typed);
  EXPECT_EQ(Open("MANY"), kNotDbf);
  EXPECT_EQ(DescribeDataRefusal("MANY", said), kOk);
  EXPECT_EQ(said, "field area has type G");

  // A 129th descriptor begun where the terminator belongs, inside the
  // largest header length.
  Bytes bytes = ManyFields(128);
  // Overwriting the terminator and adding one zero byte gives a header of exactly 4130 bytes. That
  // passes the length check, so this time the count of fields has to catch it.
  bytes[32 + 128 * 32] = 'G';
  bytes.insert(bytes.begin() + 32 + 128 * 32 + 1, 0);
  dbf::Put16(bytes.data() + 8, 4130);
  files_.Put("MANY.DBF", bytes);
  EXPECT_EQ(Open("MANY"), kNotDbf);
  EXPECT_EQ(LastDataDamage(), std::string("too many fields"));
  EXPECT_EQ(files_.OpenCount(), 0);
}

// An error from the system must come back as it is, not as kNotDbf, and must leave no file open at
// whichever step it occurs.
TEST_F(DataTest, OperatingSystemErrorsOfTheOpen) {
  MakePeople(1);
  for (const Call call : {Call::kOpen, Call::kRead, Call::kSize}) {
    // The open itself fails with kReadFault because kAccessDenied at that point makes the engine
    // fall back to opening for reading, as the next test shows.
    files_.FailNth(1, call == Call::kOpen ? kReadFault : kAccessDenied, call);
    EXPECT_EQ(Open("PEOPLE"), call == Call::kOpen ? kReadFault : kAccessDenied);
    EXPECT_EQ(handle_, 0);
    EXPECT_EQ(files_.OpenCount(), 0);
  }
}

// The single fault hits the first attempt to open, and the engine then opens the file for reading
// only. From there a change in place, an append, a new count and a header write must each be
// refused, while reads go on working.
TEST_F(DataTest, AFileThatCannotBeWrittenOpensForReadingAndRefusesEveryChange) {
  MakePeople(2);
  const Bytes before = files_.Get("PEOPLE.DBF");
  files_.FailNth(1, kAccessDenied, Call::kOpen);
  ASSERT_EQ(Open("PEOPLE"), kOk);
  std::string why;
  ASSERT_EQ(DataReadOnly(handle_, why), kOk);
  EXPECT_EQ(why, "the file cannot be written");
  std::string record;
  ASSERT_EQ(Read(2, record), kOk);
  EXPECT_EQ(record, Person(2));
  double recno = 1;
  WriteRecord(handle_, status_, recno, record);
  EXPECT_EQ(status_, kAccessDenied);
  recno = 0;
  WriteRecord(handle_, status_, recno, record);
  EXPECT_EQ(status_, kAccessDenied);
  SetRecordCount(handle_, status_, 1.0);
  EXPECT_EQ(status_, kAccessDenied);
  EXPECT_EQ(WriteHeaderInPlace(handle_), kAccessDenied);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(files_.Get("PEOPLE.DBF"), before);
}

// ---- dBASE II -----------------------------------------------------------------

// OLD.DBF in the dBASE II layout: NAME C8, QTY N4; dated 1985-07-04.
Bytes OldFile(const std::vector<std::string>& records) {
  Bytes bytes(dbf::kHeader2Size, 0);
  bytes[0] = dbf::kVersion2;
  dbf::Put16(bytes.data() + 1, static_cast<std::uint32_t>(records.size()));
  bytes[3] = 7;
  bytes[4] = 4;
  bytes[5] = 85;
  dbf::Put16(bytes.data() + 6, 13);
  std::memcpy(bytes.data() + 8, "NAME", 4);
  bytes[8 + 11] = 'C';
  bytes[8 + 12] = 8;
  std::memcpy(bytes.data() + 24, "QTY", 3);
  bytes[24 + 11] = 'N';
  bytes[24 + 12] = 4;
  bytes[24 + 15] = 1;
  bytes[40] = dbf::kTerminator;
  for (const std::string& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  bytes.push_back(dbf::kEndOfFile);
  return bytes;
}

// Runs in caching mode through reading, field information and an append, and then checks that the
// close wrote the count and date where this layout keeps them.
TEST_F(DataTest, DbaseTwoFilesOpenReadAndAppend) {
  files_.Put("OLD.DBF", OldFile({" apples  12.5", "*pears    3.0"}));
  std::int16_t type = 0;
  OpenData(handle_, status_, "old", type, 4);
  ASSERT_EQ(status_, kOk);
  EXPECT_EQ(type, 2);
  std::int16_t memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(reclen, 13);
  EXPECT_EQ(date, "07/04/85");
  std::int16_t field = 2, width = 0, decimals = 0;
  std::string name, letter;
  GetFieldInfo(handle_, status_, field, name, letter, width, decimals);
  EXPECT_EQ(name, "QTY");
  EXPECT_EQ(letter, "N");
  EXPECT_EQ(width, 4);
  EXPECT_EQ(decimals, 1);
  std::string record;
  ASSERT_EQ(Read(2, record), kOk);
  EXPECT_EQ(record, "*pears    3.0");
  // Twelve bytes, one blank too few for the 13 of a record; the next line has the right length.
  ASSERT_EQ(Write(3, " plums   7.0"), kBadRecordLength);
  ASSERT_EQ(Write(3, " plums    7.0"), kOk);
  ASSERT_EQ(Close(), kOk);
  const Bytes& file = files_.Get("OLD.DBF");
  EXPECT_EQ(dbf::Get16(file.data() + 1), 3);
  // Month, day, year, unlike dBASE III, where the year comes first.
  EXPECT_EQ(file[3], 12);
  EXPECT_EQ(file[4], 22);
  EXPECT_EQ(file[5], 126);
  ASSERT_EQ(file.size(), dbf::kHeader2Size + 3 * 13 + 1);
  // The last 13 bytes before the end byte.
  EXPECT_EQ(std::string(file.end() - 14, file.end() - 1), " plums    7.0");
}

// Byte 14 of a dBASE II header lies in the first field's name: it is never
// the change mark, neither read at open nor written by a commit.
TEST_F(DataTest, DbaseTwoFilesHaveNoChangeMark) {
  Bytes bytes = OldFile({" apples  12.5"});
  // Fills bytes 8 to 15, so byte 14 is the "T" near the end of the name. Were it read as the mark,
  // this file would look interrupted.
  std::memcpy(bytes.data() + 8, "QUANTITY", 8);
  ASSERT_NE(bytes[dbf::kChangeMark], 0);
  files_.Put("OLD.DBF", bytes);
  ASSERT_EQ(Open("OLD", 4), kOk);
  // Starts as true, so the check below proves that the call really set it to false.
  bool interrupted = true;
  ChangeWasInterrupted(handle_, status_, interrupted);
  EXPECT_EQ(status_, kOk);
  EXPECT_FALSE(interrupted);
  BeginChange(handle_, status_);
  ASSERT_EQ(status_, kOk);
  ASSERT_EQ(Write(2, " plums    7.0"), kOk);
  std::int16_t no_index = 0;
  CommitChange(handle_, no_index, status_);
  EXPECT_EQ(status_, kOk);
  // Looked at after the commit and before the close, the point at which a mark put into this byte
  // would show.
  EXPECT_EQ(files_.Get("OLD.DBF")[dbf::kChangeMark], 'T');
  ClearInterruptedChange(handle_, status_);
  EXPECT_EQ(status_, kOk);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(std::string(files_.Get("OLD.DBF").begin() + 8, files_.Get("OLD.DBF").begin() + 16), "QUANTITY");
}

// The count has two bytes in this layout, so 65536 would wrap to 0 in the header.
TEST_F(DataTest, DbaseTwoCountsStopAt65535) {
  Bytes bytes = OldFile({" apples  12.5"});
  // The header claims 65535 records although the file holds one, which saves building them.
  dbf::Put16(bytes.data() + 1, 65535);
  files_.Put("OLD.DBF", bytes);
  ASSERT_EQ(Open("OLD"), kOk);
  EXPECT_EQ(Write(65536, " plums    7.0"), kBadRecordNumber);
  EXPECT_EQ(Write(0, " plums    7.0"), kBadRecordNumber);
  SetRecordCount(handle_, status_, 65536);
  EXPECT_EQ(status_, kBadRecordNumber);
  // Lowering the count is allowed and makes it agree with the file again; the close then stores
  // it.
  SetRecordCount(handle_, status_, 1);
  EXPECT_EQ(status_, kOk);
  ASSERT_EQ(Close(), kOk);
  EXPECT_EQ(dbf::Get16(files_.Get("OLD.DBF").data() + 1), 1);
}

// The same promise as for dBASE III: a damaged header is refused, the file is closed again and its
// bytes stay untouched.
TEST_F(DataTest, DamagedDbaseTwoFiles) {
  const Bytes good = OldFile({" apples  12.5"});
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"truncated header", [](Bytes& b) { b.resize(300); }},
      {"record length 1025", [](Bytes& b) { dbf::Put16(b.data() + 6, 1025); }},
      {"date type letter", [](Bytes& b) { b[8 + 11] = 'D'; }},
      {"widths do not add up", [](Bytes& b) { b[8 + 12] = 7; }},
      {"no terminator", [](Bytes& b) {
         // Fills the descriptor slots from the terminator onwards with a name letter and a valid
         // type, so that the list of fields finds no end and the type letter cannot be the reason
         // for refusal.
         for (std::size_t at = 40; at < dbf::kHeader2Size; at += 16) {
           b[at] = 'A';
           b[at + 11] = 'C';
         }
       }},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    files_.Put("OLD.DBF", bytes);
    EXPECT_EQ(Open("OLD"), kNotDbf) << c.what;
    EXPECT_EQ(files_.OpenCount(), 0) << c.what;
    EXPECT_EQ(files_.Get("OLD.DBF"), bytes) << c.what;
  }
}

// ---- New files -------------------------------------------------------------------

TEST_F(DataTest, CreateDataFileChecksItsFields) {
  struct Case {
    const char* what;
    std::vector<NewField> fields;
    std::int16_t status;
  };
  const std::vector<Case> cases = {
      {"no fields", {}, kNoFieldsDefined},
      {"bad name", {{"1ST", 'C', 5, 0}}, kBadFieldName},
      {"long name", {{"ELEVENCHARS", 'C', 5, 0}}, kBadFieldName},
      {"name used twice", {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}, kFieldNameUsed},
      {"type letter", {{"A", 'X', 5, 0}}, kBadFileType},
      {"width 0", {{"A", 'C', 0, 0}}, kBadFieldLength},
      {"width 255", {{"A", 'C', 255, 0}}, kBadFieldLength},
      {"numeric width 20", {{"A", 'N', 20, 0}}, kBadFieldLength},
      {"decimals", {{"A", 'N', 5, 4}}, kTooManyDecimals},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDataFile("NEW", c.fields), c.status) << c.what;
    EXPECT_FALSE(files_.Has("NEW.DBF")) << c.what;
  }
  std::vector<NewField> wide;
  // 17 * 254 + 1 = 4319 bytes, above the limit of 4096, although each field is valid by itself.
  for (int i = 0; i < 17; ++i) wide.push_back({"F" + std::to_string(i), 'C', 254, 0});
  EXPECT_EQ(CreateDataFile("NEW", wide), kRecordTooLong);
  // The fields all have the same name, so the expected status also shows that their number is
  // checked before repeated names are.
  std::vector<NewField> many(129, NewField{"A", 'L', 1, 0});
  EXPECT_EQ(CreateDataFile("NEW", many), kTooManyFields);
  EXPECT_FALSE(files_.Has("NEW.DBF"));
}

// File name, field name and type letter are given in small letters and stored in capitals. The
// memo field is given width 0 and gets 10, which is also what the record length counts.
TEST_F(DataTest, CreateDataFileWritesAnEmptyFileAndItsMemoFile) {
  ASSERT_EQ(CreateDataFile("notes", {{"title", 'c', 20, 0}, {"body", 'M', 0, 0}, {"price", 'N', 8, 2}}), kOk);
  const Bytes& file = files_.Get("NOTES.DBF");
  // 32 + 3 * 32 + 1 + 1 = 130 bytes: the header and an end byte, with no records.
  ASSERT_EQ(file.size(), 32u + 3 * 32 + 1 + 1);
  EXPECT_EQ(file[0], 0x83);
  EXPECT_EQ(file[1], 126);
  EXPECT_EQ(Count(file), 0u);
  EXPECT_EQ(dbf::Get16(file.data() + 10), 1 + 20 + 10 + 8);
  EXPECT_EQ(std::string(file.begin() + 32, file.begin() + 43), std::string("TITLE\0\0\0\0\0\0", 11));
  EXPECT_EQ(file[32 + 32 + 16], 10);
  EXPECT_EQ(file[32 + 64 + 17], 2);
  EXPECT_EQ(file.back(), dbf::kEndOfFile);
  const Bytes& memo = files_.Get("NOTES.DBT");
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(dbf::Get32(memo.data()), 1u);

  EXPECT_EQ(CreateDataFile("notes", {{"TITLE", 'C', 20, 0}}), kFileExists);
  // Takes away the data file and leaves NOTES.DBT, so the next creation can fail only because of
  // the memo file. It must then leave no data file behind either.
  files_.Remove("NOTES.DBF");
  EXPECT_EQ(CreateDataFile("notes", {{"BODY", 'M', 10, 0}}), kFileExists);  // its memo file is there
  EXPECT_FALSE(files_.Has("NOTES.DBF"));
  ASSERT_EQ(CreateDataFile("notes", {{"TITLE", 'C', 20, 0}}, true), kOk);

  ASSERT_EQ(Open("NOTES"), kOk);
  // A file just created has to accept its first record: 21 blanks are the flag and the 20 bytes of
  // TITLE, and the append is given number 1.
  double recno = 0;
  WriteRecord(handle_, status_, recno, std::string(21, ' '));
  EXPECT_EQ(status_, kOk);
  EXPECT_EQ(recno, 1);
  ASSERT_EQ(Close(), kOk);
  // 32 + 32 + 1 + 21 + 1 = 87 bytes, so the record took the place of the old end byte and a new
  // one follows it.
  EXPECT_EQ(files_.Get("NOTES.DBF").size(), 32u + 32 + 1 + 21 + 1);
}

}  // namespace
}  // namespace engine
