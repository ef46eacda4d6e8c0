/*
 * Drives the window stack and the text, scrolling, cursor and key routines beneath it, then
 * compares the cells, margins and cursor of the headless screen with worked-out positions. The
 * library keeps its state in one global record, so the fixture resets that and the screen before
 * each window test. Windows that overlap are filled with different letters, so a single cell tells
 * which one is on top there. Window calls take x before y, while the cell readers take row before
 * column.
 */
#include "installer/windows.h"

#include <gtest/gtest.h>

#include "installer/screen.h"
#include "installer/test_support.h"
#include "platform/backend.h"
#include "platform/screen.h"

namespace ravel::installer {
namespace {

using platform::AttrAt;
using platform::CharAt;
using platform::TextAt;

// Only the whole screen is open when a test starts, so the first window made gets id 1.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::FreshScreen(); }
};

// Fills the current window's interior with one character.
void Fill(char character) {
  const ScreenState& s = screen_state;
  const int width = s.right - s.left + 1;
  // Writes one string of full width per row, taking the size from the margins, so it follows
  // whichever window is current.
  for (int y = 1; y <= s.bottom - s.top + 1; ++y) dma_print(1, y, std::string(width, character));
}

TEST_F(WindowsTest, FullScreenWindowHasItsInteriorAtTwoTwo) {
  // The interior cannot start at (1, 1) with a frame around it, so it moves to (2, 2); 78 x 23
  // cells plus the frame then fill the 80 x 25 screen exactly.
  const int id = win_make(1, 1, 78, 23, kDoubleFrame, "", 23, 23);
  ASSERT_EQ(id, 1);
  EXPECT_EQ(screen_state.left, 2);
  EXPECT_EQ(screen_state.top, 2);
  EXPECT_EQ(screen_state.right, 79);
  EXPECT_EQ(screen_state.bottom, 24);
  EXPECT_EQ(CharAt(1, 1), 0xC9);
  EXPECT_EQ(CharAt(1, 80), 0xBB);
  EXPECT_EQ(CharAt(25, 1), 0xC8);
  EXPECT_EQ(CharAt(25, 80), 0xBC);
  EXPECT_EQ(TextAt(1, 2, 78), std::string(78, '\xCD'));
  EXPECT_EQ(TextAt(25, 2, 78), std::string(78, '\xCD'));
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(CharAt(row, 1), 0xBA) << row;
    EXPECT_EQ(CharAt(row, 80), 0xBA) << row;
    EXPECT_EQ(AttrAt(row, 40), 23) << row;
  }
  // The new window's cursor is at window position (1, 1), which is screen cell (2, 2).
  EXPECT_EQ(platform::screen.cursor.row, 2);
  EXPECT_EQ(platform::screen.cursor.column, 2);
  dma_print(1, 1, "X");
  EXPECT_EQ(CharAt(2, 2), 'X');
}

TEST_F(WindowsTest, WindowsAreMovedAndCutToFit) {
  struct Case {
    int x, y, width, height;
    bool framed;
    int left, top, right, bottom;
  };
  // The framed 20 x 10 window asked for at (70, 20) moves to (60, 15), so that its interior ends
  // at column 79 and row 24 with the frame on the last column and row. The 100 x 40 one is first
  // cut to 78 x 23. Without a frame the interior may reach the edge: 10 columns from 75 become 71
  // to 80.
  const Case cases[] = {
      {1, 1, 78, 23, true, 2, 2, 79, 24},
      {70, 20, 20, 10, true, 60, 15, 79, 24},
      {10, 5, 100, 40, true, 2, 2, 79, 24},
      {5, 3, 10, 4, true, 5, 3, 14, 6},
      {1, 1, 80, 25, false, 1, 1, 80, 25},
      {75, 22, 10, 5, false, 71, 21, 80, 25},
      {0, 0, 10, 5, false, 1, 1, 10, 5},
  };
  for (const Case& c : cases) {
    testing::FreshScreen();
    ASSERT_GT(win_make(c.x, c.y, c.width, c.height, c.framed ? kDoubleFrame : kNoFrame, "", 7, 7), 0);
    EXPECT_EQ(screen_state.left, c.left) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    EXPECT_EQ(screen_state.top, c.top) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    EXPECT_EQ(screen_state.right, c.right) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    EXPECT_EQ(screen_state.bottom, c.bottom) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

TEST_F(WindowsTest, TitleGoesOverTheTopBorderWhenItFits) {
  // The top border is row 4, columns 9 to 18: a corner, five letters of title, three border cells
  // and a corner.
  win_make(10, 5, 8, 3, kDoubleFrame, "Title", 31, 23);
  EXPECT_EQ(TextAt(4, 9, 10), "\xC9Title\xCD\xCD\xCD\xBB");
  // Eight letters do not fit in a width of 4, so the border stays plain.
  win_make(30, 5, 4, 3, kDoubleFrame, "Too long", 31, 23);
  EXPECT_EQ(TextAt(4, 29, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
}

TEST_F(WindowsTest, DeletingAWindowBelowTheTopKeepsTheWindowsAbove) {
  dma_print(1, 1, "background");
  const int bottom = win_make(5, 5, 30, 10, kDoubleFrame, "", 0x17, 0x17);
  Fill('A');
  const int middle = win_make(20, 8, 30, 10, kDoubleFrame, "", 0x27, 0x27);
  Fill('B');
  const int top = win_make(40, 12, 20, 8, kDoubleFrame, "", 0x37, 0x37);
  Fill('C');
  // A copy by value, so the later redraw cannot change what the cells are compared with.
  const platform::Screen before = platform::screen;

  // The middle window lies over part of the bottom one and under part of the top one, so this
  // takes the path that saves the top window and recomposes everything.
  win_delete(middle);

  EXPECT_EQ(win_validate(middle), -1);
  EXPECT_EQ(screen_state.count, 2);
  EXPECT_EQ(screen_state.current, top);
  // The top window and its frame, rows 11 to 20, columns 39 to 60, are as they were.
  for (int row = 11; row <= 20; ++row) {
    for (int column = 39; column <= 60; ++column) {
      EXPECT_EQ(CharAt(row, column), testing::CharIn(before, row, column)) << row << "," << column;
      EXPECT_EQ(AttrAt(row, column), testing::AttrIn(before, row, column)) << row << "," << column;
    }
  }
  // Where the middle window was: the bottom window, or the screen below everything.
  EXPECT_EQ(CharAt(10, 30), 'A');
  // Row 10, column 30 is inside both lower windows and shows the bottom one again. Row 17, column
  // 37 was covered by the middle window alone, so the blank screen with attribute 7 returns.
  EXPECT_EQ(AttrAt(10, 30), 0x17);
  EXPECT_EQ(CharAt(17, 45 - 8), ' ');
  EXPECT_EQ(AttrAt(17, 37), 7);
  EXPECT_EQ(TextAt(1, 1, 10), "background");

  // Writing goes on in the top window; the freed id is used again.
  dma_print(1, 1, "top");
  EXPECT_EQ(TextAt(12, 40, 3), "top");
  // The deleted id went to the first free slot of the stack, so it is handed out before id 4.
  EXPECT_EQ(win_make(1, 1, 5, 5, kNoFrame, "", 7, 7), middle);
  win_delete_top();
  win_delete_top();
  EXPECT_EQ(screen_state.current, bottom);
  win_delete_top();
  EXPECT_EQ(screen_state.count, 0);
  // The unframed 5 x 5 window had covered the first five letters; they come back from the copy of
  // the whole screen.
  EXPECT_EQ(TextAt(1, 1, 11), "background ");
  EXPECT_EQ(CharAt(10, 30), ' ');
}

TEST_F(WindowsTest, PopTopBringsACoveredWindowBack) {
  const int lower = win_make(5, 5, 20, 5, kDoubleFrame, "", 0x17, 0x17);
  Fill('L');
  const int upper = win_make(10, 7, 20, 5, kDoubleFrame, "", 0x27, 0x27);
  Fill('U');
  // Row 8, column 12 lies in both interiors, while row 11, column 28 lies in the upper window
  // alone.
  EXPECT_EQ(CharAt(8, 12), 'U');
  win_pop_top(lower);
  EXPECT_EQ(screen_state.current, lower);
  // With two windows open, index 2 is the top of the stack.
  EXPECT_EQ(win_validate(lower), 2);
  EXPECT_EQ(CharAt(8, 12), 'L');
  EXPECT_EQ(CharAt(11, 28), 'U');
  // The upper window is now the covered one, so it is removed from below the top and the lower
  // window must stay as it is.
  win_delete(upper);
  EXPECT_EQ(CharAt(11, 28), ' ');
  EXPECT_EQ(CharAt(8, 12), 'L');
}

TEST_F(WindowsTest, TwentyWindowsAtMost) {
  // On a fresh stack the ids come out in order, 1 to 20.
  for (int i = 1; i <= kMaxWindows; ++i) ASSERT_EQ(win_make(i, i, 10, 2, kNoFrame, "", 7, 7), i);
  const platform::Screen before = platform::screen;
  EXPECT_EQ(win_make(1, 1, 10, 2, kDoubleFrame, "", 0x70, 0x70), -1);
  // The refusal has to come before anything is drawn, so every byte of the screen is compared.
  EXPECT_EQ(platform::screen.bytes, before.bytes);
  EXPECT_EQ(screen_state.count, kMaxWindows);
}

TEST_F(WindowsTest, TextRunsOnToTheNextRowAndScrollsTheWindow) {
  win_make(10, 10, 5, 2, kDoubleFrame, "", 7, 7);
  // Twelve characters in a 5 x 2 window need three rows, so the window scrolls once and "abcde" is
  // lost.
  dma_print(1, 1, "abcdefghijkl");
  EXPECT_EQ(TextAt(10, 10, 5), "fghij");
  EXPECT_EQ(TextAt(11, 10, 5), "kl   ");
  EXPECT_EQ(CharAt(11, 15), 0xBA);  // the frame stays

  print(4, 1, "xy");  // ends exactly at the right margin: the cursor goes to the next row
  EXPECT_EQ(TextAt(10, 10, 5), "fghxy");
  EXPECT_EQ(platform::screen.cursor.row, 11);
  EXPECT_EQ(platform::screen.cursor.column, 10);

  dma_print(9, 5, "z");  // beyond the window: the last column of the last row, after one scroll
  EXPECT_EQ(TextAt(10, 10, 5), "kl   ");
  EXPECT_EQ(TextAt(11, 10, 5), "    z");
}

TEST_F(WindowsTest, HotCapitalsSetBitZero) {
  // Attribute 48 has bit 0 clear, so a capital shows up as 49.
  win_make(1, 1, 78, 23, kDoubleFrame, "", 48, 48);
  screen_state.hot_capital = true;
  dma_print(1, 1, "aBc Z");
  EXPECT_EQ(AttrAt(2, 2), 48);
  EXPECT_EQ(AttrAt(2, 3), 49);
  EXPECT_EQ(AttrAt(2, 4), 48);
  EXPECT_EQ(AttrAt(2, 6), 49);
  screen_state.hot_capital = false;
  dma_print(1, 2, "B");
  EXPECT_EQ(AttrAt(3, 2), 48);
}

TEST_F(WindowsTest, ScrollingARectangleBlanksTheFreedRows) {
  win_make(1, 1, 78, 23, kDoubleFrame, "", 31, 24);
  for (int y = 17; y <= 21; ++y) dma_print(1, y, "row " + std::to_string(y));
  // Window rows 17 to 21 are screen rows 18 to 22, as the interior starts at row 2. Four lines up,
  // the last text lands on row 18, and rows 19 to 22 are freed in the text attribute 24, not the
  // frame's 31.
  ScrollUpx(4, 2, 78, 18, 22);
  EXPECT_EQ(TextAt(18, 2, 6), "row 21");
  for (int row = 19; row <= 22; ++row) {
    EXPECT_EQ(TextAt(row, 2, 6), "      ") << row;
    EXPECT_EQ(AttrAt(row, 2), 24) << row;
  }
  EXPECT_EQ(TextAt(23, 2, 6), "      ");
}

TEST_F(WindowsTest, CursorShapesAndPositionsFollowTheWindow) {
  win_make(11, 6, 20, 5, kDoubleFrame, "", 7, 7);
  cursor(kCursorBlock);
  // The interior starts at column 11, row 6, so window position (3, 2) is column 13, row 7.
  gotoxy(3, 2);
  EXPECT_EQ(platform::screen.cursor.column, 13);
  EXPECT_EQ(platform::screen.cursor.row, 7);
  EXPECT_EQ(platform::screen.cursor.start, 0);
  EXPECT_EQ(platform::screen.cursor.stop, 7);
  gotoxy(50, 50);  // held inside the margins
  EXPECT_EQ(platform::screen.cursor.column, 30);
  EXPECT_EQ(platform::screen.cursor.row, 10);
  cursor(kCursorHidden);
  EXPECT_FALSE(platform::screen.cursor.visible);
  win_make(40, 15, 10, 3, kDoubleFrame, "", 7, 7);
  EXPECT_TRUE(platform::screen.cursor.visible);
  // The hidden shape was stored in the first window's record, so it returns when that window is
  // current again.
  win_delete_top();
  EXPECT_FALSE(platform::screen.cursor.visible);
  int x = 0;
  int y = 0;
  wherexy(x, y);
  // The window keeps the position as asked for; only the cursor on the screen is held inside the
  // margins.
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
}

TEST(StTest, RmtrailDropsTrailingWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {{"C:\\RAVEL   ", "C:\\RAVEL"}, {"  a b \t\r\n", "  a b"}, {"   ", ""}, {"", ""}};
  // Each case is taken by value because ST_Rmtrail changes its argument in place.
  for (Case c : cases) EXPECT_EQ(ST_Rmtrail(c.text), c.trimmed) << "\"" << c.text << "\"";
}

TEST_F(WindowsTest, ACharacterThePcSetLacksIsRefusedWithABeep) {
  platform::ScriptKey("\xC3\x81");  // "Á" from a UTF-8 terminal
  platform::ScriptKeys("a");
  int character = 0, scan = 0;
  // The refused key does not end the call: get_key beeps once and goes on to the next key, so one
  // call returns 'a'.
  get_key(character, scan);
  EXPECT_EQ(character, 'a');
  EXPECT_EQ(scan, 0);
  EXPECT_EQ(platform::headless.bells, 1);
}

}  // namespace
}  // namespace ravel::installer
