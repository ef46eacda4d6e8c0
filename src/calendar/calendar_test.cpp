// The pop-up calendar over data files in a temporary folder: month
// lengths and weekdays, the month grid with its frame and titles, days with
// records blinking, paging across years, the "Retrieving Data" notice, the
// random place, and any other key closing it with the screen restored.
#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/test_backend.h"

namespace calendar {
namespace {

namespace keys = platform::keys;

// The two attributes DrawDays chooses between, built from the same colour numbers: foreground 0
// for a plain day and 30 for a marked one, both on background 5.
const int kDay = console::Attribute(0, 5);
const int kMarkedDay = console::Attribute(30, 5);

using platform::testing::AttrOf;
using platform::testing::TextOf;

// The headless backend, keeping the screen at every key read (`seen`) and
// at every showing of the model.
class CalendarProbe final : public platform::testing::ScreenProbe {
 public:
  std::vector<platform::Screen> presented;

  // Copies the screen before handing it on. A key read comes only after the days have covered the
  // notice, so `seen` cannot show it and this list can.
  void Present(const platform::Screen& s) override {
    presented.push_back(s);
    platform::testing::ScreenProbe::Present(s);
  }
};

TEST(CalendarDates, MonthLengthsAndWeekdays) {
  struct Case {
    int month, year, days, weekday;
  };
  // Each row is month, year, days, weekday. 2000 is a leap year through the rule of 400, while
  // 1900 and 2100 are not; the January and February rows also exercise the step back to the
  // previous year in WeekdayOfFirst.
  const std::vector<Case> cases = {
      {2, 2000, 29, 2}, {2, 1900, 28, 4}, {2, 2100, 28, 1}, {2, 1996, 29, 4}, {2, 1995, 28, 3},
      {1, 2000, 31, 6}, {3, 2000, 31, 3}, {3, 1995, 31, 3}, {4, 1995, 30, 6}, {12, 1994, 31, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    EXPECT_EQ(WeekdayOfFirst(c.month, c.year), c.weekday) << c.month << "/" << c.year;
  }
}

class CalendarTest : public ::testing::Test {
 protected:
  std::string folder;
  std::unique_ptr<engine::FolderFiles> files;
  CalendarProbe probe;
  std::int16_t handle = 0;
  double count = 0;

  void SetUp() override {
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
    ResetCalendar();
    // Has to follow ResetCalendar, which would clear the seed again. With a fixed seed the places
    // do not depend on the clock that a test sets.
    SeedCalendar(1995);
    std::string pattern = (std::filesystem::temp_directory_path() / "calendar_XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer itself, so the folder's name can be
    // taken from `pattern` only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    files = std::make_unique<engine::FolderFiles>(folder);
    engine::SetFiles(files.get());
    platform::SetBackend(&probe);
  }

  void TearDown() override {
    std::int16_t status = 0;
    // Tests that open no data file leave the handle at 0 and have nothing to close. The close
    // comes first because it still needs the files object that the next line detaches; the folder
    // goes last.
    if (handle != 0) engine::CloseData(handle, status, 0);
    engine::SetFiles(nullptr);
    platform::SetBackend(nullptr);
    std::filesystem::remove_all(folder);
  }

  // PEOPLE.DBF with NAME and BORN (the date field, number 2); each record
  // is a stored date, "*" before it for a deleted record.
  void OpenPeople(const std::vector<std::string>& dates) {
    ASSERT_EQ(engine::CreateDataFile("PEOPLE", {{"NAME", 'C', 6, 0}, {"BORN", 'D', 8, 0}}), 0);
    std::int16_t status = 0;
    std::int16_t type = 0;
    engine::OpenData(handle, status, "PEOPLE", type, 0);
    ASSERT_EQ(status, 0);
    for (const std::string& date : dates) {
      const bool deleted = !date.empty() && date[0] == '*';
      std::string text = deleted ? date.substr(1) : date;
      // Pads an empty date to eight blanks, so the record keeps its full length: one flag
      // character, the six of PERSON that fill NAME exactly, and eight for BORN.
      text.resize(8, ' ');
      double recno = 0;
      engine::WriteRecord(handle, status, recno, std::string(deleted ? "*" : " ") + "PERSON" + text);
      ASSERT_EQ(status, 0);
    }
    count = static_cast<double>(dates.size());
  }

  // Has to run before ShowCalendar, which reads the date once when it opens and takes its first
  // month from it.
  static void Today(int year, int month, int day) { platform::SetHeadlessClock({year, month, day, 9, 0, 0, 0}); }

  // T and L give the place of the latest opening, so they are meaningful only after ShowCalendar
  // has run and change with the next call.
  static int T() { return calendar_state.top; }
  static int L() { return calendar_state.left; }

  // The cell of `day` in the shown month's grid: (row, column of its digits).
  static std::pair<int, int> DayCell(int day, int month, int year) {
    // Counts the cells before the day, blanks included. For 12 March 1995 that is 3 + 12 - 1 = 14,
    // so the row is T() + 5 and the digits start at L() + 2, after the cell's two leading blanks.
    const int index = WeekdayOfFirst(month, year) + day - 1;
    return {T() + 3 + index / 7, L() + 4 * (index % 7) + 2};
  }

  // The title is 18 characters wide: 11 for the padded month name, 5 for the blank and the year,
  // and 2 closing blanks.
  static std::string Title(const platform::Screen& s) { return TextOf(s, T() - 1, L() + 1, 18); }
};

TEST_F(CalendarTest, MonthGridWithFrameTitleAndMarkedDays) {
  Today(1995, 3, 15);
  // Days 12, 1, 31 and 20 get marks: the century of 1895 is not compared and the deleted record
  // counts. The April date, the blank date and the one from 1996 leave no mark, so day 5 stays
  // plain.
  OpenPeople({"18950312", "19950301", "19950331", "19950412", "*19950320", "", "19960305"});
  platform::ScriptKeys("x");
  ShowCalendar(handle, count, 2);
  ASSERT_EQ(probe.seen.size(), 1u);
  const platform::Screen& s = probe.seen[0];
  const int t = T();
  const int l = L();
  EXPECT_GE(t, 4);
  EXPECT_LE(t, 11);
  EXPECT_GE(l, 8);
  EXPECT_LE(l, 49);

  EXPECT_EQ(Title(s), " MARCH      1995  ");
  EXPECT_EQ(AttrOf(s, t - 1, l + 1), console::Attribute(15, 5));
  EXPECT_EQ(TextOf(s, t + 1, l + 1, 29), " Sun Mon Tue Wed Thu Fri Sat ");
  EXPECT_EQ(AttrOf(s, t + 1, l + 1), console::Attribute(11, 5));
  // The frame lies one cell outside the interior of 30 columns and 9 rows, hence its corners at t
  // - 1, l - 1 and t + 9, l + 30. The two characters checked in row t + 2 join the line under the
  // weekday names to its sides.
  EXPECT_EQ(TextOf(s, t - 1, l - 1, 1), "\xc9");
  EXPECT_EQ(TextOf(s, t + 9, l + 30, 1), "\xbc");
  EXPECT_EQ(TextOf(s, t + 2, l - 1, 1), "\xcc");
  EXPECT_EQ(TextOf(s, t + 2, l + 30, 1), "\xb9");
  EXPECT_EQ(AttrOf(s, t + 4, l - 2), 8);
  EXPECT_EQ(AttrOf(s, t + 10, l + 5), 8);

  // March 1995 starts on a Wednesday; the grid is four characters a day.
  EXPECT_EQ(TextOf(s, t + 3, l, 28), std::string(12, ' ') + "   1   2   3   4");
  EXPECT_EQ(TextOf(s, t + 4, l, 28), "   5   6   7   8   9  10  11");
  // Three empty cells and 31 days make 34, which fit in five weeks, so the sixth row stays blank.
  EXPECT_EQ(TextOf(s, t + 8, l, 28), std::string(28, ' '));
  for (int day = 1; day <= 31; ++day) {
    const auto [row, column] = DayCell(day, 3, 1995);
    const bool marked = day == 1 || day == 12 || day == 20 || day == 31;
    EXPECT_EQ(AttrOf(s, row, column), marked ? kMarkedDay : kDay) << "day " << day;
  }
}

TEST_F(CalendarTest, PagingAcrossYearsAndLeapFebruaries) {
  Today(1995, 1, 10);
  OpenPeople({"19941225", "20000229", "19960229"});
  platform::ScriptKey(keys::kPgUp);  // December 1994
  platform::ScriptKey(keys::kPgDn);  // January 1995
  for (int i = 0; i < 11; ++i) platform::ScriptKey(keys::kPgDn);  // December 1995
  platform::ScriptKey(keys::kPgDn);  // January 1996
  platform::ScriptKey(keys::kPgDn);  // February 1996
  platform::ScriptKeys("\x1b");
  ShowCalendar(handle, count, 2);
  // The probe keeps one screen per key read: the opening month, then one after each of the 15 page
  // keys. The closing Escape is read on the last of them, so screen 0 is January 1995 and screen
  // 15 February 1996.
  ASSERT_EQ(probe.seen.size(), 16u);
  struct Shown {
    std::size_t screen;
    std::string title;
  };
  const std::vector<Shown> shown = {{0, " JANUARY    1995  "}, {1, " DECEMBER   1994  "}, {2, " JANUARY    1995  "},
                                    {13, " DECEMBER   1995  "}, {14, " JANUARY    1996  "}, {15, " FEBRUARY   1996  "}};
  for (const Shown& s : shown) EXPECT_EQ(Title(probe.seen[s.screen]), s.title) << s.screen;

  // December 1994 marks Christmas; February 1996 has 29 days, the 29th
  // marked.
  const auto [christmas_row, christmas_column] = DayCell(25, 12, 1994);
  EXPECT_EQ(AttrOf(probe.seen[1], christmas_row, christmas_column), kMarkedDay);
  const auto [row, column] = DayCell(29, 2, 1996);
  EXPECT_EQ(TextOf(probe.seen[15], row, column, 2), "29");
  EXPECT_EQ(AttrOf(probe.seen[15], row, column), kMarkedDay);
  // Four columns to the right is the cell where a 30th would stand.
  EXPECT_EQ(TextOf(probe.seen[15], row, column + 4, 2), "  ");
}

TEST_F(CalendarTest, FebruaryOfCenturyYears) {
  struct Case {
    int year;
    int days;
  };
  for (const Case c : {Case{2000, 29}, Case{1900, 28}, Case{2100, 28}}) {
    // Drops the screen of the previous year, so that entry 0 belongs to this opening and the count
    // of one holds for each pass.
    probe.seen.clear();
    Today(c.year, 2, 1);
    platform::ScriptKeys("x");
    // With date field 0, MarkDays returns before it reads a record, so no data file has to be
    // open.
    ShowCalendar(0, 0, 0);
    ASSERT_EQ(probe.seen.size(), 1u);
    const auto [last_row, last_column] = DayCell(c.days, 2, c.year);
    EXPECT_EQ(TextOf(probe.seen[0], last_row, last_column, 2), std::to_string(c.days)) << c.year;
    const auto [next_row, next_column] = DayCell(c.days + 1, 2, c.year);
    EXPECT_EQ(TextOf(probe.seen[0], next_row, next_column, 2), "  ") << c.year;
  }
}

TEST_F(CalendarTest, SaturdayFirstWithThirtyOneDaysUsesSixWeekRows) {
  Today(2000, 1, 1);
  platform::ScriptKeys("x");
  ShowCalendar(0, 0, 0);
  const platform::Screen& s = probe.seen.at(0);
  // Six empty cells come before day 1, which puts it in the last column, 6 * 4 = 24. Days 30 and
  // 31 are then cells 35 and 36, the first two of the sixth row.
  EXPECT_EQ(TextOf(s, T() + 3, L() + 24, 4), "   1");
  EXPECT_EQ(TextOf(s, T() + 8, L(), 8), "  30  31");
}

TEST_F(CalendarTest, RetrievingNoticeAboveThirtyRecords) {
  Today(1995, 3, 1);
  OpenPeople(std::vector<std::string>(31, "19950302"));
  // The file holds 31 records in both passes; only the count passed in changes. That tests both
  // sides of the limit: 30 shows no notice, 31 does.
  for (double records : {30.0, 31.0}) {
    probe.presented.clear();
    platform::ScriptKeys("x");
    ShowCalendar(handle, records, 2);
    bool notice = false;
    for (const platform::Screen& s : probe.presented) {
      if (TextOf(s, T() + 4, L() + 6, 15) == "Retrieving Data" && TextOf(s, T() + 5, L() + 6, 16) == " Please Wait... " &&
          AttrOf(s, T() + 5, L() + 6) == kMarkedDay) {
        notice = true;
      }
    }
    EXPECT_EQ(notice, records > 30) << records;
  }
}

TEST_F(CalendarTest, UnreadableRecordsBeepAndNoDateFieldMarksNothing) {
  Today(1995, 3, 1);
  OpenPeople({"19950302", "19950303"});
  int bells = platform::headless.bells;
  platform::ScriptKeys("x");
  // The count claims two records more than the file holds. Records 3 and 4 each beep once, and the
  // marks of the readable ones still appear.
  ShowCalendar(handle, count + 2, 2);
  EXPECT_EQ(platform::headless.bells, bells + 2);
  const auto [row, column] = DayCell(2, 3, 1995);
  EXPECT_EQ(AttrOf(probe.seen.at(0), row, column), kMarkedDay);

  bells = platform::headless.bells;
  platform::ScriptKeys("x");
  ShowCalendar(handle, count, 0);
  EXPECT_EQ(platform::headless.bells, bells);
  // The second opening landed at a new place, so the cell has to be worked out again.
  const auto [row2, column2] = DayCell(2, 3, 1995);
  EXPECT_EQ(AttrOf(probe.seen.at(1), row2, column2), kDay);
}

TEST_F(CalendarTest, AnyOtherKeyClosesWithTheScreenRestored) {
  Today(1995, 3, 1);
  for (int row = 1; row <= 25; ++row) {
    // Each row gets its own letter and its own attribute, from B in row 1 to Z in row 25, so a row
    // put back in the wrong place or with wrong colours shows up in the comparison.
    console::PutTextAttr(std::string(80, static_cast<char>('A' + row)), 0, row, 1, row);
  }
  const platform::Screen before = platform::screen;
  // Q and I share their codes with PgDn and PgUp but are ordinary keys.
  for (std::string_view key : {std::string_view("Q"), std::string_view("I"), keys::kF7, keys::kEnter}) {
    platform::ScriptKey(key);
    ShowCalendar(0, 0, 0);
    EXPECT_EQ(platform::screen.bytes, before.bytes) << static_cast<int>(key.back());
  }
  // One key read per opening proves that each key closed the calendar at once; a page turn would
  // have added another screen.
  EXPECT_EQ(probe.seen.size(), 4u);
}

TEST_F(CalendarTest, OpeningsLandAtRandomPlacesWithinTheirRanges) {
  std::set<std::pair<int, int>> places;
  std::set<int> tops;
  for (int i = 0; i < 200; ++i) {
    platform::ScriptKeys("x");
    ShowCalendar(0, 0, 0);
    ASSERT_GE(T(), 4);
    ASSERT_LE(T(), 11);
    ASSERT_GE(L(), 8);
    ASSERT_LE(L(), 49);
    places.insert({T(), L()});
    tops.insert(T());
  }
  // There are 8 * 42 = 336 possible places. The 200 openings need not reach them all, but they
  // have to spread over more than 100 and use each of the 8 top rows.
  EXPECT_GT(places.size(), 100u);
  EXPECT_EQ(tops.size(), 8u);

  // The same seed gives the same places.
  ResetCalendar();
  SeedCalendar(7);
  platform::ScriptKeys("x");
  ShowCalendar(0, 0, 0);
  // Copies the place, because the next opening overwrites it. Seeding again with 7 restarts the
  // sequence, so both openings draw the same two numbers.
  const std::pair<int, int> first{T(), L()};
  SeedCalendar(7);
  platform::ScriptKeys("x");
  ShowCalendar(0, 0, 0);
  EXPECT_EQ(std::make_pair(T(), L()), first);
}

}  // namespace
}  // namespace calendar
