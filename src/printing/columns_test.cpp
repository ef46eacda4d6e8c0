/*
 * Runs PrintColumns on seven fixed people and compares the captured printer bytes with the
 * expected page. The fixture opens the address database, writes a six-line column file and sets
 * three columns of 12; a test then changes the selection, the settings or the file before it
 * prints. Body and Row build most expected rows without calling the merge or layout code. The last
 * fixture skips that setup, and its test opens a smaller database of its own.
 */
#include "printing/columns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printing/layout_test_support.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Address;
using testing::Fit;
using testing::Repeat;

// Ends a line of the column file. Body text is cut at it, so it does not show in a column, while
// header and trailer lines print with it.
const std::string kMark = "\xff";

// The column file as the editor saves it: header, four body lines, trailer.
const std::vector<std::string> kColumnFile = {
    "Customers on *#@DATE#*" + kMark,
    "*#FIRST#* *#LAST#*" + kMark,
    "*#ADDRESS#*" + kMark,
    "*#CITY#*, *#STATE#*" + kMark,
    "ZIP *#ZIP#*" + kMark,
    "-- *#@MMDDYY#* --" + kMark,
};

struct Person {
  std::string first, last, address, city, zip;
};

// The order matters: Row takes people by index, and the Boston selection picks 0, 3 and 6.
// CAROLINE CARPENTER has 18 characters, so a column of 12 shows CAROLINE CAR.
const std::vector<Person> kPeople = {
    {"ANN", "ADAMS", "1 A ST", "BOSTON", "02101"},      {"BOB", "BAKER", "2 B ST", "SALEM", "01970"},
    {"CAROLINE", "CARPENTER", "3 C ST", "LYNN", "01901"}, {"DAN", "DAVIS", "4 D ST", "BOSTON", "02102"},
    {"EVE", "EVANS", "5 E ST", "SALEM", "01971"},       {"FRED", "FOX", "6 F ST", "LYNN", "01902"},
    {"GIL", "GRAY", "7 G ST", "BOSTON", "02103"},
};

class ColumnsTest : public testing::LayoutTest {
 protected:
  // The base SetUp comes first because it creates the temporary folder that WriteLines writes
  // into.
  void SetUp() override {
    LayoutTest::SetUp();
    std::vector<std::string> texts;
    for (const Person& p : kPeople) texts.push_back(Address(p.first, p.last, p.address, p.city, "MA", p.zip));
    OpenDatabase(testing::kAddressFields, texts);
    shell::Settings& s = shell::settings;
    s.total_columns = 3;
    s.column_width = 12;
    s.column_spacing = 2;
    s.left_margin = 4;
    WriteLines("TEST.COL", kColumnFile);
  }

  // The body lines of one person, as merged and cut at the mark.
  static std::vector<std::string> Body(const Person& p) {
    return {p.first + " " + p.last, p.address, p.city + ", MA", "ZIP " + p.zip};
  }

  // One printed row of the people at `first`..`first + count - 1`.
  static std::string Row(int first, int count, int margin = 4, int width = 12, int spacing = 2) {
    std::string row;
    // With the defaults and three people a line has 4 + 3 x (12 + 2) = 46 characters; the blanks
    // after the last column stay.
    for (int line = 0; line < 4; ++line) {
      row += Repeat(' ', margin);
      for (int i = first; i < first + count; ++i) {
        row += Fit(Body(kPeople[static_cast<std::size_t>(i)])[static_cast<std::size_t>(line)],
                   static_cast<std::size_t>(width)) +
               Repeat(' ', spacing);
      }
      row += "\r\n";
    }
    return row + "\r\n";
  }
};

// Seven people over three columns leave one in the third row, which gets no filler for its two
// unused columns.
TEST_F(ColumnsTest, SevenRecordsThreeAcrossMakeThreeRows) {
  PrintColumns();
  EXPECT_EQ(Printed(), "    Customers on March 5, 1995" + kMark + "\r\n" + Row(0, 3) + Row(3, 3) + Row(6, 1) +
                           "-- 03-05-1995 --" + kMark + "\r\n");
  EXPECT_EQ(scripted.checks, 1);
  EXPECT_EQ(scripted.jobs_ended, 1);
}

TEST_F(ColumnsTest, PartlyFilledLastRowOfASelection) {
  Select("MID$(CITY,1,6).EQ.\"BOSTON\"");
  shell::settings.total_columns = 2;
  PrintColumns();
  // ANN and DAN fill a row; GIL is alone in the row the end of the walk prints.
  std::string second_row;
  const std::vector<std::string> gil = Body(kPeople[6]);
  for (const std::string& line : gil) second_row += "    " + Fit(line, 12) + "  \r\n";
  const std::string first_row = [&] {
    std::string row;
    const std::vector<std::string> ann = Body(kPeople[0]);
    const std::vector<std::string> dan = Body(kPeople[3]);
    for (std::size_t i = 0; i < 4; ++i) row += "    " + Fit(ann[i], 12) + "  " + Fit(dan[i], 12) + "  \r\n";
    return row;
  }();
  EXPECT_EQ(Printed(), "    Customers on March 5, 1995" + kMark + "\r\n" + first_row + "\r\n" + second_row + "\r\n" +
                           "-- 03-05-1995 --" + kMark + "\r\n");
}

// With a code in the first line there is no header, and the body runs to the end of the file, so
// nothing is left for a trailer.
TEST_F(ColumnsTest, OnlyFieldLinesMeanNoHeaderAndNoTrailer) {
  WriteLines("TEST.COL", {"*#FIRST#* *#LAST#*", "*#ADDRESS#*", "*#CITY#*, *#STATE#*", "ZIP *#ZIP#*"});
  shell::settings.left_margin = 0;
  PrintColumns();
  EXPECT_EQ(Printed(), Row(0, 3, 0) + Row(3, 3, 0) + Row(6, 1, 0));
}

// All six lines go out the way a trailer does: no margin, no fitting to the column, marks kept.
// The walk reads unselected records too, hence GRAY.
TEST_F(ColumnsTest, NoRecordSelectedPrintsTheWholeFileOnceWithoutMargin) {
  Select("MID$(CITY,1,3).EQ.\"ZZZ\"");
  PrintColumns();
  // Merged with the last record read: GRAY.
  EXPECT_EQ(Printed(), "Customers on March 5, 1995" + kMark + "\r\nGIL GRAY" + kMark + "\r\n7 G ST" + kMark +
                           "\r\nBOSTON, MA" + kMark + "\r\nZIP 02103" + kMark + "\r\n-- 03-05-1995 --" + kMark + "\r\n");
}

// The merged texts have 16, 16 and 15 characters, so each is padded to 20 and followed by 2
// blanks; the unused fourth column adds nothing.
TEST_F(ColumnsTest, LinesLongerThanTheColumnAreCut) {
  WriteLines("TEST.COL", {"*#FIRST#*-*#LAST#*-*#CITY#*"});
  shell::settings.total_columns = 4;
  shell::settings.column_width = 20;
  shell::settings.left_margin = 0;
  Select("MID$(CITY,1,6).EQ.\"BOSTON\"");
  PrintColumns();
  EXPECT_EQ(Printed(), "ANN-ADAMS-BOSTON      DAN-DAVIS-BOSTON      GIL-GRAY-BOSTON       \r\n\r\n");
}

TEST_F(ColumnsTest, SpacingAfterTheLastColumnNeverStartsALineOfItsOwn) {
  WriteLines("TEST.COL", {"*#LAST#*"});
  shell::settings.total_columns = 3;
  shell::settings.column_width = 25;
  shell::settings.left_margin = 0;
  Select("MID$(CITY,1,6).EQ.\"BOSTON\"");
  PrintColumns();
  // 3 x (25 + 2) is 81: the last column keeps the one blank that fits.
  EXPECT_EQ(Printed(), Fit("ADAMS", 25) + "  " + Fit("DAVIS", 25) + "  " + Fit("GRAY", 25) + " \r\n\r\n");
}

// Three columns of 22 fill 66 places and DAVIS ends at 71; its 15 padding blanks would reach 86,
// so they move to the next line whole. A name and its padding therefore count as separate items.
TEST_F(ColumnsTest, RowWiderThanThePrinterIsBrokenWhereAnItemNoLongerFits) {
  WriteLines("TEST.COL", {"*#LAST#*"});
  shell::settings.total_columns = 4;
  shell::settings.column_width = 20;
  shell::settings.left_margin = 0;
  PrintColumns();
  // DAVIS still fits behind column 66; its padding starts the next line.
  const std::string first_row = Fit("ADAMS", 20) + "  " + Fit("BAKER", 20) + "  " + Fit("CARPENTER", 20) + "  " +
                                "DAVIS\r\n" + Repeat(' ', 15) + "  \r\n\r\n";
  EXPECT_EQ(Printed().substr(0, first_row.size()), first_row);
}

// Seven people fill the seven columns exactly, and no empty second row follows. CAROLINE is cut to
// 5 characters.
TEST_F(ColumnsTest, LinesWithoutParagraphMarksAreUsedWhole) {
  WriteBytes("TEST.COL", "*#FIRST#*\n");
  shell::settings.total_columns = 7;
  shell::settings.column_width = 5;
  shell::settings.column_spacing = 1;
  shell::settings.left_margin = 0;
  PrintColumns();
  EXPECT_EQ(Printed(), "ANN   BOB   CAROL DAN   EVE   FRED  GIL   \r\n\r\n");
}

// Fresh settings also have a column width of 0, which cuts each text to nothing: a record yields
// an empty body line and the row's closing line.
TEST_F(ColumnsTest, TotalColumnsOfZeroCountAsOne) {
  WriteLines("TEST.COL", {"*#ZIP#*"});
  shell::settings = shell::Settings{};
  PrintColumns();
  std::string empty_rows;
  for (int i = 0; i < 7; ++i) empty_rows += "\r\n\r\n";
  EXPECT_EQ(Printed(), empty_rows);
  shell::settings.column_width = 5;
  scripted.bytes.clear();
  PrintColumns();
  EXPECT_EQ(Printed().substr(0, 18), "02101\r\n\r\n01970\r\n\r\n");
}

TEST_F(ColumnsTest, NoColumnFileDoesNothingAtAll) {
  std::filesystem::remove(dir / "TEST.COL");
  PrintColumns();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(scripted.checks, 0);
  EXPECT_TRUE(screens.at_wait.empty());
}

TEST_F(ColumnsTest, PrinterNotReadyShowsTheBoxAndPrintsNothing) {
  scripted.ready = {false};
  PrintColumns();
  EXPECT_EQ(Printed(), "");
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

// The header is missing too, so the failure comes before any output, yet the job is still ended
// once.
TEST_F(ColumnsTest, FieldThatCannotBeReadEndsTheCommandAtOnce) {
  shell::state.field_count = 9;  // one field more than the file has: GetField refuses it
  PrintColumns();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(selection::state.cancel, -1);
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 1, 7), "ERROR: ");
  EXPECT_EQ(scripted.jobs_ended, 1);
}

// The key is already waiting when the first record has been read, so ANN is dropped with her row.
TEST_F(ColumnsTest, EscapeDropsThePartlyFilledRowAndPrintsTheTrailer) {
  platform::ScriptKey("\x1b");
  PrintColumns();
  EXPECT_EQ(Printed(), "    Customers on March 5, 1995" + kMark + "\r\n-- 03-05-1995 --" + kMark + "\r\n");
}

class ColumnFileShortBodyTest : public testing::LayoutTest {};

// Two fields limit the body to two lines, so the third line is trailer although it holds a code.
// CY is read last but not selected: it appears in the trailer and in no column.
TEST_F(ColumnFileShortBodyTest, LinesBeyondTheFieldCountFormTheTrailerMergedWithTheLastRecordRead) {
  OpenDatabase({{"NAME", 'C', 4, 0}, {"CITY", 'C', 3, 0}}, {"AL  BOS", "BO  SAL", "CY  LYN"});
  WriteLines("TEST.COL", {"*#NAME#*", "*#CITY#*", "Last: *#NAME#*"});
  shell::settings.total_columns = 2;
  shell::settings.column_width = 6;
  shell::settings.column_spacing = 1;
  Select("MID$(NAME,1,2).NE.\"CY\"");
  PrintColumns();
  EXPECT_EQ(Printed(), "AL     BO     \r\nBOS    SAL    \r\n\r\nLast: CY\r\n");
}

}  // namespace
}  // namespace printing
