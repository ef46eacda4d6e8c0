/*
 * Checks the language driver table in both directions, then the driver byte of whole files that
 * the engine creates, changes and closes. The table test calls the two lookups directly. The file
 * test keeps its files in memory, so it can compare the stored header byte with what
 * GetLanguageDriver reports for the open handle. The pool is reset before and after it, so no
 * handle is carried over.
 */
#include "engine/language_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace engine {
namespace {

TEST(LanguageDriverTest, IdsNameTheirCodePages) {
  struct Case {
    std::uint8_t id;
    int code_page;
  };
  for (const Case& c : {Case{0x01, 437}, Case{0x02, 850}, Case{0x03, 1252}, Case{0x57, 1252}, Case{0x64, 852},
                        Case{0x65, 866}, Case{0x66, 865}, Case{0xC8, 1250}, Case{0xC9, 1251}, Case{0xCB, 1253},
                        Case{0x26, 866}, Case{0x00, 0}, Case{0x4D, 0}, Case{0xFF, 0}}) {
    EXPECT_EQ(CodePageOfDriver(c.id), c.code_page) << int{c.id};
  }
  EXPECT_EQ(DriverOfCodePage(1252), 0x03);
  EXPECT_EQ(DriverOfCodePage(865), 0x66);
  EXPECT_EQ(DriverOfCodePage(1257), 0);
  std::set<int> ids;
  // An id listed twice would make `insert` return false. CodePageOfDriver stops at the first
  // match, so a second entry with the same id could never be reached.
  for (const LanguageDriver& driver : kLanguageDrivers) EXPECT_TRUE(ids.insert(driver.id).second) << int{driver.id};
}

class LanguageDriverFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
  }
  void TearDown() override {
    pool::ResetPoolForTests();
    SetFiles(nullptr);
  }
  MemoryFiles files_;
};

TEST_F(LanguageDriverFileTest, NewFilesDeclareTheirPageAndChangedFilesKeepIt) {
  ASSERT_EQ(CreateDataFile("PLACES", {{"NAME", 'C', 12, 0}}, false, 0x57), 0);
  EXPECT_EQ(files_.Get("PLACES.DBF")[kLanguageDriverOffset], 0x57);
  std::int16_t handle = 0, status = 0, type = 0, driver = 0;
  OpenData(handle, status, "PLACES", type, 0);
  ASSERT_EQ(status, 0);
  GetLanguageDriver(handle, status, driver);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(driver, 0x57);
  double recno = 0;
  // The deletion flag and twelve characters of NAME; 0xC1 is a single byte of the text.
  WriteRecord(handle, status, recno, " \xC1guas       ");
  ASSERT_EQ(status, 0);
  CloseData(handle, status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(files_.Get("PLACES.DBF")[kLanguageDriverOffset], 0x57);

  ASSERT_EQ(CreateDataFile("PLAIN", {{"NAME", 'C', 12, 0}}), 0);
  EXPECT_EQ(files_.Get("PLAIN.DBF")[kLanguageDriverOffset], kCp437Driver);
  GetLanguageDriver(handle, status, driver);
  EXPECT_NE(status, 0);  // the file is closed
}

}  // namespace
}  // namespace engine
