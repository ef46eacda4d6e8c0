/*
 * Runs PrintRecord on a one-record database in memory and compares the bytes kept by the capture
 * printer with the expected text. A test may first change the printer width, the status byte, the
 * clock or the record buffer. The fixture's clock stands at 9:05 on March 5, 1995, which keeps the
 * heading predictable, and Heading rebuilds its three lines for a given width.
 */
#include "printing/record_printout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/test_support.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Repeat;

// NAME C 10, AMOUNT N 8.2, BORN D, ACTIVE L.
const std::vector<engine::NewField> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
// The fields lie end to end without separators, 10 + 8 + 8 + 1 = 27 bytes, with the date as year,
// month and day digits.
const std::string kRecord = std::string("SMITH     ") + "  123.45" + "19890105" + "T";

class RecordPrintoutTest : public testing::PrintTest {};

// At width 80 the middle line takes 15 + 30 + 8 = 53 columns before the date; the fixture's 26
// characters of date and time bring it to 79, so it stays on one line.
std::string Heading(int width, const std::string& date_and_time) {
  return Repeat('-', width - 1) + "\r\n" + "Record printout" + Repeat(' ', width - 50) + "Printed " + date_and_time +
         "\r\n" + Repeat('-', width - 1) + "\r\n";
}

TEST_F(RecordPrintoutTest, PrintsEveryFieldUnderTheDatedHeadingAtWidth80) {
  OpenDatabase(kFields, {kRecord});
  PrintRecord();
  // Names fill a zone of 14 columns: AMOUNT is followed by 8 blanks, and the 2 after them belong
  // to the right-aligned number.
  EXPECT_EQ(printer.bytes, Heading(80, "March 5, 1995  at  9:05 am") +
                               "NAME          SMITH     \r\n"
                               "AMOUNT          123.45\r\n"
                               "BORN          January 5, 1989          \r\n"
                               "ACTIVE        T\r\n" +
                               Repeat('-', 79) + "\r\n");
  EXPECT_EQ(printer.jobs_ended, 1);
}

TEST_F(RecordPrintoutTest, WidestPrinterPuts182BlanksInTheHeading) {
  OpenDatabase(kFields, {kRecord});
  shell::settings.printer_width = 232;
  PrintRecord();
  const std::string expected = Heading(232, "March 5, 1995  at  9:05 am");
  ASSERT_GE(printer.bytes.size(), expected.size());
  EXPECT_EQ(printer.bytes.substr(0, expected.size()), expected);
  EXPECT_NE(printer.bytes.find("Record printout" + Repeat(' ', 182) + "Printed "), std::string::npos);
}

TEST_F(RecordPrintoutTest, LongMonthNameMovesTheTimeToTheNextLine) {
  OpenDatabase(kFields, {kRecord});
  platform::SetHeadlessClock({1995, 2, 1, 0, 7, 0, 0});
  PrintRecord();
  // The date ends at column 68 and "  at " at column 73. The 8 characters of the time would reach
  // column 81, so they go to a new line.
  const std::string expected = Repeat('-', 79) + "\r\n" + "Record printout" + Repeat(' ', 30) +
                               "Printed Febuary 1, 1995  at \r\n" + "12:07 am\r\n";
  EXPECT_EQ(printer.bytes.substr(0, expected.size()), expected);
}

TEST_F(RecordPrintoutTest, ValueTooLongForTheLineIsCutAndPrintedOnItsOwnLine) {
  const std::string text = "The quick brown fox " + Repeat('x', 234);
  OpenDatabase({{"NOTE", 'C', 254, 0}}, {text});
  PrintRecord();
  // The 254 characters are first cut to 79, but 14 + 79 is still more than 80 columns, so the
  // value gets a line of its own.
  EXPECT_EQ(printer.bytes, Heading(80, "March 5, 1995  at  9:05 am") + "NOTE          \r\n" + text.substr(0, 79) +
                               "\r\n" + Repeat('-', 79) + "\r\n");
}

TEST_F(RecordPrintoutTest, EmptyDatePrintsFortyBlanks) {
  OpenDatabase({{"DUE", 'D', 8, 0}}, {Repeat(' ', 8)});
  PrintRecord();
  EXPECT_NE(printer.bytes.find("DUE" + Repeat(' ', 11) + Repeat(' ', 40) + "\r\n"), std::string::npos);
}

TEST_F(RecordPrintoutTest, DateHoldingQuotesPrintsFortyBlanks) {
  // The quotes must not end the date expression's text early.
  OpenDatabase({{"DUE", 'D', 8, 0}}, {"19\"+\"010"});
  PrintRecord();
  EXPECT_NE(printer.bytes.find("DUE" + Repeat(' ', 11) + Repeat(' ', 40) + "\r\n"), std::string::npos);
}

TEST_F(RecordPrintoutTest, PrinterOutOfPaperShowsTheBoxAndPrintsNothing) {
  OpenDatabase(kFields, {kRecord});
  printer.status = 0x30;
  PrintRecord();
  EXPECT_EQ(printer.bytes, "");
  EXPECT_TRUE(ShowedPrinterError("Printer out of paper"));
  // PrintRecord ends the job even when StartJob refused it.
  EXPECT_EQ(printer.jobs_ended, 1);
}

TEST_F(RecordPrintoutTest, FailingFieldReadEndsWithoutTheClosingRule) {
  OpenDatabase(kFields, {kRecord});
  records::record.buffer.pop_back();  // one byte short: GetField refuses it
  PrintRecord();
  // The heading goes out before the first field is read, so it is all that gets printed.
  EXPECT_EQ(printer.bytes, Heading(80, "March 5, 1995  at  9:05 am"));
  EXPECT_TRUE(shell::state.message_pending);
}

}  // namespace
}  // namespace printing
