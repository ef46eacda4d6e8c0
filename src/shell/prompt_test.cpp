// Row 25: prompt modes, the error line and the message-pending rule, read
// back from the headless screen.
#include "shell/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using platform::AttrAt;
using platform::TextAt;

// The prompt code works on program-wide state, so each test starts from a fresh screen, console
// and shell state. That is what lets the tests expect absolute values for the bells and the
// elapsed time instead of differences.
class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    shell::ResetState();
  }
};

// Attributes of row 25 written as one letter per cell: L light grey on
// blue, H bright white on blue.
std::string Row25Colours(int length) {
  std::string out;
  for (int column = 1; column <= length; ++column) {
    const int a = AttrAt(25, column);
    // Any other attribute becomes '?', so a cell in an unexpected colour makes the comparison fail
    // and shows its position in the string.
    out += a == shell::kPromptLow ? 'L' : a == shell::kPromptHigh ? 'H' : '?';
  }
  return out;
}

std::string Times(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The string in colours may be longer than text: it can count trailing blanks of the last segment,
// which text leaves out.
struct ModeCase {
  int mode;
  std::string text;     // row 25 from column 1, trailing blanks dropped
  std::string colours;  // one letter per character of `text`
};

// For a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the result is the
// empty string that modes 0 and 2 expect.
std::string Trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST_F(PromptTest, EveryModeWritesItsSegmentsInTheirColours) {
  // Neighbouring segments of one colour are counted together: in mode 1 the 55 low cells are
  // "Menu." and the 50 blanks. Mode 13 is left to a test of its own because it also beeps and
  // pauses. Modes 0 and 2 have no hints and must leave a blank row.
  const std::vector<ModeCase> cases = {
      {1, "Press F1 - Menu." + Times(' ', 50) + "F10 - to exit.",
       Times('L', 6) + Times('H', 5) + Times('L', 55) + Times('H', 6) + Times('L', 8)},
      {4, "Press \x18\x19 to select field.       ENTER\x11\xd9 to accept.             ESCAPE to cancel.",
       Times('L', 6) + Times('H', 2) + Times('L', 24) + Times('H', 7) + Times('L', 18) + Times('H', 13) + Times('L', 10)},
      {5, "Press Any key to continue.", Times('L', 6) + Times('H', 8) + Times('L', 12)},
      {6, " Printing Please Wait...", Times('L', 10) + Times('H', 15)},
      {7, "Press: \x1b\x1a to move Field.       ENTER\x11\xd9 to accept Field.           ESC to cancel.",
       Times('L', 7) + Times('H', 2) + Times('L', 22) + Times('H', 8) + Times('L', 17) + Times('H', 14) + Times('L', 10)},
      {8, "Press \x18\x19 to select File.         ENTER\x11\xd9 to accept.          ESCAPE to cancel.",
       Times('L', 6) + Times('H', 2) + Times('L', 25) + Times('H', 7) + Times('L', 15) + Times('H', 13) + Times('L', 10)},
      {9, "Press ESCAPE to Continue.", Times('L', 6) + Times('H', 7) + Times('L', 12)},
      {10, "Press:  F1> Save File    F5> Pick Field    F7> Pick Function    ESCAPE to exit.",
       Times('L', 7) + Times('H', 5) + Times('L', 12) + Times('H', 5) + Times('L', 13) + Times('H', 5) + Times('L', 17) +
           Times('H', 7) + Times('L', 8)},
      {12, "Press \x18\x19 to select Function.       ENTER\x11\xd9 to accept.        ESCAPE to cancel.",
       Times('L', 6) + Times('H', 2) + Times('L', 27) + Times('H', 7) + Times('L', 14) + Times('H', 12) + Times('L', 10)},
      {14, "Press:  F1> Save File                              ESCAPE to exit.",
       Times('L', 7) + Times('H', 5) + Times('L', 31) + Times('H', 15) + Times('L', 8)},
      {0, "", ""},
      {2, "", ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // Without a fresh screen, text left by the previous mode could hide a prompt that fails to
    // clear the row.
    platform::ResetScreen();
    shell::ShowPrompt(c.mode);
    EXPECT_EQ(Trimmed(TextAt(25, 1, 80)), c.text);
    // Trailing blanks of the last segment are lost to Trimmed; compare the
    // colours of what is left, and check the rest of the line is cleared.
    EXPECT_EQ(Row25Colours(static_cast<int>(c.text.size())), c.colours.substr(0, c.text.size()));
    // Starting after colours rather than after text leaves out such a bright trailing blank. For a
    // mode that fills the line, like mode 1, the loop does not run.
    for (int column = static_cast<int>(c.colours.size()) + 1; column <= 80; ++column) {
      // ASSERT ends the test at the first wrong cell, where EXPECT could report dozens of columns
      // for one fault.
      ASSERT_EQ(AttrAt(25, column), shell::kPromptLow) << "column " << column;
    }
  }
}

TEST_F(PromptTest, MainPromptLeavesTheColoursLightGreyOnBlack) {
  shell::ShowPrompt(shell::kPromptMain);
  console::Locate(1, 1);
  console::PrintText("x");
  // The letter is printed without naming a colour, so its attribute shows what ShowPrompt left
  // set: 7 on 0.
  EXPECT_EQ(AttrAt(1, 1), 0x07);
}

// Covers the one mode that beeps and waits by itself, yet leaves the next prompt free to overwrite
// it.
TEST_F(PromptTest, BlankRecordBeepsAndPausesWithoutSettingTheFlag) {
  shell::ShowPrompt(shell::kPromptBlankRecord);
  EXPECT_EQ(TextAt(25, 1, 33), "ERROR: Blank Records Not Allowed.");
  EXPECT_EQ(Row25Colours(8), "HHHHHHHL");
  EXPECT_EQ(platform::headless.bells, 1);
  // No key is scripted, so the pause runs its full two seconds.
  EXPECT_EQ(platform::headless.elapsed_ms, 2000);
  EXPECT_FALSE(shell::state.message_pending);
  shell::ShowPrompt(shell::kPromptMain);
  // The main prompt appears without a key being read in between, which would fail if the refusal
  // had set the flag.
  EXPECT_EQ(TextAt(25, 1, 6), "Press ");
}

TEST_F(PromptTest, ErrorLineIsExactly73CharactersAfterItsLabel) {
  shell::ShowError(2);
  // " 2 File not found" has 17 characters, and 56 blanks bring it to 73.
  EXPECT_EQ(TextAt(25, 1, 80), "ERROR:  2 File not found" + Times(' ', 56));
  EXPECT_EQ(Row25Colours(80), Times('H', 7) + Times('L', 73));
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(platform::headless.bells, 1);
  // No time may pass, since ShowError leaves any waiting to its caller.
  EXPECT_EQ(platform::headless.elapsed_ms, 0);
}

TEST_F(PromptTest, ErrorLineKeepsItsWidthForEveryCode) {
  // The codes run from one to three digits and have texts of different lengths, so both the number
  // and the message vary while the colour split must stay at 7 and 73.
  for (int code : {0, 7, 112, 123, 255}) {
    SCOPED_TRACE(code);
    // ShowError does not look at the flag; clearing it gives each round the same starting state.
    shell::state.message_pending = false;
    shell::ShowError(code);
    EXPECT_EQ(Row25Colours(80), Times('H', 7) + Times('L', 73));
  }
  shell::state.message_pending = false;
  shell::ShowError(112);
  // The status, a blank and the message take 51 characters, so 22 blanks follow.
  EXPECT_EQ(TextAt(25, 1, 80), "ERROR:  112 Total record length is too large for file type" + Times(' ', 22));
}

// Follows a message through its whole life: set by an error, kept through two prompts, and removed
// by the first key read.
TEST_F(PromptTest, PendingErrorSurvivesPromptsUntilTheNextKey) {
  shell::ShowError(122);
  const std::string error = TextAt(25, 1, 80);
  shell::ShowPrompt(shell::kPromptMain);
  // Mode 13 is tried as well because it would beep; the bell count of 1 below proves that the
  // pending check comes before the beep.
  shell::ShowPrompt(shell::kPromptBlankRecord);
  EXPECT_EQ(TextAt(25, 1, 80), error);
  EXPECT_EQ(platform::headless.bells, 1);

  platform::ScriptKey(keys::kDown);
  std::string key;
  int code = 0;
  shell::GetKey(key, code);
  EXPECT_EQ(key, std::string(keys::kDown));
  // The arrow key arrives as more than a plain character, and the code reported is that of its
  // last byte.
  EXPECT_EQ(code, 80);
  EXPECT_FALSE(shell::state.message_pending);
  EXPECT_EQ(TextAt(25, 1, 80), Times(' ', 80));
  // The row must be cleared in the prompt's own colours, not merely filled with blanks.
  EXPECT_EQ(AttrAt(25, 1), shell::kPromptLow);
  shell::ShowPrompt(shell::kPromptMain);
  EXPECT_EQ(TextAt(25, 1, 6), "Press ");
}

// The counterpart to the pending case: with the flag off, a key read must not blank the row, or
// key hints would vanish at the first key.
TEST_F(PromptTest, GetKeyWithoutAPendingMessageLeavesRow25Alone) {
  shell::ShowPrompt(shell::kPromptMain);
  platform::ScriptKeys("a");
  EXPECT_EQ(shell::GetKey(), "a");
  EXPECT_EQ(TextAt(25, 1, 6), "Press ");
}

TEST_F(PromptTest, NoticesSetTheFlagAndBeep) {
  shell::ShowNotice("Index File currupt Please Use the Re-Index File Feature");
  EXPECT_EQ(Trimmed(TextAt(25, 1, 80)), "Index File currupt Please Use the Re-Index File Feature");
  EXPECT_EQ(AttrAt(25, 1), shell::kPromptHigh);
  // Column 70 lies beyond the 55 characters of the notice, so it shows the colour of the cleared
  // row.
  EXPECT_EQ(AttrAt(25, 70), shell::kPromptLow);
  EXPECT_TRUE(shell::state.message_pending);
  // Returns to the state before the first notice, so that the second one has to set everything up
  // again.
  shell::state.message_pending = false;
  shell::ShowErrorNotice("Select expression must return a logical result.");
  EXPECT_EQ(Trimmed(TextAt(25, 1, 80)), "ERROR: Select expression must return a logical result.");
  EXPECT_EQ(Row25Colours(9), "HHHHHHHLL");
  // The count covers both notices, one beep for each.
  EXPECT_EQ(platform::headless.bells, 2);
}

TEST_F(PromptTest, NoticeBoxShowsForASecondThenRestoresTheScreen) {
  // 4000 bytes are the full screen of 25 rows by 80 columns at two bytes a cell, so the final
  // comparison also covers rows the box does not touch.
  std::string before(4000, '\0');
  console::SaveScreen(before);
  // NoticeBox has already restored the screen when it returns, so the box can be examined only in
  // what the backend recorded while it was up.
  shell::testing::RecordingBackend backend;
  platform::SetBackend(&backend);
  shell::NoticeBox(" Printer Error! ", 25, "Printer Not Ready", 24);
  // The backend is a local object, so it must be unregistered before it goes out of scope.
  platform::SetBackend(nullptr);

  auto ch = [&](int row, int column) { return shell::testing::Char(backend.shown, row, column); };
  auto attr = [&](int row, int column) { return shell::testing::Attr(backend.shown, row, column); };
  auto text = [&](int row, int column, int n) { return shell::testing::Text(backend.shown, row, column, n); };
  EXPECT_EQ(text(10, 25, 16), " Printer Error! ");
  EXPECT_EQ(attr(10, 25), 0xF4);  // blinking red on grey
  EXPECT_EQ(text(11, 24, 17), "Printer Not Ready");
  EXPECT_EQ(attr(11, 24), 0x7E);  // yellow on grey
  EXPECT_EQ(attr(10, 20), 0x70);
  // The interior starts at row 10, column 20, so the frame's corner is one cell up and to the
  // left; the opposite corner is one cell beyond row 11, column 45.
  EXPECT_EQ(ch(9, 19), 214);      // frame style 3 corner
  EXPECT_EQ(ch(12, 46), 189);
  EXPECT_EQ(attr(10, 47), 8);     // shadows
  EXPECT_EQ(attr(13, 47), 8);
  EXPECT_EQ(attr(13, 20), 8);
  // The bottom shadow starts at column 20, one to the right of the frame's left edge, so this cell
  // keeps its old colour.
  EXPECT_EQ(attr(13, 19), 0x07);
  EXPECT_EQ(platform::headless.elapsed_ms, 1000);

  std::string after(4000, '\0');
  console::SaveScreen(after);
  EXPECT_EQ(after, before);
}

// A key that is already waiting ends the pause at once, hence no elapsed time. The pause must not
// consume it, or the user's next keystroke would be lost.
TEST_F(PromptTest, KeyPressedDuringTheNoticeIsReadNext) {
  platform::ScriptKeys("q");
  shell::NoticeBox(" SORRY ", 29, "No Letter Files Found", 22);
  EXPECT_EQ(platform::headless.elapsed_ms, 0);
  EXPECT_EQ(shell::GetKey(), "q");
}

}  // namespace
