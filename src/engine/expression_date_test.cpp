// DATE formats: styles, padding, name lists, weekdays and bad arguments.
#include "engine/expression_date.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/clock.h"

namespace engine {
namespace {

// Checks FormatDate with tables of format, date and expected text, and TodayDigits with a fixed
// clock. The rows call the string overload, which itself runs the buffer version, so both are
// covered. Separate tables take the styles, padding, name lists, weekdays and refused input, and a
// failing row names its date. The clock test replaces the engine clock and must reset it at its
// end.
struct DateCase {
  const char* format;
  const char* date;
  const char* text;
};

TEST(FormatDate, EnglishStyles) {
  // An empty format and a lone letter both mean style 0, which copies the digits. A year written
  // in full loses its leading zeros, so 0089 prints as 89.
  const DateCase cases[] = {
      {"A0", "19890105", "19890105"},
      {"", "19890105", "19890105"},
      {"a", "19890105", "19890105"},
      {"A1", "19890105", "January 5, 1989"},
      {"A2", "19890105", "Thursday January 5, 1989"},
      {"A3", "19890105", "Thursday January 5"},
      {"A4", "19890105", "January 5"},
      {"A5", "19890105", "5 January 1989"},
      {"A6", "19890105", "January 1989"},
      {"A7", "19890105", "01/05/89"},
      {"A8", "19890105", "Jan 5, 1989"},
      {"A9", "19890105", "89/01/05"},
      {"B7", "19890105", "01.05.89"},
      {"B9", "19891231", "89.12.31"},
      {"A1", "19891225", "December 25, 1989"},
      {"A1", "00890105", "January 5, 89"},
      {"A1", "00010105", "January 5, 1"},
      {"A5", "01000105", "5 January 100"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(FormatDate(c.format, c.date, text), 0) << c.format << " " << c.date;
    EXPECT_EQ(text, c.text) << c.format << " " << c.date;
  }
}

TEST(FormatDate, PaddingFillsNamesAndDays) {
  // Padding shows only in names and days. May in nine columns, a blank and a day in two columns
  // make eight blanks before the 5; numeric styles and three-letter months stay as they are.
  const DateCase cases[] = {
      {"A1c", "19890505", "May        5, 1989"},
      {"A2C", "19890505", "Friday    May        5, 1989"},
      {"A5 ", "19890505", " 5 May       1989"},
      {"A1c", "19891125", "November  25, 1989"},
      {"A8c", "19890505", "May  5, 1989"},
      {"D2c", "19890105", "Donnerstag Januar     5, 1989"},
      {"E3c", "19890905", "martes    septiembre  5"},
      {"F2c", "19890105", "jeudi    janvier    5, 1989"},
      {"I2c", "19890103", "martedi  gennaio    3, 1989"},
      {"A7c", "19890105", "01/05/89"},
      {"A1!", "19890105", "January    5, 1989"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(FormatDate(c.format, c.date, text), 0) << c.format << " " << c.date;
    EXPECT_EQ(text, c.text) << c.format << " " << c.date;
  }
}

TEST(FormatDate, NameListsOfEachLanguage) {
  // The texts must match the name table to the byte, spellings such as octtobre and mercodli
  // included.
  const DateCase cases[] = {
      {"D1", "19890301", "M\x84rz 1, 1989"},
      {"D8", "19890301", "M\x84r 1, 1989"},
      {"D4", "19890901", "Septembre 1"},
      {"D3", "19890101", "Sonntag Januar 1"},
      {"D9", "19890301", "89.03.01"},
      {"E2", "19890104", "miercoles enero 4, 1989"},
      {"E8", "19891201", "dic 1, 1989"},
      {"F2", "19890816", "mercredi aout 16, 1989"},
      {"F8", "19890201", "fev 1, 1989"},
      {"I2", "19891012", "giovedi octtobre 12, 1989"},
      {"I3", "19890111", "mercodli gennaio 11"},
      {"I8", "19890901", "set 1, 1989"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(FormatDate(c.format, c.date, text), 0) << c.format << " " << c.date;
    EXPECT_EQ(text, c.text) << c.format << " " << c.date;
  }
}

TEST(FormatDate, WeekdaysFollowTheGregorianCalendar) {
  // 1600 and 2000 start on the same weekday because 400 Gregorian years are 146097 days, exactly
  // 20871 weeks. 1 January of year 1 is the earliest date accepted; Weekday counts it in year 0,
  // far below its day 0 in 1970.
  const DateCase cases[] = {
      {"A3", "20000101", "Saturday January 1"},
      {"A3", "20000229", "Tuesday February 29"},
      {"A3", "19000101", "Monday January 1"},
      {"A3", "19000228", "Wednesday February 28"},
      {"A3", "21000201", "Monday February 1"},
      {"A3", "16000101", "Saturday January 1"},
      {"A3", "00010101", "Monday January 1"},
      // No check against the month's length: 29 February 1989 is printed,
      // with the weekday of 1 March.
      {"A2", "19890229", "Wednesday February 29, 1989"},
      {"A3", "19890231", "Friday February 31"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(FormatDate(c.format, c.date, text), 0) << c.date;
    EXPECT_EQ(text, c.text) << c.date;
  }
}

struct BadCase {
  const char* format;
  const char* date;
  std::int16_t status;
};

TEST(FormatDate, BadFormatsAndDates) {
  // Each row breaks one rule only, with the other argument valid, so the expected status has a
  // single cause.
  const BadCase cases[] = {
      {"G1", "19890105", 149},  {"C1", "19890105", 149}, {"AX", "19890105", 149},  {"A1d", "19890105", 149},
      {"A1D", "19890105", 149}, {"A1", "1989010", 148},  {"A1", "198901055", 148}, {"A1", "1989-105", 148},
      {"A1", "00000105", 148},  {"A1", "19890005", 148}, {"A1", "19891305", 148},  {"A1", "19890100", 148},
      {"A1", "19890132", 148},  {"A1", "", 148},
  };
  for (const auto& c : cases) {
    // Starts filled, so the check below shows that a failure empties the string.
    std::string text = "left over";
    EXPECT_EQ(FormatDate(c.format, c.date, text), c.status) << c.format << " " << c.date;
    EXPECT_EQ(text, "");
  }
}

TEST(FormatDate, TodayComesFromTheEngineClock) {
  SetClock([] { return DateTime{2024, 2, 29, 8, 0, 0}; });
  // TodayDigits writes no closing zero, hence the explicit length 8 below.
  char digits[8];
  TodayDigits(digits);
  EXPECT_EQ(std::string(digits, 8), "20240229");
  // Without this the fixed date would stay set for tests that run later in the same process.
  SetClock(nullptr);
}

}  // namespace
}  // namespace engine
