/*
 * Scripts keystrokes into a headless platform, runs EditField over them and checks the resulting
 * text, the code of the ending key, the number of bells and the screen cells. Keys have to be
 * queued before the call, because EditField keeps reading until a key ends the edit; a script that
 * runs dry counts as a quit request. The editor, screen, console and shell state are program-wide,
 * so the fixture resets them before a test, and the table-driven tests reset them again for each
 * row. The single-byte rules come first, then the screen effects, then UTF-8 fields, where a
 * character may take several bytes.
 */
#include "records/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/utf8.h"
#include "records/field_table.h"
#include "shell/state.h"

namespace records {
namespace {

namespace keys = platform::keys;

// Gives a std::string so that key constants can be joined with + to literals and to one another in
// the tables below.
std::string K(std::string_view key) { return std::string(key); }

class FieldEditorTest : public ::testing::Test {
 protected:
  // Besides running before each test, this is called by the table loops at the top of a row.
  // Bells, leftover keys and the editor's flags live in globals and would otherwise carry over
  // from the row before.
  void SetUp() override {
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
    shell::ResetState();
    ResetFieldTable();
    ResetRecordState();
    ResetFieldEditor();
  }

  // Edits `text` on row 10, column 12 with the record form's exit keys.
  std::string Edit(std::string text, const std::string& type, int width, int decimals, const std::string& typed,
                   int& key_code) {
    platform::ScriptKeys(typed);
    // The visible part stops at 69 places: a width of 100 gives 69, while 69 and anything below it
    // stays as it is.
    const int display_width = width >= 70 ? 69 : width;
    // Upper-casing is switched on for logical fields alone, as the record form does it. `text` is
    // this function's own copy, so the caller's initial value stays intact.
    EditField(text, type, width, decimals, display_width, 10, 12, kFormExitKeys, type == "L", key_code);
    return text;
  }
};

// One row of the key table. `initial` may be shorter or longer than `width`, since EditField pads
// or cuts it, but `expected` has to be exactly `width` characters. `bells` is the exact total for
// the row, counting refused keys and refused dates alike.
struct Case {
  const char* what;
  const char* type;
  int width;
  int decimals;
  std::string initial;
  std::string typed;
  std::string expected;
  int key_code;
  int bells;
};

// Enter in a number drops what stands from the cursor on: " 12.50" is edited as "12.50", two
// Rights put the cursor on the point, and "12" comes out as " 12.00". Rows that mean to keep the
// number therefore press End first. In a full character field End stops on the last place, so
// Backspace in "abcde" removes the d and gives "abce ". In a date two Rights go from position 1 to
// 2 to 4, over the slash. After "022995" is refused the cursor is still at the end, so typing 6
// overwrites the last digit and makes 02/29/96.
const Case kCases[] = {
    // Numbers are edited left-aligned and reformatted on the way out.
    {"typing at the start replaces the number", "N", 6, 2, " 12.50", "7\r", "  7.00", 13, 0},
    {"what stands before the cursor is kept", "N", 6, 2, " 12.50", K(keys::kRight) + K(keys::kRight) + "\r",
     " 12.00", 13, 0},
    {"a second point is refused", "N", 8, 2, "", "1.2.5\r", "    1.25", 13, 1},
    {"a minus after digits ends the value", "N", 6, 0, "", "5-3\r", "     5", 13, 0},
    {"a second minus is refused", "N", 6, 0, "", "-5-\r", "    -5", 13, 1},
    {"a letter is refused", "N", 6, 0, "", "4x2\r", "    42", 13, 1},
    {"a refused key at the start still empties", "N", 6, 2, " 12.50", "x\r", "  0.00", 13, 1},
    {"insert mode keeps the number", "N", 6, 2, " 12.50", K(keys::kIns) + "9" + K(keys::kEnd) + "\r", "912.50",
     13, 0},
    {"Esc restores and still reformats", "N", 6, 2, "12.5", "7\x1b", " 12.50", 27, 0},
    {"an exit key leaves with its code", "N", 6, 2, " 12.50", "3" + K(keys::kDown), "  3.00", 80, 0},
    {"an empty number is zero", "N", 5, 1, "     ", "\r", "  0.0", 13, 0},
    {"Del removes under the cursor", "N", 6, 0, "   123", K(keys::kDel) + K(keys::kEnd) + "\r", "    23", 13, 0},
    // Logical fields take Y, N, T and F, upper-cased.
    {"y becomes Y", "L", 1, 0, " ", "y\r", "Y", 13, 0},
    {"x is refused", "L", 1, 0, "N", "x\r", "N", 13, 1},
    {"f becomes F", "L", 1, 0, "T", "f\r", "F", 13, 0},
    // Dates jump the slashes and are checked on leaving.
    {"digits fill the date", "D", 8, 0, "        ", "022996\r", "02/29/96", 13, 0},
    {"a stored date is shown in display form", "D", 8, 0, "19950131", "\r", "01/31/95", 13, 0},
    {"an empty date gets its slashes", "D", 8, 0, "        ", "\r", "  /  /  ", 13, 0},
    {"Backspace from position 4 lands on 2", "D", 8, 0, "01/21/95",
     K(keys::kRight) + K(keys::kRight) + K(keys::kBackspace) + "9\r", "09/21/95", 13, 0},
    {"Left from position 4 lands on 2", "D", 8, 0, "01/21/95",
     K(keys::kRight) + K(keys::kRight) + K(keys::kLeft) + "2\r", "02/21/95", 13, 0},
    {"an invalid date keeps the user in the field", "D", 8, 0, "", "022995\r6\r", "02/29/96", 13, 1},
    {"month 13 is refused", "D", 8, 0, "", "130195\r\x1b", "  /  /  ", 27, 1},
    {"2000 is a leap year", "D", 8, 0, "", "022900\r", "02/29/00", 13, 0},
    {"years below 80 are this century", "D", 8, 0, "", "010179\r", "01/01/79", 13, 0},
    {"an exit key checks the date too", "D", 8, 0, "", "043195" + K(keys::kF1) + "\x1b", "  /  /  ", 27, 1},
    {"Del changes nothing in a date", "D", 8, 0, "01/31/95", K(keys::kDel) + "\r", "01/31/95", 13, 0},
    // Character fields.
    {"overwrite", "C", 5, 0, "abcde", "XY\r", "XYcde", 13, 0},
    {"insert pushes the last character off", "C", 5, 0, "abcde", K(keys::kIns) + "XY\r", "XYabc", 13, 0},
    {"Backspace deletes to the left", "C", 5, 0, "abcde", K(keys::kEnd) + K(keys::kBackspace) + "\r", "abce ", 13,
     0},
    {"End goes after the last non-blank", "C", 6, 0, "ab    ", K(keys::kEnd) + "c\r", "abc   ", 13, 0},
    {"Backspace at the start beeps", "C", 3, 0, "abc", K(keys::kBackspace) + "\r", "abc", 13, 1},
    {"typing at the end overwrites the last place", "C", 3, 0, "", "abcd\r", "abd", 13, 0},
    {"Right stops at the width", "C", 2, 0, "ab", K(keys::kRight) + K(keys::kRight) + "\r", "ab", 13, 1},
    {"Home goes back to the start", "C", 4, 0, "abcd", "xy" + K(keys::kHome) + "z\r", "zycd", 13, 0},
    {"unknown keys beep", "C", 4, 0, "abcd", K(keys::kF7) + "\t\r", "abcd", 13, 2},
    {"the text is cut to the width", "C", 3, 0, "abcdef", "\r", "abc", 13, 0},
    // Memo references never change.
    {"memo references refuse typing", "M", 10, 0, "        12", "5\r", "        12", 13, 1},
};

TEST_F(FieldEditorTest, KeyRules) {
  for (const Case& c : kCases) {
    SetUp();
    int key_code = 0;
    const std::string result = Edit(c.initial, c.type, c.width, c.decimals, c.typed, key_code);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(key_code, c.key_code) << c.what;
    EXPECT_EQ(platform::headless.bells, c.bells) << c.what;
    // An empty queue shows that the edit ended on the last scripted key. A key accepted as an exit
    // too early would leave the rest of the row unread.
    EXPECT_TRUE(platform::headless.keys.empty()) << c.what;
  }
}

// EditField sets `changed` but does not clear it, so the edit without typing has to come first;
// after the memo edit the flag would already be on.
TEST_F(FieldEditorTest, ChangedFlagFollowsPrintableKeys) {
  int key_code = 0;
  Edit("abc", "C", 3, 0, K(keys::kRight) + "\r", key_code);
  EXPECT_FALSE(editor.changed);
  Edit("abc", "M", 3, 0, "x\r", key_code);  // refused, still counted
  EXPECT_TRUE(editor.changed);
}

// F1 ends the edit without moving the cursor, so the screen can be checked as it stood after
// typing. The attribute check covers all five cells, the three blanks included, because the whole
// field is painted and not just its text.
TEST_F(FieldEditorTest, ShowsTheBufferBlackOnGreyWithTheCursorUnderIt) {
  platform::ScriptKeys("ab");
  platform::ScriptKey(keys::kF1);
  std::string text = "     ";
  int key_code = 0;
  EditField(text, "C", 5, 0, 5, 7, 20, kFormExitKeys, false, key_code);
  EXPECT_EQ(platform::TextAt(7, 20, 5), "ab   ");
  for (int column = 20; column < 25; ++column) EXPECT_EQ(platform::AttrAt(7, column), 0x70) << column;
  EXPECT_EQ(platform::screen.cursor.row, 7);
  // Two typed characters leave the cursor at buffer position 3, which is column 20 + 3 - 1 = 22.
  EXPECT_EQ(platform::screen.cursor.column, 22);
  EXPECT_TRUE(platform::ThinCursor(platform::screen.cursor));
}

// Insert mode belongs to one edit. The first call switches it on, and the second has to begin in
// overwrite mode although the editor is not reset in between.
TEST_F(FieldEditorTest, InsIndicatorOnRow24) {
  platform::ScriptKey(keys::kIns);
  platform::ScriptKeys("a");
  platform::ScriptKey(keys::kF2);
  std::string text = "xyz";
  int key_code = 0;
  EditField(text, "C", 3, 0, 3, 10, 12, kFormExitKeys, false, key_code);
  EXPECT_EQ(platform::TextAt(24, 65, 3), "INS");
  EXPECT_EQ(platform::AttrAt(24, 65), 0x70);
  // The a goes in before the x and pushes the z off the end, since the field holds three
  // characters.
  EXPECT_EQ(text, "axy");

  // The next field starts in overwrite mode and puts the rule back.
  platform::ScriptKeys("b\r");
  EditField(text, "C", 3, 0, 3, 10, 12, kFormExitKeys, false, key_code);
  // Overwriting replaces the a. Had insert mode survived, the result would be "bax".
  EXPECT_EQ(text, "bxy");
  // Byte 205 is the double horizontal line of CP437, the rule that INS had covered.
  EXPECT_EQ(platform::TextAt(24, 65, 3), std::string(3, static_cast<char>(205)));
  EXPECT_EQ(platform::AttrAt(24, 67), 0x1F);
}

// The refused Enter leaves the user in the field, so Esc is needed to end the call. The notice is
// still on the screen after that, which is what lets the test read it.
TEST_F(FieldEditorTest, InvalidDateNoticeBlinks) {
  platform::ScriptKeys("130195\r");
  platform::ScriptKeys("\x1b");
  std::string text = "        ";
  int key_code = 0;
  EditField(text, "D", 8, 0, 8, 10, 12, kFormExitKeys, false, key_code);
  // The notice fills 43 cells, columns 23 to 65: 10 blanks, the 13 characters of the text and 20
  // blanks.
  EXPECT_EQ(platform::TextAt(10, 23, 43), std::string(10, ' ') + "Invalid Date." + std::string(20, ' '));
  // 0x9F is bright white on blue (0x1F) with the blink bit 0x80 added.
  EXPECT_EQ(platform::AttrAt(10, 23), 0x9F);
  EXPECT_EQ(platform::AttrAt(10, 65), 0x9F);
}

// Listing 27 among the exit keys changes what Esc does: it leaves like any other exit key instead
// of restoring the entry text. The second edit starts from the "abz" left by the first, so typing
// 1 gives "1bz".
TEST_F(FieldEditorTest, CriteriaEntryLeavesOnEscAndF10) {
  platform::ScriptKeys("ab\x1b");
  std::string text = "xyz";
  int key_code = 0;
  EditField(text, "C", 3, 0, 3, 10, 12, kCriteriaExitKeys, false, key_code);
  EXPECT_EQ(text, "abz");  // Esc as an exit key keeps what was typed
  EXPECT_EQ(key_code, 27);
  platform::ScriptKeys("1");
  platform::ScriptKey(keys::kF10);
  EditField(text, "C", 3, 0, 3, 10, 12, kCriteriaExitKeys, false, key_code);
  EXPECT_EQ(text, "1bz");
  EXPECT_EQ(key_code, 68);
}

// Month 13 would hold the user in the field, and a program that is closing could then never leave
// it. The quit request skips the date check and reports 27, but unlike a typed Esc with these exit
// keys it puts back the entry text, here a blank date with its slashes.
TEST_F(FieldEditorTest, AQuitRequestEndsEvenAnInvalidDate) {
  platform::ScriptKeys("130195");  // then the script runs out: a quit request
  std::string text = "        ";
  int key_code = 0;
  EditField(text, "D", 8, 0, 8, 10, 12, kCriteriaExitKeys, false, key_code);
  EXPECT_EQ(key_code, 27);
  EXPECT_EQ(text, "  /  /  ");
}

TEST_F(FieldEditorTest, ValidDateShowsItsLongDate) {
  platform::ScriptKeys("013195\r");
  std::string text = "        ";
  int key_code = 0;
  EditField(text, "D", 8, 0, 8, 10, 12, kFormExitKeys, false, key_code);
  // The long date takes 24 characters and is padded to 34, so a shorter one leaves nothing of a
  // longer one behind.
  EXPECT_EQ(platform::TextAt(10, 24, 34), "Tuesday January 31, 1995" + std::string(10, ' '));
  EXPECT_EQ(platform::AttrAt(10, 24), 0x17);
}

// The display form 07/04/50 alone would mean 2050, as years below 80 belong to this century. The
// last argument supplies the stored text, and with it 1950, as long as the date is unchanged.
TEST_F(FieldEditorTest, UnchangedOldDateKeepsItsCenturyInTheLongDate) {
  platform::ScriptKeys("\r");
  std::string text = "19500704";
  int key_code = 0;
  EditField(text, "D", 8, 0, 8, 10, 12, kFormExitKeys, false, key_code, "19500704");
  EXPECT_EQ(text, "07/04/50");
  EXPECT_EQ(platform::TextAt(10, 24, 20), "Tuesday July 4, 1950");
}

TEST_F(FieldEditorTest, WideFieldScrollsByEightCharacters) {
  std::string typed;
  // The letters repeat after 26 places, so a window off by a few positions shows different text
  // and fails the comparison.
  for (int i = 0; i < 69; ++i) typed += static_cast<char>('A' + i % 26);
  platform::ScriptKeys(typed);
  platform::ScriptKey(keys::kF1);
  std::string text(100, ' ');
  int key_code = 0;
  EditField(text, "C", 100, 0, 69, 10, 12, kFormExitKeys, false, key_code);
  // The cursor reached position 70, past the 69 visible places: the window
  // now starts at position 9.
  EXPECT_EQ(platform::TextAt(10, 12, 61), typed.substr(8));
  EXPECT_EQ(platform::TextAt(10, 73, 8), std::string(8, ' '));
  EXPECT_EQ(platform::screen.cursor.column, 12 + 70 - 9);
  EXPECT_EQ(text.substr(0, 69), typed);
  EXPECT_EQ(editor.window_start, 9);

  // From the end, eight more characters move it on by another step.
  platform::ScriptKey(keys::kEnd);
  platform::ScriptKeys("12345678");
  platform::ScriptKey(keys::kF1);
  EditField(text, "C", 100, 0, 69, 10, 12, kFormExitKeys, false, key_code);
  // End puts the cursor at position 70, inside the window 9 to 77. Eight more characters take it
  // to 78, one past the edge, and the start moves from 9 to 17.
  EXPECT_EQ(editor.window_start, 17);
  EXPECT_EQ(platform::TextAt(10, 12, 61), typed.substr(16) + "12345678");
}

// UTF-8 data files: positions are characters, the width is bytes.
TEST_F(FieldEditorTest, Utf8FieldsAreEditedByCharacterWithinTheirBytes) {
  // `keys` holds one entry for each key press, so that a character of two bytes arrives as a
  // single key. `width` counts bytes, and so does the length of `expected`.
  struct Utf8Case {
    const char* what;
    int width;
    std::string initial;
    std::vector<std::string> keys;
    std::string expected;
    int bells;
  };
  const std::string ae = "\xC3\x86", o = "\xC3\xB8";  // Æ and ø
  const std::string del = K(keys::kDel), right = K(keys::kRight), left = K(keys::kLeft), ins = K(keys::kIns);
  // An ø takes two bytes: three fill a width of 6 and the fourth is refused, while a width of 5
  // takes two and leaves one blank byte. Full fields behave differently from the single-byte ones
  // above: typing past the end beeps instead of overwriting the last place, and inserting beeps
  // instead of pushing the last character off. Inserting into "abc  " works because the two blanks
  // at the end make room.
  const std::vector<Utf8Case> cases = {
      {"a character takes its bytes", 6, "", {ae, "r", o}, ae + "r" + o + " ", 0},
      {"no room for a whole character: refused", 6, "", {o, o, o, o}, o + o + o, 1},
      {"never part of a character", 5, "", {o, o, o}, o + o + " ", 1},
      {"typing past the field's bytes is refused", 4, "", {"a", "b", "c", "d", "x"}, "abcd", 1},
      {"moves and deletes go by character", 7, ae + "r" + o + "  ", {right, del, right, "x"}, ae + o + "x  ", 0},
      {"backspace takes a whole character", 7, ae + "r" + o + "  ", {right, right, right, "\b"}, ae + "r    ", 0},
      {"left over a character", 6, o + "ab ", {right, right, left, "c"}, o + "cb  ", 0},
      {"a byte that is not UTF-8 counts alone", 5, "\xE8ve  ", {"G"}, "Gve  ", 0},
      {"inserting into a full field is refused", 5, "abcde", {ins, o}, "abcde", 1},
      {"inserting takes blanks from the end", 5, "abc  ", {ins, o}, o + "abc", 0},
      {"a typed CP437 letter becomes its UTF-8 text", 4, "", {"\x84"}, "\xC3\xA4  ", 0},
  };
  for (const Utf8Case& c : cases) {
    SetUp();
    // The code page lives in shell::state, which SetUp has just reset, so it has to be built after
    // that call.
    ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
    for (const std::string& key : c.keys) platform::ScriptKey(key);
    platform::ScriptKeys("\r");
    std::string text = c.initial;
    int key_code = 0;
    EditField(text, "C", c.width, 0, c.width, 10, 12, kFormExitKeys, false, key_code);
    EXPECT_EQ(text, c.expected) << c.what;
    EXPECT_EQ(platform::headless.bells, c.bells) << c.what;
  }
}

TEST_F(FieldEditorTest, Utf8TextShowsOneCellACharacterWithItsCharacter) {
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
  platform::ScriptKeys("\r");
  // The literal is split because b is a hex digit: written in one piece, \xB8 would run on into
  // "bing".
  std::string text = "\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing";  // Ærøskøbing, 13 bytes
  // Padding counts bytes: 13 bytes of text get 3 blanks, which makes 13 characters. They are shown
  // in 16 cells, so the last 3 cells are blank fill and the shown text ends in 6 blanks.
  text.resize(16, ' ');
  int key_code = 0;
  EditField(text, "C", 16, 0, 16, 10, 12, kFormExitKeys, false, key_code);
  std::string shown;
  for (int column = 12; column < 12 + 16; ++column) platform::AppendUtf8(shown, platform::CharacterAt(10, column));
  EXPECT_EQ(shown, "\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing      ");
  EXPECT_EQ(platform::CharAt(10, 12), 0x92);  // CP437 has Æ
  EXPECT_EQ(platform::CharAt(10, 14), 0xFE);  // ø it lacks: the square carrying ø
}

}  // namespace
}  // namespace records
