// Move Field over databases in memory: the picked column moved left and
// right with the browse columns and rows following, the window shifting to
// keep it in view, beeps at the ends, Esc putting everything back, and the
// record form and a rebuilt field table keeping file order.
#include "commands/move_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/record_form.h"
#include "platform/keys.h"
#include "selection/browse.h"
#include "selection/test_support.h"

namespace records {
namespace {

namespace keys = platform::keys;
using selection::testing::AttrOf;
using selection::testing::DatabaseTest;
using selection::testing::TextOf;

const int kMovingHeading = console::Attribute(16, 7);

// Fields A..H of width 14 (columns of 15: five are shown from column 1, 16,
// 31, 46 and 61); record 1 holds a1..h1, record 2 a2..h2.
std::vector<engine::NewField> EightFields() {
  std::vector<engine::NewField> fields;
  for (char name = 'A'; name <= 'H'; ++name) fields.push_back({std::string(1, name), 'C', 14, 0});
  return fields;
}
std::string EightValues(char number) {
  std::string text;
  for (char name = 'a'; name <= 'h'; ++name) {
    std::string value{name, number};
    value.resize(14, ' ');
    text += value;
  }
  return text;
}

class MoveFieldTest : public DatabaseTest {
 protected:
  void OpenEight() {
    OpenDatabase(EightFields(), {EightValues('1'), EightValues('2')}, "A");
    OpenWindow();
    HighlightRow();
  }

  // The display order as field names, "ABCDEFGH" at the start.
  static std::string Order() {
    std::string order;
    for (int position = 1; position <= shell::state.field_count; ++position) {
      order += field_table.entries[static_cast<std::size_t>(
          field_table.entries[static_cast<std::size_t>(position)].display_position)].name[0];
    }
    return order;
  }

  // The heading line's names in order ("DECFG").
  static std::string Headings(const platform::Screen& s) {
    std::string names;
    for (int column = 1; column <= 80; ++column) {
      const char c = TextOf(s, 3, column, 1)[0];
      if (c != ' ') names += c;
    }
    return names;
  }

  // Picks the entry `down` places below the first in the pick list, then
  // the moving keys.
  static void Pick(int down) {
    for (int i = 0; i < down; ++i) platform::ScriptKey(keys::kDown);
    platform::ScriptKey(keys::kEnter);
  }
};

TEST_F(MoveFieldTest, MovesTheColumnRightAndTheRowsFollow) {
  OpenEight();
  Probe();
  Pick(2);  // C
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kEnter);
  MoveField();
  ASSERT_EQ(probe.seen.size(), 6u);

  // C's column is first, its heading blinking, the prompt of mode 7.
  const platform::Screen& picked = probe.seen[3];
  EXPECT_EQ(Headings(picked), "CDEFG");
  EXPECT_EQ(AttrOf(picked, 3, 1), kMovingHeading);
  EXPECT_EQ(AttrOf(picked, 3, 16), 0x1F);
  EXPECT_EQ(TextOf(picked, 25, 1, 7), "Press: ");

  // One move right: D C E F G, C's heading at column 16.
  const platform::Screen& moved = probe.seen[4];
  EXPECT_EQ(Headings(moved), "DCEFG");
  EXPECT_EQ(AttrOf(moved, 3, 16), kMovingHeading);
  EXPECT_EQ(AttrOf(moved, 3, 1), 0x1F);
  EXPECT_EQ(TextOf(moved, 5, 1, 32), "d1             c1             e1");

  // Enter keeps the order; the row is highlighted again under prompt 1.
  EXPECT_EQ(Order(), "ABDECFGH");
  EXPECT_EQ(browse.first_column, 3);
  EXPECT_EQ(browse.current_column, 2);
  EXPECT_EQ(Headings(platform::screen), "DECFG");
  EXPECT_EQ(AttrOf(platform::screen, 3, 31), 0x1F);
  EXPECT_EQ(TextOf(platform::screen, 6, 1, 47), "d2             e2             c2             f2");
  EXPECT_EQ(AttrOf(platform::screen, 5, 1), 0xF0);
  EXPECT_EQ(TextOf(platform::screen, 25, 1, 6), "Press ");
}

TEST_F(MoveFieldTest, FirstFieldLeftAndLastFieldRightBeep) {
  OpenEight();
  Pick(0);  // A
  platform::ScriptKey(keys::kLeft);
  platform::ScriptKey(keys::kEnter);
  int bells = platform::headless.bells;
  MoveField();
  EXPECT_EQ(platform::headless.bells, bells + 1);
  EXPECT_EQ(Order(), "ABCDEFGH");

  Pick(7);  // H
  platform::ScriptKey(keys::kRight);
  platform::ScriptKeys("x");  // any other key beeps too
  platform::ScriptKey(keys::kEnter);
  bells = platform::headless.bells;
  MoveField();
  EXPECT_EQ(platform::headless.bells, bells + 2);
  EXPECT_EQ(Order(), "ABCDEFGH");
  EXPECT_EQ(browse.first_column, 8);
}

TEST_F(MoveFieldTest, MovingPastTheLastVisibleColumnShiftsTheWindow) {
  OpenEight();
  Probe();
  Pick(0);  // A
  for (int i = 0; i < 6; ++i) platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kEnter);
  MoveField();
  ASSERT_EQ(probe.seen.size(), 8u);

  // Four moves reach the last shown column; each further one shifts the
  // window by one field with A staying in the last column.
  EXPECT_EQ(Headings(probe.seen[5]), "BCDEA");
  EXPECT_EQ(AttrOf(probe.seen[5], 3, 61), kMovingHeading);
  EXPECT_EQ(Headings(probe.seen[6]), "CDEFA");
  EXPECT_EQ(AttrOf(probe.seen[6], 3, 61), kMovingHeading);
  EXPECT_EQ(Headings(probe.seen[7]), "DEFGA");
  EXPECT_EQ(AttrOf(probe.seen[7], 3, 61), kMovingHeading);
  EXPECT_EQ(Order(), "BCDEFGAH");
  EXPECT_EQ(browse.first_column, 3);
  EXPECT_EQ(browse.current_column, 4);
}

TEST_F(MoveFieldTest, AWideFieldPassedKeepsTheMovingFieldInView) {
  // Column widths 15, 15, 15, 15, 61, 6: once A is behind the wide E the
  // window must move on until A is shown again, here beside E.
  std::vector<engine::NewField> fields = {
      {"A", 'C', 14, 0}, {"B", 'C', 14, 0}, {"C", 'C', 14, 0}, {"D", 'C', 14, 0}, {"E", 'C', 60, 0}, {"F", 'C', 5, 0}};
  OpenDatabase(fields, {std::string(14 * 4 + 60 + 5, 'x')}, "A");
  OpenWindow();
  Probe();
  Pick(0);
  for (int i = 0; i < 4; ++i) platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kEnter);
  MoveField();
  ASSERT_EQ(probe.seen.size(), 6u);
  const platform::Screen& last = probe.seen[5];
  EXPECT_EQ(Headings(last), "EA");
  EXPECT_EQ(AttrOf(last, 3, 62), kMovingHeading);
  EXPECT_EQ(browse.first_column, 4);
  EXPECT_EQ(browse.current_column, 1);
  EXPECT_EQ(Order(), "BCDEAF");
}

TEST_F(MoveFieldTest, EscPutsBackTheOrderAndTheWindowPosition) {
  OpenEight();
  ShiftRight();
  ASSERT_EQ(browse.first_column, 2);
  const platform::Screen before = platform::screen;
  Pick(2);  // C
  for (int i = 0; i < 5; ++i) platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kLeft);
  platform::ScriptKeys("\x1b");
  MoveField();
  EXPECT_EQ(Order(), "ABCDEFGH");
  EXPECT_EQ(browse.first_column, 2);
  EXPECT_EQ(browse.current_column, 0);
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(TextOf(platform::screen, row, 1, 80), TextOf(before, row, 1, 80));
}

TEST_F(MoveFieldTest, EscInThePickListChangesNothing) {
  OpenEight();
  platform::ScriptKeys("\x1b");
  MoveField();
  EXPECT_EQ(Order(), "ABCDEFGH");
  EXPECT_EQ(browse.first_column, 1);
}

TEST_F(MoveFieldTest, FormKeepsFileOrderAndAReopenRestoresIt) {
  OpenEight();
  Pick(0);
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kEnter);
  MoveField();
  ASSERT_EQ(Order(), "BACDEFGH");

  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(TextOf(platform::screen, 5, 1, 13), "A         :a1");
  EXPECT_EQ(TextOf(platform::screen, 6, 1, 13), "B         :b1");

  ASSERT_TRUE(BuildFieldTable());
  EXPECT_EQ(Order(), "ABCDEFGH");
}

}  // namespace
}  // namespace records
