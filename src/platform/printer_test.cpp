/*
 * Drives the destination printer against real files, a shell pipe and /dev/full, choosing the
 * destination through environment variables. The destination and the charset are read when a job
 * opens, so each test sets them before its first Status or Write, and calls EndJob before
 * comparing the file's bytes. The destination printer is one object shared by the whole process,
 * so a job left open would carry over into the next test. The charset tests need no job and call
 * the conversion functions directly.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("ravel_printer_" + std::to_string(getpid()));
    fs::create_directories(dir);
    unsetenv("RAVEL_PRINTER_STATUS");
  }
  void TearDown() override {
    // Must come before the next test: while a job is open, OpenJob returns early and ignores a new
    // RAVEL_PRINTER.
    Printer().EndJob();
    unsetenv("RAVEL_PRINTER");
    unsetenv("RAVEL_PRINTER_STATUS");
    unsetenv("RAVEL_PRINTER_CHARSET");
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(DestinationTest, FileDestinationIsAppendedToJobByJob) {
  const fs::path file = dir / "out.prn";
  setenv("RAVEL_PRINTER", file.c_str(), 1);
  for (const char* job : {"first\r\n", "second\f"}) {
    EXPECT_EQ(Printer().Status(), kPrinterReadyStatus);
    EXPECT_TRUE(Printer().Write(PlainCells(job)));
    Printer().EndJob();
  }
  EXPECT_EQ(ReadAll(file), "first\r\nsecond\f");
}

TEST_F(DestinationTest, Utf8CharsetTurnsTheJobsBytesIntoUtf8) {
  const fs::path file = dir / "out.prn";
  setenv("RAVEL_PRINTER", file.c_str(), 1);
  setenv("RAVEL_PRINTER_CHARSET", "UTF-8", 1);
  // Write opens the job itself here. 0x81 becomes ü, 0xFF vanishes, and the line ends and form
  // feed pass through.
  EXPECT_TRUE(Printer().Write(PlainCells("M\x81ller\xff\r\n\xc9\xcd\xbb\f")));
  // The escape ends at "s", which is no hex digit, so the cells are 0xFE and "ster": five cells
  // for five characters. The s suffix keeps the embedded zeros.
  EXPECT_TRUE(Printer().Write({"\xfester", U"\u00d8\0\0\0\0"s}));
  Printer().EndJob();
  EXPECT_EQ(ReadAll(file), "M\u00fcller\r\n\u2554\u2550\u2557\f\u00d8ster");
}

TEST_F(DestinationTest, Cp437JobsPrintThePlaceholderForACarriedCharacter) {
  const fs::path file = dir / "out.prn";
  setenv("RAVEL_PRINTER", file.c_str(), 1);
  EXPECT_TRUE(Printer().Write({"\xfester", U"\u00d8\0\0\0\0"s}));
  Printer().EndJob();
  EXPECT_EQ(ReadAll(file), "\xfester");
}

TEST(PrinterCharsetTest, OnlyUtf8IsAskedFor) {
  EXPECT_TRUE(PrinterCharsetIsUtf8("utf-8"));
  EXPECT_TRUE(PrinterCharsetIsUtf8("UTF8"));
  EXPECT_FALSE(PrinterCharsetIsUtf8(""));
  EXPECT_FALSE(PrinterCharsetIsUtf8("cp437"));
  // Control codes pass as they are, the paragraph mark disappears.
  EXPECT_EQ(PrinterUtf8(PlainCells(std::string("\x1b\x0f\x7f\xff a\xe1", 7))), "\x1b\x0f\x7f a\u00df");
}

TEST(PrinterCharsetTest, CarriedCharactersPrintAsThemselvesWhereTheyTakeOneColumn) {
  // "Ø" and "€" print as themselves; a wide, a combining and a control
  // character keep the placeholder, so that the line keeps its columns.
  const ShownCells text{"\xfe-\xfe-\xfe\xfe\xfe-\xfe", U"\u00d8\0\u20ac\0\u4e2d\u0301\u0085\0\0"s};
  // The squares in the middle need a UTF-8 locale: without one, OneColumnOnPaper accepts
  // everything from U+00A0 up.
  EXPECT_EQ(PrinterUtf8(text), "\u00d8-\u20ac-\u25a0\u25a0\u25a0-\u25a0");
}

TEST_F(DestinationTest, PipeDestinationReceivesTheWholeJob) {
  const fs::path file = dir / "piped.prn";
  setenv("RAVEL_PRINTER", ("|cat > " + file.string()).c_str(), 1);
  EXPECT_EQ(Printer().Status(), kPrinterReadyStatus);
  EXPECT_TRUE(Printer().Write(PlainCells("line 1\r\n")));
  EXPECT_TRUE(Printer().Write(PlainCells(std::string("\xFF\f", 2))));
  // Waits for the command to exit, so cat has written everything before the file is read.
  Printer().EndJob();
  EXPECT_EQ(ReadAll(file), std::string("line 1\r\n\xFF\f", 10));
}

// The three targets fail at different steps of OpenJob: the name "none", the open call, and the
// PATH search made before popen.
TEST_F(DestinationTest, UnusableDestinationsAnswerNotReady) {
  for (const std::string& target : {std::string("none"), (dir / "no/such/dir/out.prn").string(),
                                   std::string("|no-such-printer-command-here")}) {
    setenv("RAVEL_PRINTER", target.c_str(), 1);
    EXPECT_EQ(Printer().Status(), 0x00) << target;
    EXPECT_FALSE(Printer().Write(PlainCells("x"))) << target;
    Printer().EndJob();
  }
}

TEST_F(DestinationTest, WriteFailureDropsTheJobAndReportsNotReady) {
  setenv("RAVEL_PRINTER", "/dev/full", 1);  // every write fails with ENOSPC
  // /dev/full opens normally, and a device that does not answer LPGETSTATUS counts as ready.
  EXPECT_EQ(Printer().Status(), kPrinterReadyStatus);
  EXPECT_FALSE(Printer().Write(PlainCells("page 1\r\n")));
  EXPECT_EQ(Printer().Status(), 0x00);
  EXPECT_FALSE(Printer().Write(PlainCells("page 2\r\n")));
  Printer().EndJob();
  EXPECT_EQ(Printer().Status(), kPrinterReadyStatus);  // a new job starts afresh
}

TEST_F(DestinationTest, ForcedStatusWins) {
  // The destination has to open, because the forced status is looked at only after OpenJob
  // succeeds.
  setenv("RAVEL_PRINTER", (dir / "out.prn").c_str(), 1);
  setenv("RAVEL_PRINTER_STATUS", "0x30", 1);
  EXPECT_EQ(Printer().Status(), 0x30);
}

}  // namespace
}  // namespace platform
