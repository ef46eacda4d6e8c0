// The field pick list: its place on the screen, scrolling with
// wrap-around, the three modes and the discarded selection.
#include "selection/pick_list.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "selection/test_support.h"

namespace selection {
namespace {

using testing::AttrOf;
using testing::DatabaseTest;
using testing::Keys;
using testing::TextOf;
namespace keys = platform::keys;

// The memo goes in second place, so from F2 on the field number is one more than the name says: F5
// is field 6. The insertion needs a count of at least 1.
std::vector<engine::NewField> ManyFields(int count, bool with_memo) {
  std::vector<engine::NewField> fields;
  for (int i = 1; i <= count; ++i) fields.push_back({"F" + std::to_string(i), 'C', 2, 0});
  if (with_memo) fields.insert(fields.begin() + 1, {"NOTES", 'M', 10, 0});
  return fields;
}

// No database is opened in common, because the tests need different numbers of fields.
class PickListTest : public DatabaseTest {};

TEST_F(PickListTest, ListsTheFieldsOfTheColumnOrderWithoutMemos) {
  OpenDatabase(ManyFields(5, true), {});
  // F1, NOTES, F2 .. F5; the column order swaps the first and the last.
  records::field_table.entries[1].display_position = 6;
  // Both positions have to change, or one field would be listed twice and another not at all.
  records::field_table.entries[6].display_position = 1;
  Probe();
  Keys(keys::kEsc);
  std::string picked;
  EXPECT_EQ(PickField(kPickPlain, picked), kPickCancelled);
  const platform::Screen& list = probe.seen[0];
  // Five entries: height 5, top row 12 - 2.5 = 9.5, to the even 10.
  EXPECT_EQ(TextOf(list, 10, 34, 12), " F5         ");
  EXPECT_EQ(TextOf(list, 11, 34, 12), " F2         ");
  EXPECT_EQ(TextOf(list, 12, 34, 12), " F3         ");
  EXPECT_EQ(TextOf(list, 14, 34, 12), " F1         ");
  EXPECT_EQ(AttrOf(list, 10, 34), 0x4F);
  EXPECT_EQ(AttrOf(list, 11, 34), 0xF4);
  EXPECT_EQ(TextOf(list, 9, 33, 1), "\xda");  // the frame's corner
  // The shadow's three ends: column 47 is two right of the entries, row 16 two below the last one
  // in row 14, and column 36 two in from the left edge.
  EXPECT_EQ(AttrOf(list, 10, 47), 8);
  EXPECT_EQ(AttrOf(list, 16, 47), 8);
  EXPECT_EQ(AttrOf(list, 16, 36), 8);
  EXPECT_EQ(TextOf(list, 25, 1, 6), "Press ");
  // Esc puts the screen back.
  EXPECT_EQ(platform::TextAt(11, 34, 12), std::string(12, ' '));
}

// From 11 fields on the height stays 11, so 30 fields start in the same row as 11. The cases with
// 1, 3 and 11 fields are the ones that fall on a half.
TEST_F(PickListTest, TopRowForEachHeight) {
  struct Case {
    int fields;
    int top;
  };
  // h/2 rounded to the nearest, halves to even: 12 - 0.5 = 11.5 -> 12.
  const Case cases[] = {{1, 12}, {2, 11}, {3, 10}, {4, 10}, {10, 7}, {11, 6}, {30, 6}};
  for (const Case& c : cases) {
    // The files are closed and the old one removed so that the next case can make TEST.DBF again
    // with its own fields.
    CloseFiles();
    files.Remove("TEST.DBF");
    OpenDatabase(ManyFields(c.fields, false), {});
    Probe();
    Keys(keys::kEsc);
    std::string picked;
    PickField(kPickPlain, picked);
    EXPECT_EQ(TextOf(probe.seen.back(), c.top, 34, 3), " F1") << c.fields;
    EXPECT_EQ(AttrOf(probe.seen.back(), c.top, 34), 0x4F) << c.fields;
    probe.seen.clear();
  }
}

// The last page starts at index 14 - 11 = 3, so F4 stands in row 6 and F14, highlighted, in row
// 16. Screen 1 is the one after Up.
TEST_F(PickListTest, UpFromTheFirstEntryShowsTheLastPage) {
  OpenDatabase(ManyFields(14, false), {});
  Probe();
  Keys(std::string(keys::kUp) + std::string(keys::kEsc));
  std::string picked;
  PickField(kPickPlain, picked);
  const platform::Screen& last = probe.seen[1];
  EXPECT_EQ(TextOf(last, 6, 34, 4), " F4 ");
  EXPECT_EQ(TextOf(last, 16, 34, 4), " F14");
  EXPECT_EQ(AttrOf(last, 16, 34), 0x4F);
}

TEST_F(PickListTest, DownScrollsAtTheBottomAndWrapsAfterTheLast) {
  OpenDatabase(ManyFields(12, false), {});
  std::string keys12;
  // Eleven Downs go from index 0 to 11, the last of 12 entries. Only the final step scrolls, which
  // brings F2 to the top row.
  for (int i = 0; i < 11; ++i) keys12 += keys::kDown;
  Keys(keys12 + "\r");
  std::string picked;
  EXPECT_EQ(PickField(kPickPlain, picked), 12);
  EXPECT_EQ(picked, " F12        ");
  // The list can still be read after the return because plain mode leaves the screen to the
  // caller.
  EXPECT_EQ(platform::TextAt(6, 34, 4), " F2 ");

  // The twelfth Down wraps to the first entry. The second call starts again from the top and does
  // not remember the earlier highlight.
  Keys(keys12 + std::string(keys::kDown) + "\r");
  EXPECT_EQ(PickField(kPickPlain, picked), 1);
}

// The result is the mode and not the index 2, so the caller learns the field only from the text.
// Three entries would start in row 10 (10.5 to the even row), and that row is blank again.
TEST_F(PickListTest, EditorModeReturnsItsRequestAndRestoresTheScreen) {
  OpenDatabase(ManyFields(3, false), {});
  Keys(std::string(keys::kDown) + "\r");
  std::string picked;
  EXPECT_EQ(PickField(kPickEditor, picked), kPickEditor);
  EXPECT_EQ(picked, " F2         ");
  EXPECT_EQ(platform::TextAt(10, 34, 12), std::string(12, ' '));
}

TEST_F(PickListTest, OpeningTheListDiscardsTheSelectionAndNotesTheBrowseRow) {
  const std::vector<std::string> rows = {"AA", "BB", "CC"};
  OpenDatabase({{"F1", 'C', 2, 0}}, rows, "F1");
  OpenWindow();
  // Browse rows count from 1 in index order, so row 2 is BB, record 2. The code below need only be
  // non-empty, since the list empties it without evaluating it.
  records::browse.cursor = 2;
  state.expression = "MID$(F1,1,1).EQ.\"A\"";
  state.code = "compiled";
  Keys(keys::kEsc);
  std::string picked;
  PickField(kPickPlain, picked);
  EXPECT_TRUE(state.code.empty());
  EXPECT_EQ(state.expression, "MID$(F1,1,1).EQ.\"A\"");
  EXPECT_EQ(state.start_key, "BB");
  EXPECT_EQ(state.start_recno, 2);
}

TEST_F(PickListTest, ReIndexKeepsThePickedEntryText) {
  OpenDatabase(ManyFields(3, false), {"a1b1c1"});
  Keys(std::string(keys::kDown) + std::string(keys::kDown) + "\r");
  EXPECT_TRUE(PickFieldFor(shell::Command::kReIndex));
  EXPECT_EQ(state.reindex_key, " F3         ");
  // A cancelled pick must leave the key of the earlier one standing; PickField sets the text only
  // when a field is picked.
  Keys(keys::kEsc);
  EXPECT_FALSE(PickFieldFor(shell::Command::kReIndex));
  EXPECT_EQ(state.reindex_key, " F3         ");
}

}  // namespace
}  // namespace selection
