/*
 * Checks the write-back through the engine's own record operations: a record is written to an open
 * data file, stays in the cache, and must be in the in-memory file after WriteBackCachedBlocks.
 * One test follows the normal path and the other makes a write fail.
 */
#include "engine/write_back.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace engine {
namespace {

class WriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files);
  }
  void TearDown() override {
    SetFiles(nullptr);
    pool::ResetPoolForTests();
  }
  // Searches the whole file, so the tests need not know where the records start.
  bool FileHolds(const std::string& name, const std::string& text) const {
    const MemoryFiles::Bytes& bytes = files.Get(name);
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
  }
  MemoryFiles files;
};

TEST_F(WriteBackTest, ChangedBlocksReachTheFileWhileItStaysOpen) {
  ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 12, 0}}, true), 0);
  std::int16_t data = 0, status = 0, type = 0;
  OpenData(data, status, "PEOPLE", type, 4);
  ASSERT_EQ(status, 0);
  double recno = 0;
  // A record number of 0 adds a record, which becomes number 1. The text is 13 bytes: a blank
  // deletion flag and the 12 characters of NAME.
  WriteRecord(data, status, recno, " WAITING IN C");
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(FileHolds("PEOPLE.DBF", "WAITING IN C"));  // still in the cache

  WriteBackCachedBlocks(status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(FileHolds("PEOPLE.DBF", "WAITING IN C"));

  std::string record;
  ReadRecord(data, status, 1, record);  // the file is still open and readable
  EXPECT_EQ(status, 0);
  EXPECT_EQ(record, " WAITING IN C");
  CloseData(data, status, 0);
  EXPECT_EQ(status, 0);
}

TEST_F(WriteBackTest, AFailedWriteIsReported) {
  ASSERT_EQ(CreateDataFile("PEOPLE", {{"NAME", 'C', 12, 0}}, true), 0);
  std::int16_t data = 0, status = 0, type = 0;
  OpenData(data, status, "PEOPLE", type, 4);
  double recno = 0;
  WriteRecord(data, status, recno, " WAITING IN C");
  ASSERT_EQ(status, 0);
  // The next write call fails with 29, and the code must come through unchanged.
  files.FailNth(1, 29, MemoryFiles::Call::kWrite);
  WriteBackCachedBlocks(status);
  EXPECT_EQ(status, 29);
  CloseData(data, status, 0);  // kept cached for the retry at close
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(FileHolds("PEOPLE.DBF", "WAITING IN C"));
}

}  // namespace
}  // namespace engine
