/*
 * Checks the status texts, the file-name rule and how engine operations report failure. Two
 * table-driven tests call ErrorText and NormaliseFileName directly; the others open, use and close
 * files through a fixture that swaps the file system for one in memory and fixes the clock. Pool,
 * file store and clock are state shared by the whole process, so the fixture resets them around
 * each test. A recurring question is what a failed call leaves behind: the caller's handle, its
 * strings and the number of open files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/clock.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

// The unknown samples lie in gaps of the table and past its last known text, with one, two and
// three digits, since each digit count takes its own path in ErrorText.
TEST(ErrorTextTest, TextsOfKnownAndUnknownCodes) {
  struct Case {
    std::int16_t code;
    const char* text;
  };
  for (const Case& c : {
           Case{0, "No Error"},
           Case{2, "File not found"},
           Case{19, "Attempt to write on write-protected diskette"},
           Case{31, "General failure"},
           Case{80, "File already exists"},
           Case{100, "Internal Error - Too many segments requested"},
           Case{124, "Duplicate key not allowed"},
           Case{126, "Insuffient memory"},
           Case{137, "Data Type mismatch"},
           Case{145, "String space overflow"},
           Case{147, "String space overflow or null argument"},
           Case{149, "Invalid date format"},
           Case{7, "Unknown error -   7"},
           Case{10, "Unknown error -  10"},
           Case{99, "Unknown error -  99"},
           Case{150, "Unknown error - 150"},
           Case{200, "Unknown error - 200"},
           Case{255, "Unknown error - 255"},
       }) {
    std::string text = "previous";
    ErrorText(c.code, text);
    EXPECT_EQ(text, c.text) << c.code;
  }
}

TEST(FileNameRuleTest, Cases) {
  struct Case {
    std::string name;
    const char* ext;
    std::int16_t status;
    std::string result;
  };
  // Edge of the length rule: 122 bytes can take an extension and 123 cannot, while 123 plus its
  // own ".dbf" makes 127 and passes and 124 plus ".dbf" makes 128 and fails.
  const std::string long122(122, 'a');
  for (const Case& c : {
           Case{" people", ".DBF", kOk, "PEOPLE.DBF"},
           Case{"people.dat", ".DBF", kOk, "PEOPLE.DAT"},
           Case{" cust last", ".NDX", kOk, "CUSTLAST.NDX"},
           Case{"notes", ".DBT", kOk, "NOTES.DBT"},
           Case{"Data/People", ".DBF", kOk, "DATA/PEOPLE.DBF"},
           Case{"data.old/people", ".DBF", kOk, "DATA.OLD/PEOPLE.DBF"},
           Case{"{x}~", ".DBF", kOk, "[X]^.DBF"},
           Case{long122, ".DBF", kOk, std::string(122, 'A') + ".DBF"},
           Case{long122 + "a", ".DBF", kBadFileName, ""},
           Case{std::string(127, 'a'), ".DBF", kBadFileName, ""},
           Case{std::string(123, 'a') + ".dbf", ".DBF", kOk, std::string(123, 'A') + ".DBF"},
           Case{std::string(124, 'a') + ".dbf", ".DBF", kBadFileName, ""},
           Case{"", ".DBF", kBadFileName, ""},
           Case{std::string("a\0b", 3), ".DBF", kBadFileName, ""},
       }) {
    // A failed call must leave this value in place.
    std::string out = "unchanged";
    EXPECT_EQ(NormaliseFileName(c.name, c.ext, out), c.status) << c.name;
    EXPECT_EQ(out, c.status == kOk ? c.result : "unchanged") << c.name;
  }
}

class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
    SetClock([] { return DateTime{2026, 12, 22, 9, 0, 0}; });
  }
  // The engine is handed the address of files_, a member of the fixture, so it has to be detached
  // here, before the fixture object goes away.
  void TearDown() override {
    pool::ResetPoolForTests();
    SetFiles(nullptr);
    SetClock(nullptr);
    ::unsetenv("DBFILES");
  }
  MemoryFiles files_;
};

// A setting of 30 still yields 25 open memo files, numbered from 1. One file opened repeatedly is
// enough, because each open takes a slot of its own; the 26th is refused.
TEST_F(InterfaceTest, DbfilesThirtyOpensTwentyFiveFiles) {
  ::setenv("DBFILES", "30", 1);
  files_.Put("NOTES.DBT", std::string(512, '\0'));
  std::int16_t memo = 0, status = 0;
  for (int i = 1; i <= 25; ++i) {
    OpenMemo(memo, status, "notes", 0);
    ASSERT_EQ(status, kOk) << i;
    EXPECT_EQ(memo, i);
  }
  memo = 99;
  OpenMemo(memo, status, "notes", 0);
  EXPECT_EQ(status, kTooManyOpenFiles);
  EXPECT_EQ(memo, 99);
  EXPECT_EQ(files_.OpenCount(), 25);
}

// Here the handle comes back as 0 rather than unchanged, unlike the failures found before a slot
// is taken. The odd starting values make both changes visible.
TEST_F(InterfaceTest, OpeningAFileThatDoesNotExistGivesFileNotFound) {
  std::int16_t handle = 9, status = -1, type = 0;
  OpenData(handle, status, "missing", type, 0);
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(files_.OpenCount(), 0);

  std::int16_t memo = 9;
  OpenMemo(memo, status, "missing", 0);
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_EQ(memo, 0);
}

// A bad mode or name is found early, so the 7 survives. The name of 127 bytes passes the first
// length check but has no extension, so it fails when one would be added.
TEST_F(InterfaceTest, FailuresBeforeASlotIsTakenLeaveTheHandleAlone) {
  ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 10, 0}}), kOk);
  struct Case {
    std::string name;
    std::int16_t mode;
    std::int16_t status;
  };
  for (const Case& c : {Case{"people", 8, kBadMode}, Case{"people", -1, kBadMode}, Case{"people", 1, kBadMode},
                        Case{"people", 6, kBadMode}, Case{"", 0, kBadFileName},
                        Case{std::string(127, 'p'), 0, kBadFileName}}) {
    std::int16_t handle = 7, status = 0, type = 0;
    OpenData(handle, status, c.name, type, c.mode);
    EXPECT_EQ(status, c.status) << c.mode;
    EXPECT_EQ(handle, 7);
  }
  std::int16_t memo = 7, status = 0;
  OpenMemo(memo, status, "people", 7);
  EXPECT_EQ(status, kBadMode);
  EXPECT_EQ(memo, 7);
}

// Offers the operations handles they must refuse: zero, negative, beyond the last slot, a free
// slot, and a slot holding the other kind of file.
TEST_F(InterfaceTest, HandleChecks) {
  ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}}), kOk);
  std::int16_t data = 0, memo = 0, status = 0, type = 0;
  OpenData(data, status, "people", type, 0);
  ASSERT_EQ(status, kOk);
  OpenMemo(memo, status, "people", 0);
  ASSERT_EQ(status, kOk);
  const auto pastLast = static_cast<std::int16_t>(pool::SlotCount() + 1);
  const auto unused = static_cast<std::int16_t>(memo + 1);

  for (const std::int16_t bad : {std::int16_t{0}, pastLast, memo, unused, std::int16_t{-3}}) {
    std::string record = "kept";
    double recno = 1, count = 0;
    std::int16_t field = 1, width = 0, decimals = 0, memoFlag = 0, fields = 0, reclen = 0;
    std::string name, value, text, date;
    ReadRecord(bad, status, 1.0, record);
    EXPECT_EQ(status, kBadHandle) << bad;
    EXPECT_EQ(record, "kept");
    WriteRecord(bad, status, recno, record);
    EXPECT_EQ(status, kBadHandle) << bad;
    GetDataInfo(bad, status, type, memoFlag, count, fields, reclen, date);
    EXPECT_EQ(status, kBadHandle) << bad;
    GetFieldInfo(bad, status, field, name, value, width, decimals);
    EXPECT_EQ(status, kBadHandle) << bad;
    GetField(bad, status, field, name, value, record);
    EXPECT_EQ(status, kBadHandle) << bad;
    PutField(bad, status, field, name, value, record);
    EXPECT_EQ(status, kBadHandle) << bad;
    SetRecordCount(bad, status, 0.0);
    EXPECT_EQ(status, kBadHandle) << bad;
    // CloseData takes the handle by reference and zeroes it on success, so a copy is passed and
    // then checked for being unchanged.
    std::int16_t closing = bad;
    CloseData(closing, status, 0);
    EXPECT_EQ(status, kBadHandle) << bad;
    EXPECT_EQ(closing, bad);
  }
  for (const std::int16_t bad : {std::int16_t{0}, pastLast, data, unused}) {
    std::string text = "kept";
    ReadMemo(bad, status, "         1", text);
    EXPECT_EQ(status, kBadHandle) << bad;
    EXPECT_EQ(text, "kept");
    std::int16_t closing = bad;
    CloseMemo(closing, status, 0);
    EXPECT_EQ(status, kBadHandle) << bad;
  }
  CloseData(data, status, 0);
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(data, 0);
  CloseMemo(memo, status, 0);
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(memo, 0);
  EXPECT_EQ(files_.OpenCount(), 0);
}

// Five buffers are left for a header that needs nine. This is found only after a slot and the file
// were taken, so the open has to give both back: the handle ends as 0, not as the 5 it held, and
// no file stays open.
TEST_F(InterfaceTest, NoRoomForTheHeaderGivesPoolDepletedAndUndoesTheOpen) {
  // 250 slots take 11 of the 16 buffers of an 8 KB pool: a header needs 9.
  ::setenv("DBPOOL", "8", 1);
  ::setenv("DBFILES", "255", 1);
  ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 10, 0}}), kOk);
  std::int16_t handle = 5, status = 0, type = 0;
  OpenData(handle, status, "people", type, 0);
  ::unsetenv("DBFILES");
  ::unsetenv("DBPOOL");
  EXPECT_EQ(status, kPoolDepleted);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(files_.OpenCount(), 0);
}

}  // namespace
}  // namespace engine
