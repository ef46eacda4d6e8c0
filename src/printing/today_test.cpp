/*
 * Checks the exact text, blanks included, that TodayLongDate and ClockTime return for fixed
 * moments; both take no argument, so each case sets the headless clock first.
 */
#include "printing/today.h"

#include <gtest/gtest.h>

#include "platform/backend.h"

namespace printing {
namespace {

class TodayTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetHeadless(); }
};

TEST_F(TodayTest, LongDateWritesTheMonthOutWithTheTablesSpelling) {
  struct Case {
    platform::DateTime when;
    const char* text;
  };
  const Case cases[] = {
      {{1995, 3, 5, 0, 0, 0, 0}, "March 5, 1995"},
      {{1995, 2, 1, 0, 0, 0, 0}, "Febuary 1, 1995"},
      {{2026, 12, 31, 0, 0, 0, 0}, "December 31, 2026"},
      {{2000, 1, 10, 0, 0, 0, 0}, "January 10, 2000"},
  };
  for (const Case& c : cases) {
    platform::SetHeadlessClock(c.when);
    EXPECT_EQ(TodayLongDate(), c.text);
  }
}

TEST_F(TodayTest, ClockTimeUsesTwelveHoursWithALeadingBlank) {
  struct Case {
    int hour;
    int minute;
    const char* text;
  };
  // The blank does not pad to a fixed width: hour 11 expects it too, while hours 0 and 12 show as
  // 12 without it.
  const Case cases[] = {
      {0, 0, "12:00 am"}, {9, 5, " 9:05 am"},  {11, 59, " 11:59 am"},
      {12, 30, "12:30 pm"}, {13, 1, " 1:01 pm"}, {21, 40, " 9:40 pm"},
  };
  for (const Case& c : cases) {
    platform::SetHeadlessClock({1995, 6, 15, c.hour, c.minute, 0, 0});
    // A mismatch does not stop the loop, so the message names the failing time.
    EXPECT_EQ(ClockTime(), c.text) << c.hour << ":" << c.minute;
  }
}

}  // namespace
}  // namespace printing
