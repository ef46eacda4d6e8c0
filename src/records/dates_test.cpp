/*
 * Checks the date conversions, the date check and the long dates, largely by running tables of
 * inputs beside their expected results. The fixture resets the headless backend, the program state
 * and the record state before each test, so that no test sees what another left behind. No data
 * file is opened here: the long-date expressions hold just a style and a quoted date, so they need
 * no field.
 */
#include "records/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "records/field_table.h"
#include "shell/state.h"

namespace records {
namespace {

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    shell::ResetState();
    ResetRecordState();
  }
};

struct Conversion {
  const char* display;
  const char* stored;
};

// Pairs that convert into each other both ways.
const Conversion kRoundTrips[] = {
    {"01/31/95", "19950131"},
    {"02/29/80", "19800229"},
    {"12/31/99", "19991231"},
    {"01/01/00", "20000101"},
    {"02/29/00", "20000229"},
    {"06/15/26", "20260615"},
    {"12/31/79", "20791231"},
};

TEST_F(DatesTest, ConversionsRoundTrip) {
  for (const Conversion& c : kRoundTrips) {
    EXPECT_EQ(ToStoredDate(c.display), c.stored) << c.display;
    EXPECT_EQ(ToDisplayDate(c.stored), c.display) << c.stored;
  }
}

// Blanks, the slashed empty date and, for ToStoredDate, an empty string all become eight blanks;
// ToDisplayDate does not put slashes into an empty date.
TEST_F(DatesTest, EmptyDates) {
  EXPECT_EQ(ToStoredDate(kEmptyDisplayDate), "        ");
  EXPECT_EQ(ToStoredDate("        "), "        ");
  EXPECT_EQ(ToStoredDate(""), "        ");
  EXPECT_EQ(ToDisplayDate("        "), "        ");
  EXPECT_EQ(ToDisplayDate(kEmptyDisplayDate), "        ");
}

TEST_F(DatesTest, DisplayFormIsKept) { EXPECT_EQ(ToDisplayDate("01/31/95"), "01/31/95"); }

TEST_F(DatesTest, CenturiesTheDisplayCannotShow) {
  // Shown with the century dropped; the stored text brings it back while the
  // date is unchanged.
  EXPECT_EQ(ToDisplayDate("19500704"), "07/04/50");
  EXPECT_EQ(ToStoredDate("07/04/50"), "20500704");
  EXPECT_EQ(StoredDateFor("07/04/50", "19500704"), "19500704");
  // The edited day breaks the match with the stored text, so the year goes through the two-digit
  // rule and 50 becomes 2050.
  EXPECT_EQ(StoredDateFor("07/05/50", "19500704"), "20500705");
  EXPECT_EQ(StoredDateFor("01/02/90", "20900102"), "20900102");
  EXPECT_EQ(StoredDateFor("01/02/90", ""), "19900102");
  // Without a "/" the text counts as already stored and comes back as it is.
  EXPECT_EQ(StoredDateFor("19500704", "19500704"), "19500704");
}

struct Check {
  const char* text;
  bool valid;
};

// "01/05/9" is one character short: its year part is padded to "9 " and fails along with the
// length.
const Check kChecks[] = {
    {"02/29/96", true},  {"02/29/95", false}, {"13/01/95", false}, {"00/10/95", false},
    {"01/00/95", false}, {"01/32/95", false}, {"04/31/95", false}, {"04/30/95", true},
    {"01/01/79", true},  {"01/01/80", true},  {"02/29/00", true},  {"02/29/01", false},
    {"02/29/04", true},  {"12/31/99", true},  {"02/28/95", true},  {"  /  /  ", true},
    {"        ", true},  {"", true},          {"1 /05/95", false}, {"01/05/9 ", false},
    {"ab/cd/ef", false}, {"01/05/9", false},
};

TEST_F(DatesTest, CheckDateBeepsOnlyWhenInvalid) {
  for (const Check& c : kChecks) {
    // The bell counter runs on through the loop, so each case is measured by its own difference.
    const int bells = platform::headless.bells;
    EXPECT_EQ(CheckDate(c.text), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(platform::headless.bells - bells, c.valid ? 0 : 1) << '"' << c.text << '"';
  }
}

struct Long {
  const char* date;
  int style;
  std::string expected;
};

TEST_F(DatesTest, LongDates) {
  const std::string tail(10, ' ');
  const Long cases[] = {
      {"19890105", 2, "Thursday January 5, 1989" + tail},
      {"19890105", 1, "January 5, 1989" + tail},
      {"19890105", 7, "01/05/89" + tail},
      {"01/05/89", 2, "Thursday January 5, 1989" + tail},
      {"01/31/95", 2, "Tuesday January 31, 1995" + tail},
      {"02/29/00", 2, "Tuesday February 29, 2000" + tail},
      {"        ", 2, tail},
      {"  /  /  ", 2, tail},
  };
  for (const Long& c : cases) EXPECT_EQ(LongDate(c.date, c.style), c.expected) << c.date << " " << c.style;
}

TEST_F(DatesTest, OtherStylesBeepAndGiveBlanks) {
  EXPECT_EQ(LongDate("19890105", 3), std::string(40, ' '));
  // The one bell is for the unknown style; the failed compile adds none.
  EXPECT_EQ(platform::headless.bells, 1);
}

}  // namespace
}  // namespace records
