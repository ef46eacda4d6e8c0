/*
 * Runs the whole installer menu on a headless screen: each test scripts the keys, calls
 * RunInstaller and then checks the recorded screens, the final screen or the files written. The
 * screen, the key queue and the window library are global, so they are reset before each test and
 * before each round of a loop. The fixture also gives every test its own current directory and
 * HOME, since the installer reads its files from the one and drive C: leads to the other. Screen
 * positions here are row first and start at 1, unlike the column-first positions in the
 * installer's tables.
 */
#include "installer/installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "installer/screen.h"
#include "installer/test_support.h"
#include "platform/keys.h"

namespace ravel::installer {
namespace {

namespace fs = std::filesystem;
using testing::AttrIn;
using testing::CharIn;
using testing::TextIn;

// These repeat kMenuY and kMenuX, which are private to installer.cpp, and must change with them.
constexpr int kMenuTop = 7;   // screen row of the first item
constexpr int kMenuLeft = 11;  // screen column of the items

// The menu item shown highlighted (0-based), -1 when none.
int Highlighted(const platform::Screen& shown, std::uint8_t highlight = 79) {
  int found = -1;
  // Seven is the number of records in pop_menu before the empty one, separators included, so a
  // separator also takes up an index.
  for (int item = 0; item < 7; ++item) {
    // The first cell of an item is a space or a line character, so the different colour of a hot
    // letter cannot disturb the comparison.
    if (AttrIn(shown, kMenuTop + item, kMenuLeft) == highlight) found = item;
  }
  return found;
}

// Current directory and HOME belong to the whole process, so SetUp saves both and TearDown puts
// them back.
class InstallerTest : public ::testing::Test {
 protected:
  // A blank screen and the library as the program finds it at start.
  static void Fresh() {
    testing::FreshScreen();
    ResetScreenLibrary();
  }
  void SetUp() override {
    Fresh();
    // The process id keeps test programs that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("installer_menu_test_" + std::to_string(getpid()));
    fs::create_directories(root_ / "home");
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (root_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // Leaves the folder before it is deleted, so the process is not left in a directory that no
    // longer exists.
    fs::current_path(old_cwd_);
    setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(root_);
  }
  fs::path root_, old_cwd_;
  std::string old_home_;
};

// Cleared means a space with attribute 7, light grey on black, in every cell; a leftover colour
// fails even where no character shows.
bool ScreenIsCleared() {
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      if (platform::CharAt(row, column) != ' ' || platform::AttrAt(row, column) != 7) return false;
    }
  }
  return true;
}

TEST_F(InstallerTest, MainWindowShowsTheKeyGuideAndTheMenu) {
  testing::RecordingBackend recorder;
  platform::ScriptKeys("\x1b");
  EXPECT_EQ(RunInstaller(), 0);
  ASSERT_EQ(recorder.seen.size(), 1u);
  const platform::Screen& shown = recorder.seen[0];
  struct Text {
    int row, column;
    std::uint8_t colour;
    std::string text;
  };
  // Guide positions are those of kGuide plus one, with row and column swapped; the menu rows are
  // screen positions already.
  const Text texts[] = {
      {2, 12, 31, "Install RAVEL Ver 1.5"},
      {16, 3, 31, "ENTER                            ESCAPE"},
      {17, 3, 23, "to select                      exit menu"},
      {19, 4, 23, "To move the highlight bar use:"},
      {20, 4, 31, "SPACE BAR or UP / DOWN ARROW KEYS"},
      {22, 4, 23, "To select a function press:"},
      {23, 4, 31, "HIGHLIGHTED CAPITOL LETTER(S)"},
      {7, 11, 79, " about Corvan software "},
      {8, 11, 48, " inFormation "},
      {9, 11, 48, " what's New "},
      {10, 11, 48, std::string(23, '\xC4')},
      {12, 11, 48, std::string(23, '\xC4')},
      {11, 11, 48, " Install ravel "},
      {13, 11, 48, " Exit <return to dos>"},
      {6, 10, 48, "\xC9" + std::string(23, '\xCD') + "\xBB"},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(TextIn(shown, t.row, t.column, t.text.size()), t.text) << t.text;
    EXPECT_EQ(AttrIn(shown, t.row, t.column), t.colour) << t.text;
  }
  // The item starts at column 11 with a space, so i, n and F stand at 12, 13 and 14.
  EXPECT_EQ(AttrIn(shown, 8, 14), 49);  // the hot capital F
  EXPECT_EQ(TextIn(shown, 1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(AttrIn(shown, 1, 1), 23);
}

TEST_F(InstallerTest, EscAndExitEndWithAClearedScreen) {
  const std::string down(platform::keys::kDown);
  // Four steps down reach Exit because the highlight skips the separators: from item 0 to 1, 2, 4
  // and 6.
  for (const std::string& keys : {std::string("\x1b"), std::string("E"), std::string("e"),
                                 down + down + down + down + "\r"}) {
    Fresh();
    platform::ScriptKeys(keys);
    EXPECT_EQ(RunInstaller(), 0);
    // An empty queue shows that every scripted key was read, and no quit request shows that no
    // further one was asked for.
    EXPECT_TRUE(platform::headless.keys.empty());
    EXPECT_FALSE(platform::QuitRequested()) << "the menu read beyond its keys";
    EXPECT_TRUE(ScreenIsCleared());
    EXPECT_EQ(screen_state.count, 0);
    EXPECT_TRUE(platform::screen.cursor.visible);
    EXPECT_EQ(platform::screen.cursor.start, 6);
    EXPECT_EQ(platform::screen.cursor.stop, 7);
  }
}

TEST_F(InstallerTest, InformationScreensReturnToTheNextItem) {
  struct Case {
    std::string key;
    std::string heading;
    int next;
  };
  // The last number is the item highlighted afterwards; after item 2 it is 4, since item 3 is a
  // separator.
  const Case cases[] = {
      {"C", "ABOUT CORVAN SOFTWARE", 1},
      {"f", "HOW TO REACH CORVAN SOFTWARE", 2},
      {"N", "WHAT'S NEW FROM CORVAN SOFTWARE:  TALLY", 4},
  };
  for (const Case& c : cases) {
    Fresh();
    testing::RecordingBackend recorder;
    platform::ScriptKeys(c.key);
    platform::ScriptKey(platform::keys::kF1);  // an extended key closes the screen
    platform::ScriptKeys("z\x1b");             // a key typed ahead is dropped when the menu comes back
    EXPECT_EQ(RunInstaller(), 0);
    EXPECT_FALSE(platform::QuitRequested());
    ASSERT_EQ(recorder.seen.size(), 4u);
    const platform::Screen& info = recorder.seen[1];
    // ShowInfo's centring plus one for the screen column: a heading of 21 characters starts at 1 +
    // 40 - 10 = 31.
    const int heading_column = 1 + 40 - static_cast<int>(c.heading.size()) / 2;
    EXPECT_EQ(TextIn(info, 3, heading_column, c.heading.size()), c.heading);
    EXPECT_EQ(AttrIn(info, 3, heading_column), 52);
    // The lines on every second row, inside the frame; the rows between them blank.
    for (int row = 5; row <= 21; row += 2) {
      const std::string line = TextIn(info, row, 2, 78);
      // A row may be blank, as the empty ninth line of kInformation is, and then has no text
      // colour to check.
      if (line.find_first_not_of(' ') != std::string::npos) {
        EXPECT_EQ(AttrIn(info, row, 6), 49) << row;
      }
      EXPECT_EQ(TextIn(info, row + 1, 2, 78), std::string(78, ' ')) << row + 1;
      EXPECT_EQ(CharIn(info, row, 80), 0xBA) << row;
    }
    // The loop accepts blank rows, so this makes sure that at least the first line was printed.
    EXPECT_NE(TextIn(info, 5, 2, 78), std::string(78, ' '));
    EXPECT_EQ(AttrIn(info, 2, 2), 48);
    EXPECT_EQ(TextIn(info, 23, 25, 33), "--- Press Any Key to Continue ---");
    EXPECT_EQ(AttrIn(info, 23, 25), 62);
    EXPECT_EQ(Highlighted(recorder.seen[3]), c.next) << c.key;
  }
}

TEST_F(InstallerTest, AfterAnInstallationTheHighlightLandsOnExit) {
  // Creates every file the installer will copy, each holding its own name, in the current
  // directory; the empty source ends the table.
  for (const FileEntry* entry = FileStruct; !entry->source.empty(); ++entry) {
    std::ofstream(root_ / std::string(entry->source)) << entry->source;
  }
  testing::RecordingBackend recorder;
  // Install to C:\RAVEL, create it, any key (and one typed ahead), then Enter on Exit.
  platform::ScriptKeys("I\ryxz\r");
  EXPECT_EQ(RunInstaller(), 0);
  // C: without a RAVEL_DRIVE_C is HOME, so C:\RAVEL becomes home/RAVEL.
  EXPECT_TRUE(fs::exists(root_ / "home" / "RAVEL" / "SAMPLE.LTR"));
  ASSERT_EQ(recorder.seen.size(), 6u);
  // Install is item 4 and item 5 is a separator, so the next choice is 6, and the last Enter
  // leaves the program.
  EXPECT_EQ(Highlighted(recorder.seen[5]), 6);
  EXPECT_TRUE(platform::headless.keys.empty());
  EXPECT_FALSE(platform::QuitRequested());
}

TEST_F(InstallerTest, EscapeFromThePathPromptOpensTheMenuAgain) {
  testing::RecordingBackend recorder;
  platform::ScriptKeys("i\x1b\x1b");
  EXPECT_EQ(RunInstaller(), 0);
  ASSERT_EQ(recorder.seen.size(), 3u);
  // Here RunInstaller's loop opens a new menu, which starts at item 0; after an information screen
  // the same menu goes on at the next item.
  EXPECT_EQ(Highlighted(recorder.seen[2]), 0);
  EXPECT_TRUE(fs::is_empty(root_ / "home"));
}

TEST_F(InstallerTest, MonochromeMenuUsesNormalAndReverse) {
  // Any mode other than 3 selects the screen's own attributes: normal is 7 and reverse is 7 * 16 =
  // 112.
  screen_state.mode = 7;
  testing::RecordingBackend recorder;
  platform::ScriptKeys("\x1b");
  EXPECT_EQ(RunInstaller(), 0);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(Highlighted(recorder.seen[0], 112), 0);
  EXPECT_EQ(AttrIn(recorder.seen[0], kMenuTop + 1, kMenuLeft), 7);
}

}  // namespace
}  // namespace ravel::installer
