// The progress screen: frame, scale, bar steps and the scrolling record
// lines.
#include "maintenance/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/screen.h"

namespace maintenance {
namespace {

// Checks the bar's arithmetic on its own, and the drawn screen by reading characters and colours
// back from the screen buffer. The screen, the headless backend and the console are shared by all
// tests, so the fixture resets them before each one that draws. Those tests draw the frame first
// and then feed records through a Progress, as a job does.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
  }
};

// Counts the bar's cells from column 57. The limit of 24 ends at column 80 and is three above a
// full bar, so a bar that is too long would show.
int BarOnScreen() {
  int cells = 0;
  while (cells < 24 && platform::CharAt(1, 57 + cells) == 220) ++cells;
  return cells;
}

TEST(ProgressBar, CellsRoundHalvesToTheEvenNeighbour) {
  struct Case {
    double recno, count;
    int cells;
  };
  // Ties go to the even count: 3 of 42 gives 63 / 42, which is 1 with rest 21, and the odd 1 goes
  // up to 2; 5 of 42 gives 2 with rest 21 and stays 2. A count of 0 must return before the
  // division.
  const Case cases[] = {
      {25, 50, 10},   // 10.5
      {50, 50, 21},   {200, 200, 21}, {1, 42, 0},  // 0.5
      {3, 42, 2},     // 1.5
      {5, 42, 2},     // 2.5
      {7, 42, 4},     // 3.5
      {1, 3, 7},      {2, 3, 14},     {100, 1000, 2},  // 2.1
      {1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BarCells(c.recno, c.count), c.cells) << c.recno << " of " << c.count;
  }
}

TEST(ProgressBar, StepIsOneEightiethOfTheFileAbove80Records) {
  // The fraction is dropped: 159 / 80 gives 1 and 1000 / 80 gives 12. Up to 80 records the step
  // keeps its default of 1.
  const std::pair<double, double> cases[] = {{0, 1}, {50, 1}, {80, 1}, {81, 1}, {159, 1},
                                             {160, 2}, {200, 2}, {1000, 12}};
  for (const auto& [count, step] : cases) EXPECT_EQ(StartProgress(count).step, step) << count;
}

TEST_F(ProgressTest, ScreenHasTitleScaleAndPercentages) {
  ShowProgressScreen("INDEXING FILE");
  EXPECT_EQ(platform::RowText(1), std::string(80, ' '));
  EXPECT_EQ(platform::AttrAt(1, 1), 0x17);
  EXPECT_EQ(platform::TextAt(3, 10, 13), "INDEXING FILE");
  EXPECT_EQ(platform::TextAt(2, 56, 23),
            "\xC3\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xB4");
  // The scale covers columns 56 to 78, one column more on either side than the bar's 57 to 77.
  EXPECT_EQ(platform::TextAt(2, 55, 1), " ");
  EXPECT_EQ(platform::TextAt(2, 79, 2), "  ");
  EXPECT_EQ(platform::TextAt(3, 42, 39), "  COMPLETED.. 0%        50%        100%");
  for (int column : {10, 22, 42, 79}) EXPECT_EQ(platform::AttrAt(3, column), 0x1F) << column;
  EXPECT_EQ(platform::AttrAt(2, 60), 0x1F);
  // The frame's rules on rows 4 and 24 stay.
  EXPECT_EQ(platform::CharAt(4, 1), 205);
  EXPECT_EQ(platform::CharAt(24, 80), 205);
}

TEST_F(ProgressTest, BarOf200RecordsMovesEverySecondRecordAndEndsFull) {
  ShowProgressScreen("PURGING RECORDS");
  Progress progress = StartProgress(200);
  for (double recno = 1; recno <= 200; ++recno) {
    // With row 1 wiped before each call, a bar is found only if this very call drew it. The step
    // is 200 / 80, cut to 2, so odd records draw nothing.
    console::ClearWindow(1, 1, 1, 80);
    UpdateProgress(progress, recno);
    // From record 10 on the bar has at least one cell whenever it is drawn.
    if (recno >= 10) {
      EXPECT_EQ(BarOnScreen() > 0, static_cast<int>(recno) % 2 == 0) << recno;
    }
  }
  EXPECT_EQ(BarOnScreen(), 21);
  EXPECT_EQ(platform::AttrAt(1, 57), 0x1F);
  EXPECT_EQ(platform::AttrAt(1, 77), 0x1F);
  EXPECT_EQ(platform::CharAt(1, 78), ' ');
}

TEST_F(ProgressTest, BarOf50RecordsShowsTenCellsAtHalfWay) {
  ShowProgressScreen("INDEXING FILE");
  Progress progress = StartProgress(50);
  for (double recno = 1; recno <= 25; ++recno) UpdateProgress(progress, recno);
  // Record 25 gives 10.5 cells, rounded to the even 10; record 26 gives 10.92 and so 11.
  EXPECT_EQ(BarOnScreen(), 10);
  UpdateProgress(progress, 26);
  EXPECT_EQ(BarOnScreen(), 11);
}

TEST_F(ProgressTest, RecordLinesFillRowsFiveTo23AndThenScroll) {
  ShowProgressScreen("PURGING RECORDS");
  Progress progress = StartProgress(25);
  // Each line is 101 characters long, so the checks also show the cut at 80.
  auto line = [](int n) { return "*RECORD " + std::to_string(100 + n) + std::string(90, '-'); };
  for (int n = 1; n <= 19; ++n) ShowRecordLine(progress, line(n));
  // The lines wait for the next bar update or the end of the job.
  EXPECT_EQ(platform::TextAt(5, 1, 80), std::string(80, ' '));
  DrawRecordLines(progress);
  EXPECT_EQ(platform::TextAt(5, 1, 80), line(1).substr(0, 80));
  EXPECT_EQ(platform::TextAt(23, 1, 80), line(19).substr(0, 80));
  for (int n = 20; n <= 25; ++n) {
    ShowRecordLine(progress, line(n));
    UpdateProgress(progress, n);
  }
  for (int row = 5; row <= 23; ++row) {
    EXPECT_EQ(platform::TextAt(row, 1, 11), line(row + 2).substr(0, 11)) << row;
    EXPECT_EQ(platform::AttrAt(row, 1), 0x17);
  }
  EXPECT_EQ(platform::CharAt(4, 1), 205);
  EXPECT_EQ(platform::CharAt(24, 1), 205);
}

TEST_F(ProgressTest, ShortRecordLeavesTheRestOfItsRowBlank) {
  ShowProgressScreen("PURGING RECORDS");
  Progress progress = StartProgress(30);
  for (int n = 0; n < 19; ++n) ShowRecordLine(progress, std::string(80, 'A'));
  // The twentieth line reuses ring slot 0, which held 80 letters, and as the newest is drawn on
  // row 23; none of the longer text may remain behind it.
  ShowRecordLine(progress, "*SHORT");
  DrawRecordLines(progress);
  EXPECT_EQ(platform::RowText(23), "*SHORT" + std::string(74, ' '));
}

}  // namespace
}  // namespace maintenance
