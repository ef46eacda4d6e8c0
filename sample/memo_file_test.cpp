/*
 * Checks the memo file first byte by byte and then through the engine's own reader. The first test
 * follows block numbers, end marks and padding as texts of chosen lengths are added. The second
 * puts the built bytes into an in-memory file system and expects ReadMemo to return each text from
 * the field value AddMemo gave.
 */
#include "sample/memo_file.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace sample {
namespace {

TEST(MemoFileTest, TextsStartAtBlockBoundariesAndEndWithTwoEndMarks) {
  MemoFile file;
  EXPECT_EQ(NextFreeBlock(file), 1u);
  EXPECT_EQ(AddMemo(file, "first"), "         1");
  EXPECT_EQ(AddMemo(file, ""), "          ");
  // 510 bytes and the two end marks fill block 2 exactly.
  EXPECT_EQ(AddMemo(file, std::string(510, 'b')), "         2");
  // With its marks this takes 513 bytes, so it fills blocks 3 and 4 and the next memo starts at 5.
  EXPECT_EQ(AddMemo(file, std::string(511, 'c')), "         3");
  EXPECT_EQ(AddMemo(file, "last"), "         5");
  EXPECT_EQ(NextFreeBlock(file), 6u);
  ASSERT_EQ(file.bytes.size(), 6 * kMemoBlock);
  EXPECT_EQ(file.bytes[kMemoBlock + 5], 0x1A);
  EXPECT_EQ(file.bytes[kMemoBlock + 6], 0x1A);
  EXPECT_EQ(file.bytes[kMemoBlock + 7], 0);
  EXPECT_EQ(file.bytes[3 * kMemoBlock - 1], 0x1A);
  // The first mark is the last byte of block 3; the second opens block 4.
  EXPECT_EQ(file.bytes[3 * kMemoBlock + 511], 0x1A);
}

TEST(MemoFileTest, TheEngineReadsTheTextsBack) {
  engine::MemoryFiles files;
  engine::pool::ResetPoolForTests();
  engine::SetFiles(&files);
  MemoFile file;
  // The last text is 1503 characters long and spans three blocks.
  const std::string texts[] = {"one line", "two\r\nlines", std::string(1500, 'x') + "end"};
  std::vector<std::string> fields;
  for (const std::string& text : texts) fields.push_back(AddMemo(file, text));
  files.Put("NOTES.DBT", std::vector<std::uint8_t>(file.bytes));

  std::int16_t memo = 0, status = 0;
  engine::OpenMemo(memo, status, "NOTES", 0);
  ASSERT_EQ(status, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string text;
    engine::ReadMemo(memo, status, fields[i], text);
    EXPECT_EQ(status, 0) << i;
    EXPECT_EQ(text, texts[i]) << i;
  }
  engine::CloseMemo(memo, status, 0);
  // Detaches the engine before the local files object goes away.
  engine::SetFiles(nullptr);
  engine::pool::ResetPoolForTests();
}

}  // namespace
}  // namespace sample
