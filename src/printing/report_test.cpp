/*
 * Runs the selected-records report against a small database and compares the printer's output byte
 * for byte with text assembled by the fixture's helpers. A typical test fills the database with
 * OpenRecords, may narrow it with Select, calls PrintSelectedRecords and then looks at the
 * captured bytes, the counters on row 25 or the error box. Selection, browse window, settings and
 * index handle are program-wide state, so the fixture resets or closes them around every test. The
 * helpers spell out the layout on their own instead of calling the report's indent functions.
 */
#include "printing/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "printing/test_support.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Repeat;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 10, 0}, {"CITY", 'C', 8, 0}};
// Each column takes its field width plus one blank: 10 + 1 for NAME and 8 + 1 for CITY, 20
// characters in all.
const std::string kHeading = "NAME       CITY     ";

// The text must not be longer than `width`: a negative count would be cast to a huge size in
// Repeat.
std::string Padded(const std::string& text, int width) { return text + Repeat(' ', width - int(text.size())); }

// Record i (from 1) is named N001, N002, ... so the index on NAME keeps
// the records in their order.
std::string Name(int i) {
  // Good for 1 to 999 only; a fourth digit would make the count of zeros negative.
  std::string digits = std::to_string(i);
  return "N" + Repeat('0', 3 - int(digits.size())) + digits;
}

// A printer that answers ready for the first `ready_checks` status checks
// and not ready (selected and busy) from then on.
class TiringPrinter : public platform::CapturePrinter {
 public:
  // Every call uses up one ready answer, so `ready_checks` counts status queries, not pages.
  std::uint8_t Status() override { return ready_checks-- > 0 ? platform::kPrinterReadyStatus : 0x10; }
  int ready_checks = 0;
};

class ReportTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    selection::ResetSelection();
    records::ResetBrowse();
  }

  void TearDown() override {
    // The index is closed ahead of the base class's teardown. A test that closes it itself must
    // set the handle to 0 to skip this.
    if (shell::state.index_handle != 0) {
      std::int16_t status = 0;
      engine::CloseIndex(shell::state.index_handle, status);
    }
    PrintTest::TearDown();
  }

  // `count` records N001... in `city_of(i)`, indexed on NAME unless
  // `indexed` is false.
  void OpenRecords(int count, const std::string& (*city_of)(int), bool indexed = true) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(Padded(Name(i), 10) + Padded(city_of(i), 8));
    OpenDatabase(kFields, texts);
    if (!indexed) return;
    // The key length equals the width of NAME, and the keys added below are padded to the same 10
    // characters.
    std::int16_t status = 0, layout = 3, unique = 0, key_length = 10, key_type = 0;
    std::string expression = "NAME";
    engine::OpenIndex(shell::state.index_handle, status, "TEST", layout, unique, expression, key_length, key_type, 1);
    ASSERT_EQ(status, 0);
    for (int i = 1; i <= count; ++i) {
      engine::AddKey(shell::state.index_handle, status, Padded(Name(i), 10), double(i));
      ASSERT_EQ(status, 0);
    }
  }

  // Plain integer division matches PageHeaderIndent only for even widths, the only ones printed
  // here; odd widths are tested through the function itself.
  static std::string PageHeader(int page, int width = 80) {
    return Repeat(' ', width / 2 - 4) + "Page: " + std::to_string(page) + " \r\r\n" + Repeat('=', width) + "\r\n" +
           kHeading + "\r\n" + Repeat('=', width) + "\r\n";
  }
  // One blank follows each value, as in the heading, hence 11 and 9 for fields of 10 and 8.
  static std::string Line(int i, const std::string& city) { return Padded(Name(i), 11) + Padded(city, 9) + "\r\n"; }
  static std::string PageEnd() { return "\r\r\n\r\r\n\f"; }
  static std::string EndOfReport(int width = 80) {
    return "\r\n\r\n\r\n" + Repeat(' ', width / 2 - 18) + "-----------End Of Report----------\r\n";
  }
};

// The city functions return references, so these strings have to outlive every call.
const std::string kBoston = "BOSTON";
const std::string kOther = "OTHER";
const std::string& AllInBoston(int) { return kBoston; }
// The first ten are elsewhere.
const std::string& LastInBoston(int i) { return i > 10 ? kBoston : kOther; }

// The walk still passes over all five records, finds none selected and reaches the end of the
// index on page 1.
TEST_F(ReportTest, NoSelectedRecordPrintsTheHeaderAndTheEndLine) {
  OpenRecords(5, AllInBoston);
  Select("MID$(CITY,1,3).EQ.\"ZZZ\"");
  PrintSelectedRecords();
  EXPECT_EQ(printer.bytes, PageHeader(1) + EndOfReport());
  EXPECT_EQ(printer.jobs_ended, 1);
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 1, 25), " Printing Please Wait... ");
}

// Records 11 to 60 make exactly 50 lines. The index ends at the same moment as the page fills, and
// the end of the index must win: no form feed and no second header.
TEST_F(ReportTest, FiftySelectedAtTheEndOfTheIndexEndWithoutAPageEnd) {
  OpenRecords(60, LastInBoston);
  Select("MID$(CITY,1,6).EQ.\"BOSTON\"");
  PrintSelectedRecords();
  std::string expected = PageHeader(1);
  for (int i = 11; i <= 60; ++i) expected += Line(i, kBoston);
  EXPECT_EQ(printer.bytes, expected + EndOfReport());
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 62, 18), "Page:   1  Line:50");
  EXPECT_EQ(shell::testing::Attr(platform::screen, 25, 62), 0x17);
  EXPECT_EQ(shell::testing::Attr(platform::screen, 25, 67), 0x1F);
  EXPECT_EQ(shell::testing::Attr(platform::screen, 25, 71), 0x17);
  EXPECT_EQ(shell::testing::Attr(platform::screen, 25, 78), 0x1F);
}

TEST_F(ReportTest, FiftyOneSelectedTakeASecondPage) {
  OpenRecords(51, AllInBoston);
  PrintSelectedRecords();
  std::string expected = PageHeader(1);
  for (int i = 1; i <= 50; ++i) expected += Line(i, kBoston);
  expected += PageEnd() + PageHeader(2) + Line(51, kBoston) + EndOfReport();
  EXPECT_EQ(printer.bytes, expected);
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 62, 18), "Page:   2  Line: 1");
}

TEST_F(ReportTest, BlanksBeforeThePageHeaderAndTheEndLineFollowTheWidth) {
  struct Case {
    int width;
    int header_blanks;
    int end_blanks;
  };
  const Case cases[] = {{80, 36, 22}, {128, 60, 46}, {232, 112, 98}};
  for (const Case& c : cases) {
    EXPECT_EQ(PageHeaderIndent(c.width), c.header_blanks) << c.width;
    EXPECT_EQ(EndLineIndent(c.width), c.end_blanks) << c.width;
  }
  EXPECT_EQ(PageHeaderIndent(81), 36);  // 36.5 goes to the even neighbour
  EXPECT_EQ(PageHeaderIndent(83), 38);  // 37.5 likewise

  OpenRecords(1, AllInBoston);
  for (const Case& c : cases) {
    // The capture printer keeps everything it was sent, so the previous width's report has to be
    // dropped first.
    printer.bytes.clear();
    shell::settings.printer_width = static_cast<std::int16_t>(c.width);
    PrintSelectedRecords();
    EXPECT_EQ(printer.bytes, PageHeader(1, c.width) + Line(1, kBoston) + EndOfReport(c.width)) << c.width;
  }
}

TEST_F(ReportTest, EscClosesThePageWithItsFormFeed) {
  OpenRecords(5, AllInBoston);
  // The key is already waiting when printing starts, but it is noticed only after the first
  // record's line.
  platform::ScriptKeys("\x1b");
  PrintSelectedRecords();
  EXPECT_EQ(printer.bytes, PageHeader(1) + Line(1, kBoston) + PageEnd());
}

// Only the end of an index brings the end line, so running out of records here closes the page
// with its form feed.
TEST_F(ReportTest, WithoutAnIndexTheLastRecordEndsThePageWithoutTheEndLine) {
  OpenRecords(3, AllInBoston, false);
  PrintSelectedRecords();
  EXPECT_EQ(printer.bytes, PageHeader(1) + Line(1, kBoston) + Line(2, kBoston) + Line(3, kBoston) + PageEnd());
}

TEST_F(ReportTest, PrinterNotReadyAtALaterPageEndsTheReportSilently) {
  OpenRecords(51, AllInBoston);
  TiringPrinter tiring;
  tiring.ready_checks = 2;  // before the job and before page 1
  platform::SetPrinter(&tiring);
  PrintSelectedRecords();
  std::string expected = PageHeader(1);
  for (int i = 1; i <= 50; ++i) expected += Line(i, kBoston);
  // Page 1 was full, so its page end went out before the check for page 2 failed.
  EXPECT_EQ(tiring.bytes, expected + PageEnd());
  EXPECT_TRUE(screens.at_wait.empty());  // no printer error box
  EXPECT_EQ(tiring.jobs_ended, 1);
}

TEST_F(ReportTest, AWriteFailureEndsTheReportAsAPrinterThatIsNotReadyWould) {
  OpenRecords(51, AllInBoston);
  // With the capture printer detached, output goes to the destination named in the environment. No
  // bytes can be compared, so the counters show how far the report got.
  platform::SetPrinter(nullptr);
  setenv("RAVEL_PRINTER", "/dev/full", 1);  // opens, and every write fails
  unsetenv("RAVEL_PRINTER_STATUS");
  PrintSelectedRecords();
  unsetenv("RAVEL_PRINTER");
  // Page 1 went out to the failing destination; the check before page 2
  // found the printer not ready, so the report ended there, without a box.
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 62, 18), "Page:   1  Line:50");
  EXPECT_TRUE(screens.at_wait.empty());
  EXPECT_EQ(shell::state.status, kPrinterNotReady);
}

TEST_F(ReportTest, PrinterNotReadyAtTheStartShowsTheBoxAndPrintsNothing) {
  OpenRecords(3, AllInBoston);
  printer.status = 0x10;
  PrintSelectedRecords();
  EXPECT_EQ(printer.bytes, "");
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

TEST_F(ReportTest, FailingStartOfTheWalkShowsTheErrorLineAndPrintsNothing) {
  OpenRecords(3, AllInBoston);
  std::int16_t status = 0;
  std::int16_t index = shell::state.index_handle;
  // Closing through a copy leaves the number in shell::state, so the walk tries to start on an
  // index that is no longer open.
  engine::CloseIndex(index, status);  // the program still holds the closed handle
  PrintSelectedRecords();
  shell::state.index_handle = 0;
  EXPECT_EQ(printer.bytes, "");
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 1, 7), "ERROR: ");
}

TEST_F(ReportTest, ColumnsStartAtTheBrowseWindowsFirstColumn) {
  OpenRecords(1, AllInBoston);
  // Starting at CITY leaves NAME out of both the heading and the record lines.
  records::browse.first_column = 2;
  PrintSelectedRecords();
  const std::string header = Repeat(' ', 36) + "Page: 1 \r\r\n" + Repeat('=', 80) + "\r\n" + "CITY     \r\n";
  EXPECT_EQ(printer.bytes.substr(0, header.size()), header);
  EXPECT_NE(printer.bytes.find("\r\nBOSTON   \r\n"), std::string::npos);
}

TEST_F(ReportTest, HeaderAndLinesAreCutToTheWidth) {
  OpenDatabase({{"A", 'C', 50, 0}, {"B", 'C', 50, 0}, {"C", 'C', 50, 0}}, {Repeat('a', 50) + Repeat('b', 50) + Repeat('c', 50)});
  PrintSelectedRecords();
  // 1 + 50 + 1 + 28 makes 80: B's heading is cut inside its blanks and the third column never
  // appears. The record line is cut likewise, 50 + 1 + 29.
  const std::string heading = "A" + Repeat(' ', 50) + "B" + Repeat(' ', 28);
  const std::string line = Repeat('a', 50) + " " + Repeat('b', 29);
  EXPECT_EQ(printer.bytes, Repeat(' ', 36) + "Page: 1 \r\r\n" + Repeat('=', 80) + "\r\n" + heading + "\r\n" +
                               Repeat('=', 80) + "\r\n" + line + "\r\n" + PageEnd());
}

}  // namespace
}  // namespace printing
