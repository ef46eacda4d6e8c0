// Mouse, input poll and hit test on the headless backend.
#include "console/mouse.h"

#include <gtest/gtest.h>

#include <array>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/keys.h"

namespace {

// Checks the mouse state, the input poll and the hit test against scripted keys and clicks. SetUp
// leaves the console without a mouse, so a test that needs one sets mouse_present and then calls
// MouseInit, which copies that into the console's own flags. Clicks queue up in the headless
// record and are used up as the mouse is read.
class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    console::ResetConsole();
    console::ResetMouse();
  }
  static void Click(int column, int row, bool left = true, bool right = false) {
    platform::headless.mouse_events.push_back({left, right, column, row});
  }
};

TEST_F(MouseTest, WithoutADriverEverythingIsQuietAndOnlyKeysArePolled) {
  int status = 7, buttons = 7;
  console::MouseInit(status, buttons);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(buttons, 0);
  console::MouseShow();
  EXPECT_FALSE(console::mouse.visible);
  console::MouseLimits(10, 10, 20, 20);
  EXPECT_EQ(console::mouse.left, 1);
  // The click is queued but must not be seen, since PollInput reads the mouse only when MouseInit
  // has found one.
  Click(5, 5);
  EXPECT_FALSE(console::PollInput().left);
  platform::ScriptKeys("a");
  const console::InputEvent e = console::PollInput();
  EXPECT_TRUE(e.key);
  EXPECT_EQ(e.character, 'a');
  // "a" is the first key of the row that starts at scan code 30.
  EXPECT_EQ(e.scan, 30);
}

TEST_F(MouseTest, APresentMouseStartsHiddenAndShowsOnce) {
  platform::headless.mouse_present = true;
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buttons, 2);
  EXPECT_FALSE(console::mouse.visible);
  console::MouseShow();
  EXPECT_TRUE(console::mouse.visible);
  console::MouseHide();
  EXPECT_FALSE(console::mouse.visible);
}

TEST_F(MouseTest, AWaitingKeyStaysForTheNextRead) {
  platform::ScriptKey(platform::keys::kF1);
  const console::InputEvent e = console::PollInput();
  EXPECT_TRUE(e.key);
  // For an extended key the scan code is its second byte and the character is 0.
  EXPECT_EQ(e.scan, 59);
  EXPECT_EQ(e.character, 0);
  // Gets the same key again, which shows that the poll only peeked.
  EXPECT_EQ(console::ReadKey(), platform::keys::kF1);
}

TEST_F(MouseTest, KeysWinOverTheMouseAndShiftHidesTheMouse) {
  platform::headless.mouse_present = true;
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  Click(12, 7);
  // A second click stays queued, so the missing button further down is due to the shift state and
  // not to a script that has run out.
  Click(13, 8);
  console::InputEvent e = console::PollInput();
  EXPECT_TRUE(e.left);
  EXPECT_EQ(e.column, 12);
  EXPECT_EQ(e.row, 7);
  platform::headless.shift_state = 0x04;
  e = console::PollInput();
  EXPECT_FALSE(e.left);
  EXPECT_FALSE(e.key);
}

TEST_F(MouseTest, ThePointerStaysInsideItsLimits) {
  platform::headless.mouse_present = true;
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  console::MouseLimits(10, 5, 20, 8);
  // Column 30 is pulled back to the right limit 20, and row 1 down to the top limit 5.
  Click(30, 1);
  const console::MouseReading m = console::MouseState();
  EXPECT_EQ(m.column, 20);
  EXPECT_EQ(m.row, 5);
}

TEST_F(MouseTest, ScanCodesFollowTheUsKeyboard) {
  struct Case {
    const char* key;
    int scan;
  };
  // Shifted characters share their key's code, as "?" does with "/". The control code 0x14 is 20,
  // which maps to the twentieth letter, "t": fifth in the row starting at 16, so 20.
  const Case cases[] = {{"1", 2}, {"-", 12}, {"=", 13}, {"q", 16}, {"P", 25}, {"[", 26}, {";", 39},
                        {"'", 40}, {"`", 41}, {"\\", 43}, {"z", 44}, {",", 51}, {".", 52}, {"/", 53},
                        {"?", 53}, {" ", 57}, {"\r", 28}, {"\x1b", 1}, {"\t", 15}, {"\x14", 20}};
  for (const Case& c : cases) EXPECT_EQ(console::ScanCodeOf(c.key), c.scan) << c.key;
  EXPECT_EQ(console::ScanCodeOf(std::string(platform::keys::kDel)), 83);
  // A character that no key in the table sends gives 0.
  EXPECT_EQ(console::ScanCodeOf("\x84"), 0);
}

TEST_F(MouseTest, HitTestRangesAreInclusive) {
  // The first two entries share column 80 and differ only in their rows, so a hit needs both
  // ranges to match.
  const std::array<std::uint16_t, 3> columns = {console::Range(80, 80), console::Range(80, 80),
                                                console::Range(10, 20)};
  const std::array<std::uint16_t, 3> rows = {console::Range(2, 22), console::Range(1, 1), console::Range(5, 5)};
  struct Case {
    int column, row, hit;
  };
  const Case cases[] = {{80, 2, 1}, {80, 22, 1}, {80, 1, 2}, {80, 23, 0}, {10, 5, 3}, {20, 5, 3}, {21, 5, 0},
                        {9, 5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(console::HitTest(3, columns, rows, c.column, c.row), c.hit) << c.column << "," << c.row;
  }
  // With a count of 1 the second entry, which holds this cell, is not looked at.
  EXPECT_EQ(console::HitTest(1, columns, rows, 80, 1), 0);
}

TEST_F(MouseTest, WaitInputEndsWithEscWhenTheScriptHasEnded) {
  // No key is scripted, and the wait must still come back instead of blocking.
  const console::InputEvent e = console::WaitInput();
  EXPECT_TRUE(e.key);
  EXPECT_EQ(e.character, 27);
  EXPECT_EQ(e.scan, 1);
}

TEST_F(MouseTest, AHeldButtonIsReleasedAfterTheLastScriptedEvent) {
  platform::headless.mouse_present = true;
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  Click(5, 5);
  Click(5, 5);
  // Both queued events have the button down, so the wait can end only because the script is used
  // up; from then on MouseState reports the buttons as up.
  console::WaitButtonsReleased();
  EXPECT_FALSE(console::MouseState().left);
}

}  // namespace
