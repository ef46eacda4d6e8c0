// The dialog box: frame, buttons and the field's keys.
#include "console/dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/mouse.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace {

namespace keys = platform::keys;
using platform::AttrAt;
using platform::CharAt;
using platform::TextAt;

// Drives the dialog with scripted keys on the headless platform and checks the returned text, the
// accepted flag and the characters and attributes on the screen. SetUp clears the platform,
// screen, console and mouse state, which the tests share; those that loop over cases call it again
// before each one. Ask runs the frame and the input loop in the order the dialog needs, so keys
// must be scripted before it is called.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    console::ResetMouse();
  }
  // The name dialog's geometry; returns the accepted flag.
  int Ask(std::string& field) {
    console::DialogRecord box;
    // Starts at a value the dialog does not use, so the check for 0 proves that DialogFrame sets
    // it.
    int accepted = 7;
    console::DialogFrame(box, "", "Enter File Name: ", "[ Name File ]", 37, 20, 8, 14, 0, accepted);
    EXPECT_EQ(accepted, 0);
    console::DialogInput(box, 13, 32, 7, field, accepted, console::kDialogInput);
    return accepted;
  }
};

TEST_F(DialogTest, TheFrameHasItsBoxShadowSeparatorAndButtons) {
  console::DialogRecord box;
  int accepted = 0;
  console::DialogFrame(box, "dflt", "Prompt:", "[ T ]", 37, 20, 8, 14, 0, accepted);
  // Rows 8 to 14 grow by one at each end, and the right edge is 20 + 37 = 57.
  EXPECT_EQ(box.top, 7);
  EXPECT_EQ(box.bottom, 15);
  EXPECT_EQ(box.right, 57);
  EXPECT_EQ(CharAt(7, 20), 201);
  EXPECT_EQ(AttrAt(7, 20), 120);
  EXPECT_EQ(AttrAt(8, 21), 112);
  EXPECT_EQ(TextAt(7, 22, 5), "[ T ]");
  EXPECT_EQ(TextAt(10, 22, 12), "Prompt: dflt");
  EXPECT_EQ(CharAt(13, 20), 199);
  EXPECT_EQ(CharAt(13, 21), 196);
  EXPECT_EQ(CharAt(13, 57), 182);
  EXPECT_EQ(TextAt(14, 25, 28), "< OK >            < CANCEL >");
  EXPECT_EQ(AttrAt(14, 25), 127);
  EXPECT_EQ(AttrAt(14, 30), 127);
  EXPECT_EQ(AttrAt(14, 43), 112);
  EXPECT_EQ(AttrAt(16, 22), 8);
  EXPECT_EQ(AttrAt(16, 59), 8);
  // The cell just left of the bottom shadow, and the one beside the top row further down, must
  // stay unpainted: the shadow is offset from the box.
  EXPECT_EQ(AttrAt(16, 21), platform::kDefaultAttribute);
  EXPECT_EQ(AttrAt(8, 58), 8);
  EXPECT_EQ(AttrAt(15, 59), 8);
  EXPECT_EQ(AttrAt(7, 58), platform::kDefaultAttribute);
  // The cursor two columns right of the focused "<".
  EXPECT_EQ(platform::screen.cursor.row, 14);
  EXPECT_EQ(platform::screen.cursor.column, 27);

  console::DialogButtons(box, console::kFocusCancel, 0);
  // Moving the focus must also take the highlight off OK.
  EXPECT_EQ(AttrAt(14, 25), 112);
  EXPECT_EQ(AttrAt(14, 43), 127);
  EXPECT_EQ(AttrAt(14, 52), 127);
  EXPECT_EQ(platform::screen.cursor.column, 45);
}

TEST_F(DialogTest, DrawFlagMinusOneOnlySetsTheGeometry) {
  console::DialogRecord box;
  int accepted = 5;
  console::DialogFrame(box, "", "", "[ T ]", 37, 20, 8, 14, -1, accepted);
  EXPECT_EQ(accepted, 0);
  // The top stays at the 8 passed in, where a drawn box would have 7, and the blank corner shows
  // that no border was drawn.
  EXPECT_EQ(box.top, 8);
  EXPECT_EQ(CharAt(8, 20), ' ');
}

TEST_F(DialogTest, TabCyclesAndEnterAcceptsUnlessOnCancel) {
  struct Case {
    std::string keys;
    int accepted;
  };
  // Focus starts on the field, so one Tab reaches OK, two CANCEL and three the field again.
  const Case cases[] = {
      {"ab\r", -1},       // on the field
      {"ab\t\r", -1},     // on OK
      {"ab\t\t\r", 0},    // on CANCEL
      {"ab\t\t\t\r", -1}, // back on the field
      {"ab\x1b", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    platform::ScriptKeys(c.keys);
    std::string field(8, ' ');
    EXPECT_EQ(Ask(field), c.accepted) << c.keys;
    // A cancelled dialog must hand back the eight blanks it was given, although "ab" had been
    // typed.
    EXPECT_EQ(field, c.accepted ? "ab      " : "        ") << c.keys;
  }
}

TEST_F(DialogTest, TheFieldsEditingKeys) {
  struct Case {
    std::string keys;
    std::string field;
  };
  const std::string left(keys::kLeft), home(keys::kHome), end(keys::kEnd), del(keys::kDel), ins(keys::kIns);
  // Each case starts in overwrite mode with the cursor on cell 1. In "abc", Left, Backspace, "x",
  // the cursor goes from 4 to 3, the "c" is blanked, the cursor moves to 2 and "x" replaces the
  // "b", giving "ax".
  const Case cases[] = {
      {"abc" + home + "x", "xbc     "},
      {"abc" + home + ins + "x", "xabc    "},
      {"abc" + home + del, "bc      "},
      {"abc\b", "abc     "},           // overwrite: the character at the cursor blanked, then left
      {"abc" + left + "\b", "ab      "},
      {"abc" + left + "\bx", "ax      "},
      {"abc" + ins + left + "\b", "ab      "},
      {"ab" + home + end + "z", "abz     "},
      {"123456789", "12345679"},       // the last position takes every further key
      {"a[b]c=d,e'f", "abcdef  "},      // keys that are not in file names do nothing
      {"a.b/c\\d;", "a.b/c\\d;"},
      {"-`1 2", "-`1 2   "},
  };
  for (const Case& c : cases) {
    SetUp();
    // The added Enter ends the loop with the focus on the field, so each case is accepted.
    platform::ScriptKeys(c.keys + "\r");
    std::string field(8, ' ');
    EXPECT_EQ(Ask(field), -1) << c.keys;
    EXPECT_EQ(field, c.field) << c.keys;
  }
}

TEST_F(DialogTest, TheFieldIsBoxedAndShownBlackOnWhite) {
  platform::ScriptKeys("ab\r");
  std::string field(8, ' ');
  Ask(field);
  // Row 13 and base + offset 32 + 7 = 39 put the frame's corners at (9, 39) and (11, 48), with the
  // eight cells between them on row 10 from column 40.
  EXPECT_EQ(CharAt(9, 39), 218);
  EXPECT_EQ(CharAt(11, 48), 217);
  EXPECT_EQ(AttrAt(9, 39), 112);
  EXPECT_EQ(TextAt(10, 40, 8), "ab      ");
  EXPECT_EQ(AttrAt(10, 40), 0x70);
}

TEST_F(DialogTest, WithoutAFieldAnyKeyCloses) {
  console::DialogRecord box;
  int accepted = 0;
  console::DialogFrame(box, "", "", "[ About ]", 38, 20, 8, 14, 0, accepted);
  platform::ScriptKeys("q");
  std::string none;
  // Row, base and offset can be 0 because a box that only waits does not read them.
  console::DialogInput(box, 0, 0, 0, none, accepted, console::kDialogNoInput);
  EXPECT_EQ(accepted, 0);
  // An empty queue shows that the closing key was taken, not just seen.
  EXPECT_TRUE(platform::headless.keys.empty());
}

}  // namespace
