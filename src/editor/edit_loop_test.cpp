// The editing core on the headless backend: scripted keys and mouse events,
// the buffer and the cells read back afterwards (or as they were shown
// before a given key).
#include "editor/edit_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/mouse.h"
#include "editor/merge_codes.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/utf8.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using editor::kMark;
using platform::AttrAt;
using platform::CharAt;
using platform::TextAt;

// The mark as a one-character string, so an expected line can be written as its text plus M. Tests
// that leave the editor look for it at the end of the saved paragraphs; on the screen it shows as
// a blank.
const std::string M(1, kMark);

// A test scripts its keys first, then calls Run, then reads three things: the buffer in text_, the
// live screen, and the screens the recorder kept. The order matters because Run plays the whole
// script to its end before it returns.
class EditLoopTest : public ::testing::Test {
 protected:
  // Also called in the middle of a test to begin a second scenario on a clean slate. The headless
  // machine, the console and the editor links are globals, so keys, mouse events, insert mode and
  // links have to be set after this call, not before it.
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    platform::ResetSound();
    console::ResetConsole();
    console::ResetMouse();
    editor::ResetEditorLinks();
    shell::ResetState();
    for (std::string& line : text_) line.clear();
    text_page_ = nullptr;
    // Before(n) counts from the start of this list, so screens left from an earlier scenario would
    // shift the numbers.
    recorder_.at_key.clear();
    // The backend is a member of the fixture and is passed by address, so TearDown has to withdraw
    // it before the fixture is destroyed.
    platform::SetBackend(&recorder_);
  }
  void TearDown() override { platform::SetBackend(nullptr); }

  // Runs the editor on `lines` with the script already queued (an Esc is
  // added at the end); returns the window record.
  editor::EditorWindow Run(const std::vector<std::string>& lines, int wrap = 0, int mode = 0) {
    // Line numbers start at 1, so lines[0] goes to text_[1]. Lines already in the buffer beyond
    // the given ones are left there, which is why a second Run in a test is preceded by SetUp.
    for (std::size_t i = 0; i < lines.size(); ++i) text_[i + 1] = lines[i];
    editor::EditorWindow w;
    editor::InitEditorWindow(w);
    w.wrap = static_cast<std::int16_t>(wrap);
    w.text_page = text_page_;
    // Queued behind the keys the test has scripted, so it is read last. With n keys scripted,
    // Before(n) is therefore the screen after all of them and before this Esc.
    platform::ScriptKey(keys::kEsc);
    editor::EditLoop(w, "Editing: TEST.LTR", text_, exit_keys_, mode);
    return w;
  }

  // The screen as shown before the n-th key read (from 0).
  const platform::Screen& Before(std::size_t n) { return recorder_.at_key.at(n); }
  // Sixteen cells of the bottom border from column 3, starting with the opening bracket. The text
  // varies in length with the numbers in it, so callers compare a prefix.
  static std::string Status(const platform::Screen& s) { return shell::testing::Text(s, 24, 3, 16); }

  // Counts the tones at 881 hertz rather than all tones. The tests rely on one such tone for a
  // refused key, so the count equals the number of refusals.
  int RefusalTunes() const {
    int count = 0;
    for (const auto& t : platform::headless.tones) count += t.hertz == 881 ? 1 : 0;
    return count;
  }

  // Used from index 1 up; the tests fill it to 150 lines at most.
  editor::TextBuffer text_{};
  const platform::CodePage* text_page_ = nullptr;  // the text's page; nullptr for CP437
  // The keys that make EditLoop return. F5 and F7 are not among them, so the merge code tests stay
  // inside the loop while they use those keys.
  editor::ExitKeys exit_keys_ = {std::string(keys::kEsc), std::string(keys::kF1)};
  shell::testing::RecordingBackend recorder_;
};

std::string Repeat(std::string_view word, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += word;
  return s;
}

TEST_F(EditLoopTest, AnEmptyTextHasNoLinesUntilTheFirstCharacter) {
  editor::EditorWindow w = Run({});
  EXPECT_EQ(w.last_used_line, 0);
  EXPECT_EQ(Status(recorder_.shown).substr(0, 13), "\xB5Row 1 Col 1\xC6");
  // Leaving by Esc reports 27 and 1 in these two fields; the right click test expects the same
  // pair.
  EXPECT_EQ(w.event_row, 27);
  EXPECT_EQ(w.event_column, 1);

  // The same empty start with one key typed: the line comes into use with its first character and
  // is given a mark on leaving.
  SetUp();
  platform::ScriptKeys("x");
  w = Run({});
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], "x" + M);
}

TEST_F(EditLoopTest, TheWindowHasItsFrameTitleAndColours) {
  Run({"Hello"});
  // Characters are compared as CP437 codes: 213 and 212 are the left corners, 179 the side, 181
  // and 198 the brackets around the title. The title has 17 characters from column 4, so it ends
  // in column 20 and the closing bracket stands in column 21.
  EXPECT_EQ(CharAt(1, 1), 213);
  EXPECT_EQ(AttrAt(1, 1), 30);
  EXPECT_EQ(CharAt(24, 1), 212);
  EXPECT_EQ(CharAt(12, 1), 179);
  EXPECT_EQ(CharAt(1, 3), 181);
  EXPECT_EQ(TextAt(1, 4, 17), "Editing: TEST.LTR");
  EXPECT_EQ(AttrAt(1, 4), 31);
  EXPECT_EQ(CharAt(1, 21), 198);
  EXPECT_EQ(TextAt(2, 2, 6), "Hello ");
  EXPECT_EQ(AttrAt(2, 2), 31);
  EXPECT_EQ(CharAt(2, 7), ' ');  // the mark shows as a blank
  // Scroll bar: arrows on rows 1 and 23, track between, thumb on row 2.
  EXPECT_EQ(CharAt(1, 80), 24);
  EXPECT_EQ(CharAt(23, 80), 25);
  EXPECT_EQ(CharAt(2, 80), 178);
  EXPECT_EQ(AttrAt(2, 80), 8);
  EXPECT_EQ(CharAt(3, 80), 176);
  EXPECT_EQ(AttrAt(3, 80), 112);
}

TEST_F(EditLoopTest, TypingWrapsAtTheWidthAndLeavingJoinsTheParagraph) {
  const std::string sentence = Repeat("lorem ipsum ", 15);  // 180 characters
  console::SetInsertLock(true);
  platform::ScriptKeys(sentence);
  // Takes the cursor back up from the last wrapped line before the Esc, without changing the text.
  platform::ScriptKeys(std::string(keys::kCtrlHome));
  const editor::EditorWindow w = Run({}, 80);
  // Shown as three lines broken after blanks, each under 80 characters.
  const platform::Screen& s = recorder_.shown;
  // Six pairs of 12 characters make 72 and one more "lorem " gives 78; "ipsum " would pass the
  // width of 80. The second line takes 78 again, which leaves 24 characters, so 54 blanks fill up
  // the 78 text columns of the third row.
  EXPECT_EQ(shell::testing::Text(s, 2, 2, 78), sentence.substr(0, 78));
  EXPECT_EQ(shell::testing::Text(s, 3, 2, 78), sentence.substr(78, 78));
  EXPECT_EQ(shell::testing::Text(s, 4, 2, 78), sentence.substr(156) + std::string(54, ' '));
  // The three shown lines are one paragraph, so leaving joins them into one buffer line. The
  // breaks fell after blanks, and the text comes back exactly as typed.
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], sentence + M);
}

TEST_F(EditLoopTest, ALoadedParagraphShowsAsWrappedLinesUnderTheWidth) {
  const std::string paragraph = Repeat("abcdefghi ", 20);  // 200 characters
  platform::ScriptKeys(std::string(keys::kDown) + std::string(keys::kDown));
  const editor::EditorWindow w = Run({paragraph}, 80);
  // Taken before the Esc, because leaving joins the paragraph and the wrapped lines are gone from
  // the buffer afterwards.
  const platform::Screen& before_esc = Before(2);
  EXPECT_EQ(Status(before_esc).substr(0, 12), "\xB5Row 3 Col 1");
  // Seven words with their blanks take 70 columns. An eighth would make 80, which is not under the
  // width, so the 200 characters are shown as 70, 70 and 60.
  EXPECT_EQ(shell::testing::Text(before_esc, 2, 2, 70), Repeat("abcdefghi ", 7));
  EXPECT_EQ(shell::testing::Text(before_esc, 2, 72, 1), " ");
  EXPECT_EQ(shell::testing::Text(before_esc, 4, 2, 60), Repeat("abcdefghi ", 6));
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], paragraph + M);
}

TEST_F(EditLoopTest, ABreakAfterAHyphenAndACutWordAreSavedWithABlank) {
  // Wrap 20: "aaaaaaaaaaaaaaaa-bbbbbbbb" breaks after the hyphen; a run of 30
  // letters is cut at 20.
  Run({"aaaaaaaaaaaaaaaa-bbbbbbbb", Repeat("c", 30)}, 20);
  // The 17 characters up to the hyphen stay on one line because the eight letters after it would
  // make 25. Joining puts a blank where the upper line does not end in one, so this text is saved
  // one character longer than it was loaded.
  EXPECT_EQ(text_[1], "aaaaaaaaaaaaaaaa- bbbbbbbb" + M);
  EXPECT_EQ(text_[2], Repeat("c", 20) + " " + Repeat("c", 10) + M);
}

TEST_F(EditLoopTest, ALineEndingWithAColonNeverTakesWordsFromBelow) {
  // Wrap 10 cuts "abcdefghi:jk" after the colon; four Del make room for
  // "jk", which stays below the colon. The same with "_"; with "x" the word
  // is taken up.
  struct Case {
    char last;
    bool taken;
  };
  for (const Case c : {Case{':', false}, Case{'_', false}, Case{'x', true}}) {
    SetUp();
    // The cursor starts on the first character, so four Del remove "abcd" and leave six characters
    // on the line. "jk" would then fit within 10, and only the last character of the line decides
    // whether it moves up.
    for (int i = 0; i < 4; ++i) platform::ScriptKey(keys::kDel);
    Run({std::string("abcdefghi") + c.last + "jk"}, 10);
    const platform::Screen& s = Before(4);
    if (c.taken) {
      // The word comes up behind a blank, although "x" and "jk" stood together before the wrap cut
      // them apart.
      EXPECT_EQ(shell::testing::Text(s, 2, 2, 10), std::string("efghi") + c.last + " jk ") << c.last;
    } else {
      EXPECT_EQ(shell::testing::Text(s, 2, 2, 10), std::string("efghi") + c.last + "    ") << c.last;
      EXPECT_EQ(shell::testing::Text(s, 3, 2, 2), "jk") << c.last;
    }
  }
}

TEST_F(EditLoopTest, WithWrapOffAndAFullBufferInsertingIsRefused) {
  std::vector<std::string> lines(150, "line");
  console::SetInsertLock(true);
  platform::ScriptKeys("ab");
  Run(lines);
  EXPECT_EQ(text_[1], "line" + M);
  // One refusal for each of the two letters: neither changes the line.
  EXPECT_EQ(RefusalTunes(), 2);

  // SetUp has turned insert mode off again. Overwriting needs no new room, so the same two letters
  // are accepted in a full buffer and replace "li".
  SetUp();
  platform::ScriptKeys("ab");
  Run(lines);
  EXPECT_EQ(text_[1], "abne" + M);
  EXPECT_EQ(RefusalTunes(), 0);
}

TEST_F(EditLoopTest, AFullBufferRefusesEnterAndCtrlN) {
  std::vector<std::string> lines(150, "line");
  // Four keys but three refusals: Enter and Ctrl+N on the first line, and Enter again on the
  // second. The Down between them is an ordinary move and is accepted.
  platform::ScriptKeys(std::string(keys::kEnter) + "\x0e" + std::string(keys::kDown) + std::string(keys::kEnter));
  const editor::EditorWindow w = Run(lines);
  EXPECT_EQ(w.last_used_line, 150);
  EXPECT_EQ(RefusalTunes(), 3);
}

TEST_F(EditLoopTest, EditingThatWouldPushTextOutOfTheBufferIsUndone) {
  // 150 lines in use; typing a blank into the last line's long word in
  // overwrite mode would need a new line at wrap 10.
  std::vector<std::string> lines(149, "x");
  lines.push_back("abcdefghi");
  platform::ScriptKeys(std::string(keys::kCtrlEnd) + "12345678901");
  const editor::EditorWindow w = Run(lines, 10);
  EXPECT_EQ(w.last_used_line, 150);
  EXPECT_EQ(text_[150], "123456789" + M);  // the tenth character had no room
  // A lower bound, since another key follows the refused 0 and the test does not settle how many
  // tunes the two give together.
  EXPECT_GE(RefusalTunes(), 1);
}

TEST_F(EditLoopTest, PageUpAndPageDownMoveTwentyOneAndTwentyTwoLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("line " + std::to_string(i));
  // PgDn from row 2 first goes to the last row (line 22), then 22 more.
  platform::ScriptKeys(std::string(keys::kPgDn) + std::string(keys::kPgDn) + std::string(keys::kPgUp) +
                       std::string(keys::kPgUp));
  Run(lines);
  EXPECT_EQ(Status(Before(1)).substr(0, 8), "\xB5Row 22 ");
  EXPECT_EQ(Status(Before(2)).substr(0, 8), "\xB5Row 44 ");
  // PgUp goes one line less than PgDn: 44 - 21 = 23, then 23 - 21 = 2. The window shows 22 text
  // lines, on screen rows 2 to 23, so PgUp moves one line less than a full window.
  EXPECT_EQ(Status(Before(3)).substr(0, 8), "\xB5Row 23 ");
  EXPECT_EQ(Status(Before(4)).substr(0, 7), "\xB5Row 2 ");
}

TEST_F(EditLoopTest, EndOnAnEmptyParagraphPutsOneBlankInIt) {
  platform::ScriptKeys(std::string(keys::kDown) + std::string(keys::kEnd));
  Run({"abc", "", "def"});
  // End changes the text here: the blank is stored in the paragraph and saved on leaving, while
  // the cursor stays in column 1.
  EXPECT_EQ(text_[2], " " + M);
  EXPECT_EQ(Status(Before(2)).substr(0, 12), "\xB5Row 2 Col 1");
}

TEST_F(EditLoopTest, CtrlHomeOnTheFirstRowChangesNothing) {
  platform::ScriptKeys(std::string(keys::kEnd) + std::string(keys::kCtrlHome));
  Run({"abcdef"});
  // Column 7 is one past the six characters, where End left the cursor. Ctrl+Home does not go to
  // column 1 when the cursor is already on the first row.
  EXPECT_EQ(Status(Before(2)).substr(0, 12), "\xB5Row 1 Col 7");
}

TEST_F(EditLoopTest, BackspaceAtColumnOneDeletesAnEmptyParagraphOrJoins) {
  platform::ScriptKeys(std::string(keys::kDown) + std::string(keys::kDown) + "\b");
  editor::EditorWindow w = Run({"abc", "", "def"});
  EXPECT_EQ(w.last_used_line, 2);
  EXPECT_EQ(text_[1], "abc" + M);
  EXPECT_EQ(text_[2], "def" + M);
  EXPECT_EQ(Status(Before(3)).substr(0, 12), "\xB5Row 2 Col 1");

  SetUp();
  platform::ScriptKeys(std::string(keys::kDown) + "\b");
  w = Run({"abc", "def"});
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], "abcdef" + M);
  // In a join the cursor lands where the two texts meet: "abc" ends in column 3, so it stands in
  // column 4, on the "d". No blank is put between them.
  EXPECT_EQ(Status(Before(2)).substr(0, 12), "\xB5Row 1 Col 4");
}

TEST_F(EditLoopTest, CtrlTDeletesADelimiterAloneOrAWordKeepingTheMark) {
  struct Case {
    std::string line;
    int right_moves;
    std::string after;
  };
  // Nine moves to the right reach column 10, the "h" of "three"; the whole word goes, including
  // the part before the cursor, and the blank in front of it stays. One move reaches the "n" of
  // "one", and there the blank after the word goes too.
  const std::vector<Case> cases = {
      {"a,b", 1, "ab"},                 // the comma in column 2
      {"xy, zz", 2, "xy zz"},           // a comma between words
      {"one two three", 9, "one two "},  // inside the last word of the paragraph
      {"one two three", 1, "two three"},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < c.right_moves; ++i) platform::ScriptKey(keys::kRight);
    platform::ScriptKey("\x14");
    Run({c.line});
    EXPECT_EQ(text_[1], c.after + M) << c.line << " " << c.right_moves;
  }
}

TEST_F(EditLoopTest, HomeInAScrolledViewGoesToTheWindowsFirstColumnThenToColumnOne) {
  const std::string wide = Repeat("0123456789", 12);
  platform::ScriptKeys(std::string(keys::kEnd) + std::string(keys::kHome) + std::string(keys::kHome));
  Run({wide});
  // End: column 121, first shown column 44.
  EXPECT_EQ(Status(Before(1)).substr(0, 14), "\xB5Row 1 Col 121");
  // With 120 digits the end is column 121. The window has 78 text columns, so the first one shown
  // is 121 - 77 = 44, and column 44 holds a "3" because column 1 holds a "0".
  EXPECT_EQ(shell::testing::Char(Before(1), 2, 2), '3');
  EXPECT_EQ(Status(Before(2)).substr(0, 13), "\xB5Row 1 Col 44");
  EXPECT_EQ(Status(Before(3)).substr(0, 12), "\xB5Row 1 Col 1");
  EXPECT_EQ(CharAt(2, 2), '0');
}

TEST_F(EditLoopTest, EnterSplitsAndDelJoins) {
  platform::ScriptKeys(std::string(keys::kRight) + std::string(keys::kRight) + std::string(keys::kEnter));
  editor::EditorWindow w = Run({"abcd"});
  EXPECT_EQ(w.last_used_line, 2);
  EXPECT_EQ(text_[1], "ab" + M);
  EXPECT_EQ(text_[2], "cd" + M);

  SetUp();
  // End leaves the cursor one past "ab", where there is no character to delete, so Del takes away
  // the end of the paragraph and the next line moves up directly behind it.
  platform::ScriptKeys(std::string(keys::kEnd) + std::string(keys::kDel));
  w = Run({"ab", "cd"});
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], "abcd" + M);
}

TEST_F(EditLoopTest, CtrlYRemovesTheLineAndCtrlNInsertsOne) {
  platform::ScriptKeys("\x19");
  editor::EditorWindow w = Run({"one", "two"});
  EXPECT_EQ(w.last_used_line, 1);
  EXPECT_EQ(text_[1], "two" + M);

  SetUp();
  platform::ScriptKeys(std::string(keys::kDown) + "\x0e");
  w = Run({"one", "two"});
  EXPECT_EQ(w.last_used_line, 3);
  EXPECT_EQ(text_[2], M);
  EXPECT_EQ(text_[3], "two" + M);
}

TEST_F(EditLoopTest, RefusalsAtTheTopAndTheEndPlayTheRefusalTune) {
  platform::ScriptKeys(std::string(keys::kUp) + std::string(keys::kPgUp) + std::string(keys::kLeft) + "\b" +
                       std::string(keys::kCtrlLeft) + std::string(keys::kDown) + std::string(keys::kPgDn));
  Run({"abc"});
  // One tune for each of the seven keys. The text is a single line, so Down and PgDn find nothing
  // below, and the other five find nothing above or to the left.
  EXPECT_EQ(RefusalTunes(), 7);
  EXPECT_EQ(text_[1], "abc" + M);
}

TEST_F(EditLoopTest, TabStopsEveryEightColumns) {
  console::SetInsertLock(true);
  platform::ScriptKeys("\tx\ty");
  Run({});
  // The stops are columns 1, 9 and 17. The first tab gives eight blanks and "x" goes in column 9;
  // from column 10 the second needs seven blanks to reach 17. Tabs are stored as blanks.
  EXPECT_EQ(text_[1], "        x       y" + M);
}

TEST_F(EditLoopTest, ARightClickLeavesAsEsc) {
  platform::headless.mouse_present = true;
  platform::ScriptKeys("ab");
  // The fields are left button, right button, column and row. The press stands between two
  // released states so that it is seen as a click.
  platform::headless.mouse_events.push_back({false, false, 10, 10});
  platform::headless.mouse_events.push_back({false, true, 10, 10});
  platform::headless.mouse_events.push_back({false, false, 10, 10});
  for (int i = 1; i <= 3; ++i) text_[i] = "x";
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  // Called directly, since Run would queue an Esc behind the keys, and the test is about leaving
  // by the mouse.
  editor::EditLoop(w, "T", text_, exit_keys_, 0);
  EXPECT_EQ(w.event_row, 27);
  EXPECT_EQ(w.event_column, 1);
  EXPECT_EQ(text_[1], "ab" + M);
}

TEST_F(EditLoopTest, HoldingTheLeftButtonOnTheTopBorderScrollsUpLineByLine) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("line " + std::to_string(i));
  platform::headless.mouse_present = true;
  platform::ScriptKeys(std::string(keys::kCtrlEnd));  // line 60 on the first text row
  for (std::size_t i = 0; i < lines.size(); ++i) text_[i + 1] = lines[i];
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  editor::EditLoop(w, "T", text_, exit_keys_, 0);  // Esc comes from the ended script
  EXPECT_EQ(TextAt(2, 2, 7), "line 60");

  SetUp();
  platform::headless.mouse_present = true;
  for (std::size_t i = 0; i < lines.size(); ++i) text_[i + 1] = lines[i];
  platform::ScriptKeys(std::string(keys::kCtrlEnd));
  // The window record is used a second time, so it has to be set up anew, or the position reached
  // in the first run would carry over.
  editor::InitEditorWindow(w);
  // After Ctrl+End the held button is seen on three passes, then released.
  const platform::MouseState held{true, false, 30, 1};
  for (int i = 0; i < 3; ++i) platform::headless.mouse_events.push_back(held);
  platform::headless.mouse_events.push_back({false, false, 30, 1});
  editor::EditLoop(w, "T", text_, exit_keys_, 0);
  // One line for each pass with the button held: 60 - 3 = 57.
  EXPECT_EQ(TextAt(2, 2, 7), "line 57");
}

TEST_F(EditLoopTest, AClickInTheTextMovesTheCursor) {
  platform::headless.mouse_present = true;
  platform::headless.mouse_events.push_back({true, false, 5, 3});
  platform::headless.mouse_events.push_back({false, false, 5, 3});
  text_[1] = "first line";
  text_[2] = "second line";
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  editor::EditLoop(w, "T", text_, exit_keys_, 0);
  // Row 3, column 5 is line 2, column 4.
  EXPECT_EQ(TextAt(24, 4, 11), "Row 2 Col 4");
}

TEST_F(EditLoopTest, TheThumbFollowsTheLineAndDraggingTheTrackMovesThere) {
  std::vector<std::string> lines;
  // With 105 lines on the 21 track rows, one row stands for five lines, so the expected targets
  // come out even: 11 * 5 = 55 and 21 * 5 = 105.
  for (int i = 1; i <= 105; ++i) lines.push_back("line " + std::to_string(i));
  for (std::size_t i = 0; i < lines.size(); ++i) text_[i + 1] = lines[i];
  platform::headless.mouse_present = true;
  // Press on the track at row 12 (t = 11: line 55), drag to row 22 (t = 21:
  // the last line), release there.
  platform::headless.mouse_events.push_back({true, false, 80, 12});
  platform::headless.mouse_events.push_back({true, false, 80, 22});
  platform::headless.mouse_events.push_back({false, false, 80, 22});
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  editor::EditLoop(w, "T", text_, exit_keys_, 0);
  EXPECT_EQ(TextAt(24, 4, 13), "Row 105 Col 1");
  EXPECT_EQ(TextAt(23, 2, 8), "line 105");  // the last line lands on the last row
  EXPECT_EQ(CharAt(22, 80), 178);
  EXPECT_EQ(CharAt(2, 80), 176);
}

TEST_F(EditLoopTest, MovementAndEditingKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // 0 turns wrapping off. It also changes what Right does at the end of a line: with wrap it
    // goes on to the line below, without it the cursor moves on into the empty columns.
    int wrap;
    bool insert;
    std::string keys;
    std::string line1;   // line 1 after leaving
    // Written without the opening bracket; the comparison skips it.
    std::string status;  // as shown before the final Esc
  };
  const std::string down(keys::kDown), right(keys::kRight), end(keys::kEnd), left(keys::kLeft);
  // In the Enter case "aaaa bbbb " would be 10 characters, which is not under the wrap of 10, so
  // the first shown line is "aaaa ". Down and Right then stand behind the first "b", and the
  // paragraph is split there. In the Ctrl+Right case the words begin in columns 1, 5 and 10, so
  // two steps give column 10.
  const std::vector<Case> cases = {
      {"Left at column 1 goes to the end of the line above", {"abc", "de"}, 0, false, down + left, "abc" + M,
       "Row 1 Col 4"},
      {"Right at the end of a line with wrap goes on below", {"ab", "cd"}, 80, false, right + right + right, "ab" + M,
       "Row 2 Col 1"},
      {"Ctrl+Right lands after the blanks", {"one two  three"}, 0, false,
       std::string(keys::kCtrlRight) + std::string(keys::kCtrlRight), "one two  three" + M, "Row 1 Col 10"},
      {"Ctrl+Left goes back to the word's start", {"one two  three"}, 0, false,
       end + std::string(keys::kCtrlLeft) + std::string(keys::kCtrlLeft), "one two  three" + M, "Row 1 Col 5"},
      {"Ctrl+Left at column 1 skips empty paragraphs", {"alpha beta", "", "x"}, 0, false,
       down + down + std::string(keys::kCtrlLeft), "alpha beta" + M, "Row 1 Col 7"},
      {"typing beyond the end pads with blanks", {"abc"}, 0, false, end + right + right + "x", "abc  x" + M,
       "Row 1 Col 7"},
      {"insert mode inserts before the character", {"ac"}, 0, true, right + "b", "abc" + M, "Row 1 Col 3"},
      {"overwrite mode replaces it", {"ac"}, 0, false, right + "b", "ab" + M, "Row 1 Col 3"},
      {"Del on an empty paragraph removes it", {"", "x"}, 0, false, std::string(keys::kDel), "x" + M,
       "Row 1 Col 1"},
      {"Ctrl+Y on the last line empties it and goes up", {"one", "two"}, 0, false, down + "\x19", "one" + M,
       "Row 1 Col 4"},
      {"Ins toggles the mode", {"ac"}, 0, false, std::string(keys::kIns) + right + "b", "abc" + M,
       "Row 1 Col 3"},
      {"Enter on a wrapped line ends the paragraph there", {"aaaa bbbb cccc"}, 10, false,
       down + right + std::string(keys::kEnter), "aaaa b" + M, "Row 3 Col 1"},
  };
  for (const Case& c : cases) {
    SetUp();
    // Has to follow SetUp, which turns insert mode off.
    console::SetInsertLock(c.insert);
    platform::ScriptKeys(c.keys);
    Run(c.lines, c.wrap);
    EXPECT_EQ(text_[1], c.line1) << c.what;
    EXPECT_EQ(Status(recorder_.shown).substr(1, c.status.size()), c.status) << c.what;
  }
}

TEST_F(EditLoopTest, RandomKeysNeverBreakTheBuffer) {
  // Every key of the map, typed at random over texts of every shape: the
  // buffer stays within its 150 lines and comes back one paragraph to a
  // line, every line ending with its mark.
  const std::vector<std::string> pool = {
      "a", "b", " ", "-", ":", std::string(keys::kEnter), std::string(keys::kUp), std::string(keys::kDown),
      std::string(keys::kLeft), std::string(keys::kRight), std::string(keys::kCtrlLeft),
      std::string(keys::kCtrlRight), std::string(keys::kHome), std::string(keys::kEnd),
      std::string(keys::kCtrlHome), std::string(keys::kCtrlEnd), std::string(keys::kPgUp),
      std::string(keys::kPgDn), std::string(keys::kIns), std::string(keys::kDel), "\b", "\t", "\x14", "\x19",
      "\x0e"};
  // A constant seed gives the same sequence on each run, so a failing round can be repeated.
  unsigned seed = 12345;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // The multiplication may overflow: unsigned arithmetic wraps around by definition.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 60; ++round) {
    SetUp();
    std::vector<std::string> lines;
    // About one round in four starts with a full buffer, where inserting has no room; the others
    // start with 0 to 11 lines, so the empty text occurs too.
    const unsigned count = next(4) == 0 ? 150 : next(12);
    for (unsigned i = 0; i < count; ++i) lines.push_back(std::string(next(40), 'x') + (next(2) ? " word" : ""));
    for (int k = 0; k < 300; ++k) platform::ScriptKey(pool[next(static_cast<unsigned>(pool.size()))]);
    const int wrap = std::array<int, 4>{0, 10, 20, 80}[next(4)];
    const editor::EditorWindow w = Run(lines, wrap);
    ASSERT_GE(w.last_used_line, 0) << round;
    // An assertion that ends the test, since the loop below uses this number as an index into the
    // buffer.
    ASSERT_LE(w.last_used_line, 150) << round;
    for (int i = 1; i <= w.last_used_line; ++i) {
      // Checked before back(), which is undefined on an empty string.
      ASSERT_FALSE(text_[i].empty()) << round << " line " << i;
      ASSERT_EQ(text_[i].back(), kMark) << round << " line " << i;
    }
    // Nothing may be left behind in the lines after the last used one when paragraphs are joined
    // or deleted.
    for (int i = w.last_used_line + 1; i <= 150; ++i) ASSERT_TRUE(text_[i].empty()) << round << " line " << i;
  }
}

TEST_F(EditLoopTest, AHeldScrollBarArrowMovesTheTargetALineAtATime) {
  for (int i = 1; i <= 105; ++i) text_[i] = "line " + std::to_string(i);
  platform::headless.mouse_present = true;
  // On the track at row 12 (line 55), then held on the up arrow twice.
  platform::headless.mouse_events.push_back({true, false, 80, 12});
  platform::headless.mouse_events.push_back({true, false, 80, 1});
  platform::headless.mouse_events.push_back({true, false, 80, 1});
  platform::headless.mouse_events.push_back({false, false, 80, 1});
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  editor::EditLoop(w, "T", text_, exit_keys_, 0);
  // One line up for each of the two passes on the arrow: 55 - 2 = 53. After the release the window
  // is shown with that line at the top.
  EXPECT_EQ(TextAt(24, 4, 12), "Row 53 Col 1");
  EXPECT_EQ(TextAt(2, 2, 7), "line 53");
}

TEST_F(EditLoopTest, AShorterStatusLeavesTheBorderWhole) {
  std::vector<std::string> lines(12, "x");
  // Nine Down lead to row 10 and the Up goes back to row 9, so the status becomes one character
  // shorter.
  for (int i = 0; i < 9; ++i) platform::ScriptKey(keys::kDown);
  platform::ScriptKey(keys::kUp);
  Run(lines);
  // The text and its two brackets take 13 cells. The two after them must be border again (CD is
  // the double line), with nothing left of the longer status.
  EXPECT_EQ(TextAt(24, 3, 15), "\xB5Row 9 Col 1\xC6\xCD\xCD");
}

TEST_F(EditLoopTest, TheCursorShowsTheMode) {
  Run({"abc"});
  EXPECT_EQ(platform::screen.cursor.start, 6);
  EXPECT_EQ(platform::screen.cursor.stop, 7);
  SetUp();
  platform::ScriptKey(keys::kIns);
  Run({"abc"});
  EXPECT_EQ(platform::screen.cursor.start, 4);
  EXPECT_EQ(platform::screen.cursor.stop, 7);
  EXPECT_TRUE(platform::screen.cursor.visible);
}

// ---- merge codes ------------------------------------------------------------

int FakePick(int request, std::string& picked) {
  picked = " NAME       ";
  return request;
}

// Leaves the picked name untouched; the result alone must keep anything from being inserted.
int CancelledPick(int, std::string&) { return editor::kPickCancelled; }

TEST_F(EditLoopTest, F7InsertsTheChosenCode) {
  struct Case {
    std::string keys;
    std::string after;
  };
  // The list opens on the date and has three entries, so Up from the first wraps to the third and
  // gives the same code as two Down. The Esc in the last case closes the list and not the editor;
  // the one Run adds does that.
  const std::vector<Case> cases = {
      {std::string(keys::kF7) + std::string(keys::kDown) + std::string(keys::kDown) + "\r", "*#@TIME#*ab"},
      {std::string(keys::kF7) + std::string(keys::kUp) + "\r", "*#@TIME#*ab"},
      {std::string(keys::kF7) + "\r", "*#@DATE#*ab"},
      {std::string(keys::kF7) + std::string(keys::kDown) + "\r", "*#@MMDDYY#*ab"},
      {std::string(keys::kF7) + "\x1b", "ab"},
  };
  for (const Case& c : cases) {
    SetUp();
    console::SetInsertLock(true);
    platform::ScriptKeys(c.keys);
    Run({"ab"});
    EXPECT_EQ(text_[1], c.after + M) << c.after;
  }
}

TEST_F(EditLoopTest, ThePickListShowsItsEntriesAndTheThirdAfterUp) {
  platform::ScriptKeys(std::string(keys::kF7) + std::string(keys::kUp) + "\x1b");
  Run({"ab"});
  // Key 0 is F7, key 1 is Up and key 2 the Esc that closes the list, so this is the list after Up
  // has moved the bar.
  const platform::Screen& list = Before(2);
  EXPECT_EQ(shell::testing::Text(list, 10, 24, 31), " Todays Date   (Month, Day Yr) ");
  EXPECT_EQ(shell::testing::Attr(list, 10, 24), 0xF4);
  EXPECT_EQ(shell::testing::Text(list, 12, 24, 31), " Current Time  (Hour:Min)      ");
  // The chosen entry has the colours of the others swapped: 4F against F4.
  EXPECT_EQ(shell::testing::Attr(list, 12, 24), 0x4F);
  EXPECT_NE(shell::testing::Text(list, 25, 1, 80).find("to select Function."), std::string::npos);
  // Esc: the screen comes back and the prompt offers F1, F5, F7 again.
  EXPECT_EQ(TextAt(10, 24, 5), "     ");
  EXPECT_NE(platform::RowText(25).find("Pick Field"), std::string::npos);
}

TEST_F(EditLoopTest, InOverwriteModeACodeReplacesTheCharactersUnderTheCursor) {
  platform::ScriptKeys(std::string(keys::kF7) + "\r");
  Run({"0123456789xyz"});
  // The code has nine characters, so it replaces "012345678" and the text goes on with the "9".
  EXPECT_EQ(text_[1], "*#@DATE#*9xyz" + M);
}

TEST_F(EditLoopTest, F5InsertsTheFieldsCode) {
  // Set after SetUp, which resets the editor links; the second half therefore has to set its own
  // picker again.
  editor::links.pick_field = FakePick;
  console::SetInsertLock(true);
  platform::ScriptKeys(std::string(keys::kF5));
  Run({"Dear "});
  EXPECT_EQ(text_[1], "*#NAME#*Dear " + M);

  SetUp();
  editor::links.pick_field = CancelledPick;
  platform::ScriptKeys(std::string(keys::kF5));
  Run({"Dear "});
  EXPECT_EQ(text_[1], "Dear " + M);
}

TEST_F(EditLoopTest, InTheHelpFileF5AndF7OnlyBeep) {
  // A working picker is linked, so an unchanged text shows that the help mode stopped F5 and not
  // the lack of a picker.
  editor::links.pick_field = FakePick;
  platform::ScriptKeys(std::string(keys::kF5) + std::string(keys::kF7));
  Run({"help"}, 0, editor::kModeHelp);
  EXPECT_EQ(text_[1], "help" + M);
  EXPECT_EQ(platform::headless.bells, 2);
  // The two beeps are bells, counted apart from the tones that make up the refusal tune.
  EXPECT_TRUE(platform::headless.tones.empty());
}

TEST_F(EditLoopTest, ACodeWrapsOntoTheNextLineLikeAWord) {
  console::SetInsertLock(true);
  platform::ScriptKeys(std::string(keys::kEnd) + std::string(keys::kF7) + "\r");
  Run({"aaaa bbbb "}, 16);
  // Ten characters and a code of nine make 19, too many for a wrap of 16, so the code goes to the
  // second line in one piece. The upper line already ends in a blank, and joining adds no other.
  EXPECT_EQ(text_[1], "aaaa bbbb *#@DATE#*" + M);
  EXPECT_EQ(Status(recorder_.shown).substr(0, 12), "\xB5Row 2 Col 1");
}

TEST_F(EditLoopTest, LinesThatEndWithAMarkGetNoSecondOne) {
  // One line comes with its mark, as from a saved text, and one without; both must leave with
  // exactly one.
  Run({"saved" + M, "plain"});
  EXPECT_EQ(text_[1], "saved" + M);
  EXPECT_EQ(text_[2], "plain" + M);
}

// The characters a row of the screen shows from `column` on: a cell that
// carries a character shows it, any other its CP437 glyph.
std::u32string ShownCharacters(const platform::Screen& s, int row, int column, int count) {
  std::u32string shown;
  for (int c = column; c < column + count; ++c) {
    // Rows and columns count from 1 and cells from 0: with 80 columns, row 2, column 2 is cell 81.
    // The byte array has two bytes for a cell, the character first, hence the index cell * 2
    // below.
    const std::size_t cell = static_cast<std::size_t>((row - 1) * platform::kColumns + c - 1);
    const char32_t carried = s.characters[cell];
    shown += carried != 0 ? carried : platform::Cp437Glyph(s.bytes[cell * 2]);
  }
  return shown;
}

// A memo of a UTF-8 data file: every UTF-8 sequence is one column, typed,
// moved over, deleted and wrapped whole; a byte that is not UTF-8 is a
// column of its own, shown as the small square and kept as it is.
TEST_F(EditLoopTest, AUtf8TextIsEditedByCharacter) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int wrap;
    bool insert;
    // One entry is one key press, so a character of several bytes arrives as a single key.
    std::vector<std::string> keys;
    std::vector<std::string> stored;  // lines 1.. after leaving, without their marks
    std::string status;               // as shown before the final Esc
    // The rows end in blanks on purpose: one for the mark, and after a deletion one more for the
    // cell the text gave up.
    std::vector<std::u32string> rows;  // rows 2.. of the text as shown before the final Esc
  };
  // The literal is split before "bing" because "b" is a hexadecimal digit and would be read as
  // part of the escape.
  const std::string town = "\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing";  // "Ærøskøbing": 10 characters, 12 bytes
  const std::string ae = "\xC3\x86", o = "\xC3\xB8";
  const std::string down(keys::kDown), right(keys::kRight), left(keys::kLeft), end(keys::kEnd), del(keys::kDel);
  std::vector<std::string> typed_town;
  for (const std::string& ch : {ae, std::string("r"), o, std::string("s"), std::string("k"), o, std::string("b"),
                               std::string("i"), std::string("n"), std::string("g")}) {
    typed_town.push_back(ch);
  }
  std::string many;
  // Twenty-five characters of two bytes. A cut after 20 characters is a cut after 40 bytes, which
  // is where the expected text has its blank.
  for (int i = 0; i < 25; ++i) many += o;
  // In the Left case End stands in column 11 and five steps lead to column 6, the second "ø", so
  // "X" goes in before it. In the last case E2 82 is the beginning of a longer sequence that does
  // not go on, so the two bytes are two columns, and Del takes the E2 and leaves the 82.
  const std::vector<Case> cases = {
      {"typed, each character stores its bytes and takes one cell", {}, 0, true, typed_town, {town},
       "Row 1 Col 11", {U"\u00C6r\u00F8sk\u00F8bing "}},
      {"Right moves over a character as one column", {town}, 0, true, {right, right, right, "X"},
       {"\xC3\x86r\xC3\xB8Xsk\xC3\xB8" "bing"}, "Row 1 Col 5", {U"\u00C6r\u00F8Xsk\u00F8bing "}},
      {"Left from the end lands on the character", {town}, 0, true, {end, left, left, left, left, left, "X"},
       {"\xC3\x86r\xC3\xB8skX\xC3\xB8" "bing"}, "Row 1 Col 7", {U"\u00C6r\u00F8skX\u00F8bing "}},
      {"Del removes the whole character", {town}, 0, false, {right, right, del}, {"\xC3\x86rsk\xC3\xB8" "bing"},
       "Row 1 Col 3", {U"\u00C6rsk\u00F8bing  "}},
      {"Backspace removes the whole character before the cursor", {town}, 0, false, {right, right, right, "\b"},
       {"\xC3\x86rsk\xC3\xB8" "bing"}, "Row 1 Col 3", {U"\u00C6rsk\u00F8bing  "}},
      {"Backspace at column 1 joins the line above at its last character", {"ab" + o, "c"}, 0, false, {down, "\b"},
       {"ab" + o + "c"}, "Row 1 Col 4", {U"ab\u00F8c "}},
      {"overwriting replaces a character of two bytes by one of one", {o + o}, 0, false, {"x"}, {"x" + o}, "Row 1 Col 2",
       {U"x\u00F8 "}},
      {"overwriting replaces a character of one byte by one of two", {"abc"}, 0, false, {right, o}, {"a" + o + "c"},
       "Row 1 Col 3", {U"a\u00F8c "}},
      {"typing beyond the end pads with one blank a column", {o}, 0, false, {end, right, right, "x"}, {o + "  x"},
       "Row 1 Col 5", {U"\u00F8  x "}},
      {"Enter splits between characters", {town}, 0, false, {right, right, right, std::string(keys::kEnter)},
       {"\xC3\x86r\xC3\xB8", "sk\xC3\xB8" "bing"}, "Row 2 Col 1", {U"\u00C6r\u00F8 ", U"sk\u00F8bing "}},
      {"Ctrl+T deletes a word of such characters", {o + "re " + ae + "se"}, 0, false, {right, "\x14"},
       {ae + "se"}, "Row 1 Col 1", {U"\u00C6se "}},
      {"End and Ctrl+Right count characters", {o + o + " " + o + o}, 0, false, {std::string(keys::kCtrlRight), "x"},
       {o + o + " x" + o}, "Row 1 Col 5", {U"\u00F8\u00F8 x\u00F8 "}},
      {"a long paragraph wraps after the blank the characters reach", {o + o + o + o + " " + o + o + o + o + " " + o + o + o + o},
       10, false, {}, {o + o + o + o + " " + o + o + o + o + " " + o + o + o + o}, "Row 1 Col 1",
       {U"\u00F8\u00F8\u00F8\u00F8  ", U"\u00F8\u00F8\u00F8\u00F8 \u00F8\u00F8\u00F8\u00F8 "}},
      {"a run typed past the margin is cut after as many characters", {}, 20, true,
       std::vector<std::string>(25, o), {many.substr(0, 40) + " " + many.substr(40)}, "Row 2 Col 6",
       {std::u32string(20, U'\u00F8') + U" ", std::u32string(5, U'\u00F8') + U" "}},
      {"a byte that is not UTF-8 is one column, shown as the square and kept", {"a\x80" "b\xC3"}, 0, true,
       {right, right, "x"}, {"a\x80xb\xC3"}, "Row 1 Col 4", {U"a\u25A0xb\u25A0 "}},
      {"Del removes such a byte alone", {"a\xE2\x82" "b"}, 0, false, {right, del}, {"a\x82" "b"}, "Row 1 Col 2",
       {U"a\u25A0b  "}},
  };
  platform::CodePage utf8;
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", utf8));
  for (const Case& c : cases) {
    SetUp();
    // SetUp sets the page back to nullptr, so it has to be given again for each case.
    text_page_ = &utf8;
    console::SetTypingCodePage(utf8);
    console::SetInsertLock(c.insert);
    for (const std::string& key : c.keys) platform::ScriptKey(key);
    const editor::EditorWindow w = Run(c.lines, c.wrap);
    // Put back before the first assertion, because a failed ASSERT leaves the test at once and the
    // UTF-8 typing page would stay set for later tests.
    console::SetTypingCodePage(platform::Cp437Page());
    // Ends the test if the number of lines is wrong, before the lines are compared one by one.
    ASSERT_EQ(w.last_used_line, static_cast<int>(c.stored.size())) << c.what;
    for (std::size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(text_[i + 1], c.stored[i] + M) << c.what;
    EXPECT_EQ(Status(recorder_.shown).substr(1, c.status.size()), c.status) << c.what;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::u32string& row = c.rows[i];
      EXPECT_EQ(ShownCharacters(recorder_.shown, static_cast<int>(i) + 2, 2, static_cast<int>(row.size())), row)
          << c.what << " row " << i + 2;
    }
  }
}

// The same paragraph wrapped as the editor shows it: the lines count
// characters, so a UTF-8 text breaks where the same text in one byte a
// character does.
TEST_F(EditLoopTest, AUtf8ParagraphIsStoredInLinesOfCharacters) {
  const std::string o = "\xC3\xB8";
  const std::string four = o + o + o + o, five = four + o;
  struct Case {
    std::string paragraph;
    std::vector<std::string> lines;
  };
  // Four words of four and three blanks are 19 characters, under 20, though they take 35 bytes.
  // With words of five, three words and their blanks make 18 and the fourth goes below. The upper
  // line keeps its blank and has no mark, as the mark stands at the end of the paragraph.
  const std::vector<Case> cases = {
      {four + " " + four + " " + four + " " + four, {four + " " + four + " " + four + " " + four + M}},  // 19 characters
      {five + " " + five + " " + five + " " + five, {five + " " + five + " " + five + " ", five + M}},
  };
  for (const Case& c : cases) {
    editor::TextBuffer lines{};
    lines[1] = c.paragraph + M;
    // Goes in as the number of lines in use and comes back as the number after wrapping.
    int last_used = 1;
    editor::WrapParagraphs(lines, 20, last_used, true);
    ASSERT_EQ(last_used, static_cast<int>(c.lines.size())) << c.paragraph;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i + 1], c.lines[i]) << c.paragraph;
  }
}

// Every key of the map at random over UTF-8 texts: no line is ever left
// holding part of a character.
TEST_F(EditLoopTest, RandomKeysNeverCutAUtf8Character) {
  const std::string o = "\xC3\xB8";
  // Characters of two and three bytes are mixed with single ones, so a step by bytes in a move, a
  // deletion or a wrap would soon cut one. The keys that leave the editor are left out here too.
  const std::vector<std::string> pool = {
      o, "\xE2\x82\xAC", "a", " ", "-", std::string(keys::kEnter), std::string(keys::kUp), std::string(keys::kDown),
      std::string(keys::kLeft), std::string(keys::kRight), std::string(keys::kCtrlLeft),
      std::string(keys::kCtrlRight), std::string(keys::kHome), std::string(keys::kEnd), std::string(keys::kIns),
      std::string(keys::kDel), "\b", "\t", "\x14", "\x19", "\x0e"};
  platform::CodePage utf8;
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", utf8));
  unsigned seed = 4711;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 40; ++round) {
    SetUp();
    text_page_ = &utf8;
    console::SetTypingCodePage(utf8);
    std::vector<std::string> lines;
    const unsigned count = next(8);
    for (unsigned i = 0; i < count; ++i) {
      std::string line;
      for (unsigned k = next(30); k > 0; --k) line += next(3) == 0 ? " " : o;
      lines.push_back(line);
    }
    for (int k = 0; k < 300; ++k) platform::ScriptKey(pool[next(static_cast<unsigned>(pool.size()))]);
    // A width of 7 breaks even short lines many times, also in the middle of long runs without a
    // blank.
    const int wrap = std::array<int, 4>{0, 7, 20, 80}[next(4)];
    const editor::EditorWindow w = Run(lines, wrap);
    console::SetTypingCodePage(platform::Cp437Page());
    for (int i = 1; i <= w.last_used_line; ++i) {
      std::string_view body(text_[i]);
      // Must come before the mark is taken off, since remove_suffix on an empty view is undefined.
      ASSERT_FALSE(body.empty()) << round << " line " << i;
      body.remove_suffix(1);  // the mark
      while (!body.empty()) {
        // Read from the front, one sequence at a time, until nothing is left. A character that was
        // cut would give a result other than kCharacter, and the assertion then ends the test
        // before the view is moved on.
        const platform::Utf8Step step = platform::DecodeUtf8(body);
        ASSERT_EQ(step.result, platform::Utf8Result::kCharacter) << round << " line " << i;
        body.remove_prefix(step.length);
      }
    }
  }
}

}  // namespace
