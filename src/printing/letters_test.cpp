/*
 * Drives the letter commands and the letter chooser with scripted printer answers and keys, and
 * compares the printed bytes, the printer check counts and the captured screens. The first fixture
 * opens a three-record address file and makes SALES.LTR the current letter; SalesLetter builds the
 * bytes that one record should give. The chooser's fixture extends it but removes that letter, so
 * that each test lists its own files. Keys and printer answers must be set before the command is
 * called, since it uses them up while it runs.
 */
#include "printing/letters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "printing/layout_test_support.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

using shell::testing::Text;
using testing::Address;
using testing::Repeat;

const std::string kMark = "\xff";
const std::string kEnd = "\f\r\n";  // the form feed that ends each letter

class LettersTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // John and Paul live in BOSTON and Mary in SALEM, so a selection on CITY leaves out the middle
    // record.
    OpenDatabase(testing::kAddressFields, {Address("John", "Smith", "12 MAIN ST", "BOSTON", "MA", "02101"),
                                           Address("Mary", "Jones", "5 PARK RD", "SALEM", "MA", "01970"),
                                           Address("Paul", "Brown", "7 HILL ST", "BOSTON", "MA", "02110")});
    // There is no blank before *#@TIME#* because the clock text brings its own, as in " 9:05 am".
    WriteLines("SALES.LTR", {"*#@DATE#*" + kMark, "", "Dear *#FIRST#* *#LAST#*," + kMark,
                             "Born *#@DATE1(BIRTHDAY)#*, at*#@TIME#* on *#@MMDDYY#*." + kMark});
    shell::state.current_letter = "SALES.LTR";
  }

  // Whether a screen shown during a pause had the "No Current Letter" box.
  bool ShowedNoCurrentLetter() const {
    for (const platform::Screen& s : screens.at_wait) {
      if (Text(s, 10, 39, 7) == " SORRY " && Text(s, 11, 34, 17) == "No Current Letter") return true;
    }
    return false;
  }

  // What SALES.LTR gives in NORMAL type: names lose their trailing blanks, and the ten blanks
  // before the comma are those EngineDate adds behind a date.
  static std::string SalesLetter(const std::string& first, const std::string& last) {
    return "March 5, 1995" + kMark + "\r\n" + "\r\n" + "Dear " + first + " " + last + "," + kMark + "\r\n" +
           "Born January 5, 1989" + Repeat(' ', 10) + ", at 9:05 am on 03-05-1995." + kMark + "\r\n" + kEnd;
  }
};

TEST_F(LettersTest, NormalLetterForTheCurrentRecord) {
  PrintLetterCurrent();
  EXPECT_EQ(Printed(), SalesLetter("John", "Smith"));
  EXPECT_EQ(scripted.checks, 2);  // before the command and again before the letter
  EXPECT_EQ(scripted.jobs_ended, 1);
}

TEST_F(LettersTest, FormLetterKeepsFieldWidthsAndMarginShiftsEveryLine) {
  shell::state.letter_type = " FORM ";
  shell::settings.left_margin = 3;
  // Both name fields are ten characters wide, so John is followed by six blanks of its own and the
  // one between the codes. The empty line still gets the margin's three blanks.
  WriteLines("SALES.LTR", {"Dear *#FIRST#* *#LAST#*,", ""});
  PrintLetterCurrent();
  EXPECT_EQ(Printed(), "   Dear John       Smith     ,\r\n   \r\n" + kEnd);
}

TEST_F(LettersTest, LinesAreCutToTheWidthLeftByTheMargin) {
  struct Case {
    int margin;
    int width;
    std::size_t kept;
  };
  // The kept length is width - margin - 2, so 80 - 40 - 2 = 38 and 232 - 40 - 2 = 190. The 250
  // characters exceed the largest case, so the long line is cut each time and loses its closing
  // mark, while the short line keeps it.
  const Case cases[] = {{40, 80, 38}, {10, 80, 68}, {0, 80, 78}, {0, 128, 126}, {40, 232, 190}};
  const std::string line = Repeat('x', 250) + kMark;
  WriteLines("SALES.LTR", {line, "short" + kMark});
  for (const Case& c : cases) {
    scripted.bytes.clear();
    shell::settings.left_margin = static_cast<std::int16_t>(c.margin);
    shell::settings.printer_width = static_cast<std::int16_t>(c.width);
    PrintLetterCurrent();
    EXPECT_EQ(Printed(), Repeat(' ', c.margin) + Repeat('x', c.kept) + "\r\n" + Repeat(' ', c.margin) + "short" +
                             kMark + "\r\n" + kEnd)
        << c.margin << " " << c.width;
  }
}

TEST_F(LettersTest, ContinuousLettersForTheSelectedRecords) {
  Select("MID$(CITY,1,6).EQ.\"BOSTON\"");
  PrintLettersSelected();
  EXPECT_EQ(Printed(), SalesLetter("John", "Smith") + SalesLetter("Paul", "Brown"));
  EXPECT_EQ(scripted.checks, 3);  // the command's check, then one before each letter
  EXPECT_EQ(Text(platform::screen, 25, 1, 28), "Press Any key to continue.  ");
}

TEST_F(LettersTest, PrinterNotReadyBeforeOneLetterSkipsOnlyThatLetter) {
  // The answers go in order to the command's check, then to John, Mary and Paul. Mary's letter is
  // skipped with the error box, but that does not count as aborted, so Paul's still follows.
  scripted.ready = {true, true, false, true};
  PrintLettersSelected();
  EXPECT_EQ(Printed(), SalesLetter("John", "Smith") + SalesLetter("Paul", "Brown"));
  EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
}

TEST_F(LettersTest, PrinterNotReadyBeforeTheCommandPrintsNothing) {
  for (void (*command)() : {PrintLettersSelected, PrintLetterCurrent}) {
    scripted.ready = {false};
    screens.at_wait.clear();
    command();
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(scripted.checks, 1);
    EXPECT_TRUE(ShowedPrinterError(" Printer not Ready  "));
    scripted.checks = 0;
  }
}

TEST_F(LettersTest, EscapeEndsContinuousLettersAfterTheCurrentOne) {
  // The key is already waiting when the job starts, yet it takes effect only after John's letter
  // is complete, form feed included.
  platform::ScriptKey("\x1b");
  PrintLettersSelected();
  EXPECT_EQ(Printed(), SalesLetter("John", "Smith"));
  EXPECT_EQ(scripted.jobs_ended, 1);
}

TEST_F(LettersTest, NoCurrentLetterShowsItsBoxAndEndsTheLoop) {
  shell::state.current_letter = "NONE";
  for (void (*command)() : {PrintLettersSelected, PrintLetterCurrent}) {
    // Screens from the previous command are dropped, or its box would satisfy the check for this
    // one.
    screens.at_wait.clear();
    const int bells = platform::headless.bells;
    command();
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(ShowedNoCurrentLetter());
    EXPECT_EQ(platform::headless.bells, bells + 1);
  }
  EXPECT_EQ(scripted.checks, 2);  // each command's own check; no letter was begun
}

TEST_F(LettersTest, LetterFileRemovedAfterItWasChosenShowsTheErrorLine) {
  // The name stays the current letter after the file is gone, so the failure shows up only when
  // the letter is to be printed.
  std::filesystem::remove(dir / "SALES.LTR");
  PrintLettersSelected();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Text(platform::screen, 25, 1, 24), "ERROR:  2 File not found");
}

TEST_F(LettersTest, LetterFileFoundInAnyCaseAndWithBareLineFeeds) {
  std::filesystem::remove(dir / "SALES.LTR");
  // The last line has no line feed, and it still prints as a full line with CR LF before the form
  // feed.
  WriteBytes("sales.ltr", "Dear *#FIRST#*,\nbye");
  PrintLetterCurrent();
  EXPECT_EQ(Printed(), "Dear John,\r\nbye\r\n" + kEnd);
}

// ---- the letter chooser ------------------------------------------------------

class LetterChooserTest : public LettersTest {
 protected:
  void SetUp() override {
    LettersTest::SetUp();
    std::filesystem::remove(dir / "SALES.LTR");
    shell::state.current_letter = "NONE";
    // This spot lies under the third list row, so finding the text again shows that the covered
    // screen was put back.
    console::PutText("main screen", 12, 22);
  }

  void Choose(const std::string& keys) {
    platform::ScriptKeys(keys);
    ChooseLetter();
  }

  // The list as shown at the first key read: the entries' texts.
  std::vector<std::string> ShownEntries(int rows) const {
    std::vector<std::string> shown;
    for (int row = 10; row < 10 + rows; ++row) shown.push_back(Text(screens.at_key.front(), row, 21, 14));
    return shown;
  }
};

TEST_F(LetterChooserTest, NoLetterFilesShowsTheSorryBox) {
  WriteLines("NOTES.TXT", {"x"});
  const int bells = platform::headless.bells;
  ChooseLetter();
  EXPECT_EQ(shell::state.current_letter, "NONE");
  EXPECT_EQ(platform::headless.bells, bells + 1);
  ASSERT_FALSE(screens.at_wait.empty());
  EXPECT_EQ(Text(screens.at_wait.back(), 10, 29, 7), " SORRY ");
  EXPECT_EQ(Text(screens.at_wait.back(), 11, 22, 21), "No Letter Files Found");
  EXPECT_EQ(platform::TextAt(12, 22, 11), "main screen");
}

TEST_F(LetterChooserTest, ListsTheLetterFilesAndNoneAndTakesTheChosenName) {
  WriteLines("sales.ltr", {"x"});
  WriteLines("ABC.LTR", {"x"});
  WriteLines("README.TXT", {"x"});
  // The length 3 is needed because the string starts with a NUL, where a plain C string would end.
  Choose(std::string("\0P\r", 3));  // Down, Enter
  EXPECT_EQ(shell::state.current_letter, "SALES.LTR");
  EXPECT_EQ(ShownEntries(3), (std::vector<std::string>{" ABC.LTR      ", " SALES.LTR    ", " <NONE>       "}));
  const platform::Screen& list = screens.at_key.front();
  EXPECT_EQ(shell::testing::Attr(list, 10, 21), 0x1F);  // the first entry highlighted
  EXPECT_EQ(shell::testing::Attr(list, 11, 21), 0xF1);
  EXPECT_EQ(shell::testing::Attr(list, 10, 37), 8);     // shadow right of the frame
  EXPECT_EQ(shell::testing::Attr(list, 14, 22), 8);     // and two rows below the last entry
  EXPECT_EQ(Text(list, 25, 1, 6), "Press ");
  EXPECT_EQ(Text(list, 25, 9, 16), " to select File.");
  EXPECT_EQ(platform::TextAt(12, 22, 11), "main screen");  // the screen is restored
}

TEST_F(LetterChooserTest, UpWrapsToNoneAndEscapeKeepsTheLetter) {
  WriteLines("ABC.LTR", {"x"});
  shell::state.current_letter = "ABC.LTR";
  Choose(std::string("\0H\r", 3));  // Up from the first entry: <NONE>
  EXPECT_EQ(shell::state.current_letter, "NONE");
  Choose(std::string("\0P\x1b", 3));
  EXPECT_EQ(shell::state.current_letter, "NONE");
  // The chooser opens on the first entry, not on the current letter: two steps down from ABC.LTR
  // pass the NONE entry and come back to it.
  Choose(std::string("\0P\0P\r", 5));  // Down past <NONE> wraps to the first
  EXPECT_EQ(shell::state.current_letter, "ABC.LTR");
}

TEST_F(LetterChooserTest, LongListScrollsInElevenRows) {
  // Counting from 101 keeps all names equally long, so name order is number order.
  for (int i = 1; i <= 12; ++i) WriteLines("L" + std::to_string(100 + i) + ".LTR", {"x"});
  // Twelve files and <NONE>: Up from the first entry shows the last eleven.
  Choose(std::string("\0H\0H\r", 5));
  // The first Up wraps to entry 13, and entries 3 to 13 fill the rows: L103 to L112 and the NONE
  // entry. The second Up moves to L112, which Enter takes.
  EXPECT_EQ(shell::state.current_letter, "L112.LTR");
  const platform::Screen& after_up = screens.at_key[1];
  EXPECT_EQ(Text(after_up, 10, 21, 14), " L103.LTR     ");
  EXPECT_EQ(Text(after_up, 20, 21, 14), " <NONE>       ");
  EXPECT_EQ(shell::testing::Attr(after_up, 20, 21), 0x1F);
  const platform::Screen& first = screens.at_key.front();
  EXPECT_EQ(Text(first, 20, 21, 14), " L111.LTR     ");
}

}  // namespace
}  // namespace printing
