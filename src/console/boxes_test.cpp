// DrawBox, video detection and DosFile.
#include "console/boxes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/dos_file.h"
#include "console/video.h"
#include "platform/backend.h"
#include "platform/screen.h"

namespace {

using platform::AttrAt;
using platform::CharAt;

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
  }
};

TEST_F(BoxesTest, EachStyleDrawsItsCornersAndLinesOnTheRectangle) {
  struct Case {
    int style;
    int top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  };
  const Case cases[] = {{1, 218, 191, 192, 217, 196, 179},
                        {2, 201, 187, 200, 188, 205, 186},
                        {3, 213, 184, 212, 190, 205, 179},
                        {4, 214, 183, 211, 189, 196, 186},
                        {'*', '*', '*', '*', '*', '*', '*'}};
  for (const Case& c : cases) {
    // Runs the fixture's reset again for each style, so no cell left over from the previous box
    // can satisfy a check.
    SetUp();
    // Fill 0x1F, frame 0x1E, page 0, rows 3 to 6 and columns 5 to 10; the inside is therefore rows
    // 4 and 5, columns 6 to 9.
    console::DrawBox(0x1F, c.style, 0x1E, 0, 3, 5, 6, 10);
    EXPECT_EQ(CharAt(3, 5), c.top_left) << c.style;
    EXPECT_EQ(CharAt(3, 10), c.top_right) << c.style;
    EXPECT_EQ(CharAt(6, 5), c.bottom_left) << c.style;
    EXPECT_EQ(CharAt(6, 10), c.bottom_right) << c.style;
    EXPECT_EQ(CharAt(3, 7), c.horizontal) << c.style;
    EXPECT_EQ(CharAt(6, 9), c.horizontal) << c.style;
    EXPECT_EQ(CharAt(4, 5), c.vertical) << c.style;
    EXPECT_EQ(CharAt(5, 10), c.vertical) << c.style;
    EXPECT_EQ(AttrAt(3, 5), 0x1E) << c.style;
    EXPECT_EQ(CharAt(4, 6), ' ') << c.style;
    EXPECT_EQ(AttrAt(5, 9), 0x1F) << c.style;
    // Column 11 lies just right of the frame and has to keep its default attribute, so nothing is
    // drawn outside the rectangle.
    EXPECT_EQ(AttrAt(4, 11), platform::kDefaultAttribute) << c.style;
  }
}

TEST_F(BoxesTest, FillZeroLeavesTheInsideAndSwappedCornersAreExchanged) {
  console::PutTextAttr("abcd", 0, 4, 6, 0x42);
  // Bottom-right is given first: top 6, left 10, bottom 3, right 5. After the exchange the inside
  // is columns 6 to 9, just where the text stands, and fill 0 has to leave it alone.
  console::DrawBox(0, 1, 0x1E, 0, 6, 10, 3, 5);
  EXPECT_EQ(CharAt(3, 5), 218);
  EXPECT_EQ(CharAt(6, 10), 217);
  EXPECT_EQ(CharAt(4, 6), 'a');
  EXPECT_EQ(AttrAt(4, 7), 0x42);
}

TEST_F(BoxesTest, PagesAboveThreeAreIgnored) {
  console::DrawBox(0x1F, 1, 0x1E, 4, 1, 1, 5, 5);
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(1, 1), platform::kDefaultAttribute);
}

TEST(VideoTest, TheScreenIsColourTextModeThreeOfEightyByTwentyFive) {
  const console::VideoInfo v = console::DetectVideo();
  EXPECT_EQ(v.mode, 3);
  EXPECT_EQ(v.columns, 80);
  EXPECT_EQ(v.rows, 25);
  EXPECT_EQ(v.flags, 128 + 16 + 1);
}

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("ravel_dosfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before it is deleted, so the process is not left in a directory that no
    // longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_, old_;
};

TEST_F(DosFileTest, CreateReplacesAFileAndCloseClosesIt) {
  {
    std::FILE* f = std::fopen("OLD.LTR", "wb");
    std::fputs("old text", f);
    std::fclose(f);
  }
  int handle = 0, result = -1;
  // The name is given in lower case and ends in a zero character, yet the existing OLD.LTR has to
  // be the file that is emptied.
  console::DosFile(console::kDosFileCreate, std::string("old.ltr") + '\0', 0, 0, handle, result);
  EXPECT_EQ(result, 0);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(std::filesystem::file_size("OLD.LTR"), 0u);
  // On a file system that ignores case both names exist but are the same file, which `equivalent`
  // accepts; a second, separate file fails the test.
  EXPECT_FALSE(std::filesystem::exists("old.ltr") && !std::filesystem::equivalent("old.ltr", "OLD.LTR"));
  console::DosFile(0, std::string(1, '\0'), 0, 0, handle, result);
  EXPECT_EQ(result, 0);
  // The call before has already closed this handle, so closing it again reports 256 + 6 = 262.
  console::DosFile(0, "", 0, 0, handle, result);
  EXPECT_EQ(result, 256 + 6);
}

TEST_F(DosFileTest, AMissingDirectoryIsInvalidDirectoryAndAnUnknownDriveInvalidDrive) {
  int handle = 0, result = 0;
  console::DosFile(console::kDosFileCreate, "NOWHERE\\NEW.LTR", 0, 0, handle, result);
  EXPECT_EQ(result, 259);
  ::unsetenv("RAVEL_DRIVE_Q");
  // With RAVEL_DRIVE_Q removed from the environment, drive Q has no folder behind it, whatever the
  // machine running the test had set.
  console::DosFile(console::kDosFileCreate, "Q:\\NEW.LTR", 0, 0, handle, result);
  EXPECT_EQ(result, 256 + 15);
}

}  // namespace
