/*
 * Writes small layout files byte by byte and checks how ReadTextLines splits them and which names
 * TextFileExists accepts.
 */
#include "printing/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/layout_test_support.h"

namespace printing {
namespace {

class LayoutFileReadTest : public testing::LayoutTest {};

TEST_F(LayoutFileReadTest, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Line ends may be mixed within one file. An empty line before the final line end counts, and
  // byte 0x1A is kept as ordinary text.
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\ntwo\rthree\r\n\r\n", {"one", "two", "three", ""}},
      {"mark\xff\r\n\x1a", {"mark\xff", "\x1a"}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    WriteBytes("LETTER.LTR", c.bytes);
    // The old entry shows that the list is emptied first, even for an empty file.
    std::vector<std::string> lines = {"stale"};
    EXPECT_TRUE(ReadTextLines("letter.ltr", lines));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST_F(LayoutFileReadTest, MissingFilesAndFoldersAreNotLayoutFiles) {
  std::vector<std::string> lines = {"stale"};
  EXPECT_FALSE(TextFileExists("NOSUCH.LBL"));
  EXPECT_FALSE(ReadTextLines("NOSUCH.LBL", lines));
  EXPECT_TRUE(lines.empty());
  // A folder exists under this name but is not a regular file.
  std::filesystem::create_directory(dir / "FOLDER.COL");
  EXPECT_FALSE(TextFileExists("FOLDER.COL"));
  WriteBytes("Test.Col", "x");
  EXPECT_TRUE(TextFileExists("TEST.COL"));
}

}  // namespace
}  // namespace printing
