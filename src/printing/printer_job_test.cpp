/*
 * Drives StartJob against a capture printer whose status byte the tests set, and against a
 * destination that cannot be opened. A refused job shows in its return value, in
 * shell::state.status, in the bell count and in the screens the recording backend kept at each
 * pause; the error box closes itself, so it has to be looked up there afterwards. The last fixture
 * swaps the capture printer for the destination named in the environment.
 */
#include "printing/printer_job.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "printing/test_support.h"
#include "shell/state.h"

namespace printing {
namespace {

namespace fs = std::filesystem;

class PrinterJobTest : public testing::PrintTest {};

TEST_F(PrinterJobTest, NotReadyStatusBytesShowTheirBoxAndStopTheJob) {
  struct Case {
    std::uint8_t status;
    std::int16_t outcome;
    const char* text;
  };
  // Compared with 0x10, 0x30 adds bit 0x20 and 0x18 adds bit 0x08; either bit turns the outcome
  // from not ready into out of paper.
  const Case cases[] = {
      {0x10, kPrinterNotReady, " Printer not Ready  "},  // selected and busy
      {0x00, kPrinterNotReady, " Printer not Ready  "},
      {0x30, kPrinterOutOfPaper, "Printer out of paper"},  // out of paper, selected, busy
      {0x18, kPrinterOutOfPaper, "Printer out of paper"},  // selected, I/O error, busy
  };
  for (const Case& c : cases) {
    printer.status = c.status;
    // Screens and bells pile up over the cases, so the screens are emptied and the bells are
    // compared with a count taken before the job.
    screens.at_wait.clear();
    const int bells = platform::headless.bells;
    EXPECT_FALSE(StartJob(shell::Command::kPrintRecord)) << std::hex << int(c.status);
    EXPECT_EQ(shell::state.status, c.outcome) << std::hex << int(c.status);
    EXPECT_TRUE(ShowedPrinterError(c.text)) << std::hex << int(c.status);
    EXPECT_EQ(platform::headless.bells, bells + 1) << std::hex << int(c.status);
    // The heading blinks red on light grey, the text is yellow on light grey.
    ASSERT_FALSE(screens.at_wait.empty());
    const platform::Screen& box = screens.at_wait.back();
    EXPECT_EQ(shell::testing::Attr(box, 10, 25), 0xF4) << std::hex << int(c.status);
    EXPECT_EQ(shell::testing::Attr(box, 11, 24), 0x7E) << std::hex << int(c.status);
  }
}

TEST_F(PrinterJobTest, ReadyPrinterStartsTheJobAtThePrinterWidth) {
  shell::settings.printer_width = 128;
  EXPECT_TRUE(StartJob(shell::Command::kSelectedRecords));
  EXPECT_EQ(shell::state.status, kPrinterReady);
  EXPECT_EQ(TheChannel().width, 128);
  EXPECT_TRUE(screens.at_wait.empty());
}

TEST_F(PrinterJobTest, MailingLabelDoesNotCheckBeforeItsJob) {
  printer.status = 0x10;
  // The busy printer does not refuse this job, because the label command's check comes later, as
  // its kBeforeTheLabel entry says.
  EXPECT_TRUE(StartJob(shell::Command::kMailingLabel));
  EXPECT_TRUE(screens.at_wait.empty());
  const JobChecks* checks = ChecksOf(shell::Command::kMailingLabel);
  ASSERT_NE(checks, nullptr);
  EXPECT_EQ(checks->further, FurtherChecks::kBeforeTheLabel);
  EXPECT_EQ(ChecksOf(shell::Command::kSelectedRecords)->further, FurtherChecks::kBeforeEachPage);
  EXPECT_EQ(ChecksOf(shell::Command::kAbout), nullptr);
}

// The destination printer itself, with RAVEL_PRINTER naming a file whose
// folder does not exist.
class UnopenableDestinationTest : public testing::PrintTest {
 protected:
  fs::path dir;
  void SetUp() override {
    PrintTest::SetUp();
    // Has to follow PrintTest::SetUp, which installs the capture printer.
    platform::SetPrinter(nullptr);
    dir = fs::temp_directory_path() / ("ravel_printing_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("RAVEL_PRINTER", (dir / "missing" / "LPT1.PRN").c_str(), 1);
    unsetenv("RAVEL_PRINTER_STATUS");
  }
  void TearDown() override {
    unsetenv("RAVEL_PRINTER");
    fs::remove_all(dir);
    PrintTest::TearDown();
  }
};

TEST_F(UnopenableDestinationTest, ShowsNotReadyAndPrintsNothing) {
  EXPECT_FALSE(StartJob(shell::Command::kPrintRecord));
  // The print commands also end a job whose start was refused; doing so must leave the not-ready
  // status in place.
  EndPrintJob();
  EXPECT_EQ(shell::state.status, kPrinterNotReady);
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace printing
