// RAVEL.INI: the 20-byte layout, the printer-width rule on reading and the
// rewrite on every exit, on files kept in memory.
#include "shell/settings_file.h"

#include <gtest/gtest.h>

#include "engine/memfiles.h"
#include "shell/state.h"

namespace {

using Bytes = engine::MemoryFiles::Bytes;

// Puts an in-memory file layer under the settings code, new for each test, and takes it away
// before the fixture is destroyed.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::ResetSettings();
    engine::SetFiles(&files);
  }
  void TearDown() override { engine::SetFiles(nullptr); }
  engine::MemoryFiles files;
};

TEST_F(SettingsFileTest, FreshRecordIsZeroWithPrinterWidth80) {
  // Byte 8 is the low byte of the printer width, the only field that does not start at 0.
  const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(shell::WriteSettingsFile(), 0);
  EXPECT_EQ(files.Get("RAVEL.INI"), expected);
}

TEST_F(SettingsFileTest, EveryWordRoundTripsLittleEndian) {
  // Every field gets a distinct place and mostly a distinct value, so swapped words would show: 1,
  // 2 reads as 0x0201, FF FF as -1, 0x17 as 23 and 0x28 as 40.
  const Bytes stored = {1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 232, 0, 8, 0, 40, 0, 0x17, 0, 150, 0, 0x28, 0};
  files.Put("RAVEL.INI", stored);
  ASSERT_EQ(shell::ReadSettingsFile(), 0);
  EXPECT_EQ(shell::settings.reserved[0], 0x0201);
  EXPECT_EQ(shell::settings.reserved[3], -1);
  EXPECT_EQ(shell::settings.printer_width, 232);
  EXPECT_EQ(shell::settings.total_columns, 8);
  EXPECT_EQ(shell::settings.column_width, 40);
  EXPECT_EQ(shell::settings.column_spacing, 23);
  EXPECT_EQ(shell::settings.word_wrap, 150);
  EXPECT_EQ(shell::settings.left_margin, 40);
  // The file is emptied first, so the bytes compared below can only come from the settings.
  files.Put("RAVEL.INI", Bytes{});
  ASSERT_EQ(shell::WriteSettingsFile(), 0);
  EXPECT_EQ(files.Get("RAVEL.INI"), stored);
}

TEST_F(SettingsFileTest, PrinterWidthZeroOrLessReadsAs80OthersKept) {
  // As signed words these are 0, -16 and -32768, the last being the smallest possible.
  for (const Bytes& width : {Bytes{0, 0}, Bytes{0xF0, 0xFF}, Bytes{0x00, 0x80}}) {
    shell::ResetSettings();
    Bytes stored(20, 0);
    stored[8] = width[0];
    stored[9] = width[1];
    stored[16] = 100;
    files.Put("RAVEL.INI", stored);
    ASSERT_EQ(shell::ReadSettingsFile(), 0);
    EXPECT_EQ(shell::settings.printer_width, 80);
    EXPECT_EQ(shell::settings.word_wrap, 100);
    EXPECT_EQ(shell::settings.total_columns, 0);
  }
}

TEST_F(SettingsFileTest, MissingFileLeavesTheSettingsAlone) {
  shell::settings.word_wrap = 120;
  EXPECT_EQ(shell::ReadSettingsFile(), 0);
  EXPECT_EQ(shell::settings.word_wrap, 120);
  EXPECT_FALSE(files.Has("RAVEL.INI"));
}

TEST_F(SettingsFileTest, ShortFileCountsAsZerosAndLongerFileKeepsItsTail) {
  // Eleven bytes end in the middle of the total columns word: its low byte is 3 and the absent
  // high byte counts as 0.
  files.Put("RAVEL.INI", Bytes{9, 0, 0, 0, 0, 0, 0, 0, 128, 0, 3});
  ASSERT_EQ(shell::ReadSettingsFile(), 0);
  EXPECT_EQ(shell::settings.reserved[0], 9);
  EXPECT_EQ(shell::settings.printer_width, 128);
  EXPECT_EQ(shell::settings.total_columns, 3);
  EXPECT_EQ(shell::settings.left_margin, 0);

  // The file is 12 bytes longer than the record; byte 20 is the first that must survive the write.
  Bytes padded(32, 0x55);
  files.Put("RAVEL.INI", padded);
  ASSERT_EQ(shell::WriteSettingsFile(), 0);
  const Bytes& written = files.Get("RAVEL.INI");
  ASSERT_EQ(written.size(), 32u);
  EXPECT_EQ(written[8], 128);
  EXPECT_EQ(written[20], 0x55);
}

TEST_F(SettingsFileTest, FailuresReportTheirStatusAndChangeNothing) {
  const Bytes stored = {0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  files.Put("RAVEL.INI", stored);
  // Makes the first read fail with error 30. The width must stay at the fresh 80, not become the
  // stored 128, and the file must be closed again.
  files.FailNth(1, 30, engine::MemoryFiles::Call::kRead);
  EXPECT_EQ(shell::ReadSettingsFile(), 30);
  EXPECT_EQ(shell::settings.printer_width, 80);
  EXPECT_EQ(files.OpenCount(), 0);

  files.FailNth(1, 29, engine::MemoryFiles::Call::kWrite);
  EXPECT_EQ(shell::WriteSettingsFile(), 29);
  // The refused write leaves the stored width of 128, although the settings hold 80.
  EXPECT_EQ(files.Get("RAVEL.INI"), stored);
  EXPECT_EQ(files.OpenCount(), 0);
}

}  // namespace
