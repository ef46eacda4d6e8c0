/*
 * Checks mailing label printing by comparing the exact bytes that reach a scripted printer, along
 * with the number of status checks made. A test opens an in-memory database, marks a browse row as
 * current, may then write a label file, reorder columns, script printer answers or queue a key,
 * and at last prints. Without a label file the built-in layout takes the values by column
 * position; with one, its lines go through the letter merge. Browse rows, field table and shell
 * state are globals, so a test changes them after the database is open and before it prints.
 */
#include "printing/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/layout_test_support.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Address;
using testing::Repeat;

// The list sends these after each label, even one that was skipped; a single label goes without
// them.
const std::string kThreeEmpty = "\r\n\r\n\r\n";

class LabelsTest : public testing::LayoutTest {
 protected:
  // Two customers, JOHN SMITH highlighted on the first browse row.
  void OpenAddresses() {
    OpenDatabase(testing::kAddressFields, {Address("JOHN", "SMITH", "12 MAIN ST", "BOSTON", "MA", "02101"),
                                           Address("MARY", "JONES", "5 PARK RD", "SALEM", "MA", "01970")});
    HighlightFirstRow();
  }
  static void HighlightFirstRow() {
    // Rows count from 1. The row takes the text of the record buffer, so the database must be open
    // before this runs.
    records::browse.rows[1] = {records::record.buffer, 1.0, ""};
    records::browse.filled = 1;
  }
};

TEST_F(LabelsTest, BuiltInLayoutWithoutALabelFile) {
  OpenAddresses();
  PrintMailingLabel();
  // ADDRESS is 12 wide and "12 MAIN ST" has 10 characters, so the built-in layout leaves two
  // blanks before the line end.
  EXPECT_EQ(Printed(), "JOHN SMITH\r\n12 MAIN ST  \r\nBOSTON, MA 02101\r\n");
  EXPECT_EQ(scripted.checks, 1);  // only the label's own check
}

TEST_F(LabelsTest, MailingListOfFourLineLabelsWithMargin) {
  OpenAddresses();
  // The name is in capitals here and in small letters in the ten-line test, and both must be
  // found. The \xff byte must survive as the last character of its line.
  WriteLines("TEST.LBL", {"*#FIRST#* *#LAST#*\xff", "*#ADDRESS#*", "*#CITY#*, *#STATE#*  *#ZIP#*", "*#@MMDDYY#*"});
  shell::settings.left_margin = 5;
  PrintMailingList();
  const std::string m = Repeat(' ', 5);
  // Fields merged through the file lose their trailing blanks, so the address ends right after
  // "ST", unlike in the built-in layout.
  EXPECT_EQ(Printed(), m + "JOHN SMITH\xff\r\n" + m + "12 MAIN ST\r\n" + m + "BOSTON, MA  02101\r\n" + m +
                           "03-05-1995\r\n" + kThreeEmpty + m + "MARY JONES\xff\r\n" + m + "5 PARK RD\r\n" + m +
                           "SALEM, MA  01970\r\n" + m + "03-05-1995\r\n" + kThreeEmpty);
  EXPECT_EQ(scripted.checks, 3);  // the command's, then one before each label
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 1, 28), "Press Any key to continue.  ");
}

TEST_F(LabelsTest, OnlyTheFirstTenLinesOfTheLabelFileAreUsed) {
  OpenAddresses();
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) lines.push_back("line " + std::to_string(i));
  WriteLines("test.lbl", lines);
  PrintMailingLabel();
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(Printed(), expected);
}

TEST_F(LabelsTest, BuiltInLayoutFollowsTheColumnOrder) {
  OpenAddresses();
  // CITY moved to the first column: FIRST now stands in position 5.
  records::field_table.entries[1].display_position = 5;
  // Both entries must change: with the first alone, CITY would be fetched for positions 1 and 5
  // and FIRST for none.
  records::field_table.entries[5].display_position = 1;
  PrintMailingLabel();
  EXPECT_EQ(Printed(), "BOSTON SMITH\r\n12 MAIN ST  \r\nJOHN, MA 02101\r\n");
}

TEST_F(LabelsTest, BuiltInLayoutOfAThreeColumnDatabase) {
  OpenDatabase({{"A", 'C', 3, 0}, {"B", 'C', 3, 0}, {"C", 'C', 3, 0}}, {"aa bb cc "});
  HighlightFirstRow();
  PrintMailingLabel();
  // Positions 4 to 7 do not exist, so their values are empty and the layout's own comma and two
  // blanks remain. Column C stands in position 3, which the layout does not use.
  EXPECT_EQ(Printed(), "aa bb\r\n\r\n,  \r\n");
}

TEST_F(LabelsTest, PrinterNotReadyBeforeOneLabelKeepsItsEmptyLines) {
  OpenAddresses();
  // The answers go in turn to the command's check, the first label and the second label.
  scripted.ready = {true, false, true};
  PrintMailingList();
  EXPECT_EQ(Printed(), kThreeEmpty + "MARY JONES\r\n5 PARK RD   \r\nSALEM, MA 01970\r\n" + kThreeEmpty);
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

TEST_F(LabelsTest, PrinterNotReadyBeforeTheMailingListPrintsNothing) {
  OpenAddresses();
  scripted.ready = {false};
  PrintMailingList();
  EXPECT_EQ(Printed(), "");
  // A further check would have been answered "ready", so the count proves that the job stopped at
  // the first one.
  EXPECT_EQ(scripted.checks, 1);
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

TEST_F(LabelsTest, MailingLabelChecksThePrinterOnlyBeforeItsLabel) {
  OpenAddresses();
  scripted.ready = {false};
  PrintMailingLabel();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(scripted.checks, 1);
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

TEST_F(LabelsTest, EscapeEndsTheMailingListAfterTheCurrentLabel) {
  OpenAddresses();
  // The key waits before the job starts but is read between labels, so the first label and its
  // empty lines still come out.
  platform::ScriptKey("\x1b");
  PrintMailingList();
  EXPECT_EQ(Printed(), "JOHN SMITH\r\n12 MAIN ST  \r\nBOSTON, MA 02101\r\n" + kThreeEmpty);
}

TEST_F(LabelsTest, NoRecordUnderTheCursorPrintsNothing) {
  OpenDatabase(testing::kAddressFields, {});
  PrintMailingLabel();
  EXPECT_EQ(Printed(), "");
  // A missing record is noticed before the printer is asked.
  EXPECT_EQ(scripted.checks, 0);
}

TEST_F(LabelsTest, EmptyBrowseRowPrintsNothingThoughTheBufferHoldsTheLastRecord) {
  OpenAddresses();
  records::ResetBrowse();  // a selection that matched nothing
  PrintMailingLabel();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(scripted.checks, 0);
}

TEST_F(LabelsTest, FailingFieldReadSkipsTheLabelAndTheListGoesOn) {
  OpenAddresses();
  std::string short_record = records::record.buffer;
  // One byte short is enough to make the field read fail.
  short_record.pop_back();
  std::vector<platform::ShownCells> lines;
  EXPECT_FALSE(BuildLabel(short_record, lines));
  EXPECT_EQ(selection::state.cancel, -1);
  EXPECT_TRUE(shell::state.message_pending);
  PrintLabel(short_record);
  EXPECT_EQ(Printed(), "");
  shell::state.field_count = 9;  // one field more than the file has: every label fails
  PrintMailingList();
  // Both labels fail, yet each leaves its three empty lines: the cancel flag a failed label sets
  // does not end the list.
  EXPECT_EQ(Printed(), kThreeEmpty + kThreeEmpty);
}

}  // namespace
}  // namespace printing
