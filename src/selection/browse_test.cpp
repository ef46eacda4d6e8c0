// The browse window over databases in memory: rows, headings, highlight,
// moving through a selection and column shifts.
#include "selection/browse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "commands/add_modify.h"
#include "selection/test_support.h"
#include "shell/prompt.h"

namespace records {
namespace {

using selection::testing::DatabaseTest;

// Runs the browse window over databases in memory and checks the row store, the text and colours
// on the headless screen, and the bell count. A test opens a database with an index expression,
// may compile a selection, fills and draws with OpenWindow, then sends keys through Press. Records
// are numbered in the order they are written while rows follow key order, so expected rows are
// given as record numbers.
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kDown = 80;
constexpr int kPgDn = 81;

// Column widths are 9, 6 and 13: STATE is two characters wide, but its five-letter name sets the
// column. They add up to the 28 characters compared below.
const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"NOTE", 'C', 12, 0}};

// Gives the 22 bytes of a record without the deletion flag. The state is not padded, so it has to
// be exactly two characters.
std::string Rec(const std::string& name, const std::string& state, const std::string& note) {
  std::string n = name;
  n.resize(8, ' ');
  std::string t = note;
  t.resize(12, ' ');
  return n + state + t;
}

// Record i (from 1) is named Nxxxx; every 50th lives in MA.
std::vector<std::string> Thousand() {
  std::vector<std::string> rows;
  for (int i = 1; i <= 1000; ++i) {
    char name[8];
    // Zero padding makes text order equal number order, so record i is also the i-th index entry.
    // The MA records are 50, 100 and so on to 1000, twenty in all.
    std::snprintf(name, sizeof name, "N%04d", i);
    rows.push_back(Rec(name, i % 50 == 0 ? "MA" : "NY", ""));
  }
  return rows;
}

class BrowseTest : public DatabaseTest {
 protected:
  // The old row must lose its highlight before the key moves the cursor; highlighting afterwards
  // also loads the new current record.
  void Press(int code) {
    UnhighlightRow();
    BrowseKey(code);
    HighlightRow();
  }

  // Closes the index, makes the root's first child lead back to the root
  // and opens it again: every way down the tree now runs round in a circle
  // until the engine gives up with 101. `damaged` receives the file's bytes.
  void TurnTheIndexIntoACircle(engine::MemoryFiles::Bytes& damaged) {
    shell::ProgramState& s = shell::state;
    // Closed before its bytes are edited and opened again below, so the engine works from the
    // changed file.
    engine::CloseIndex(s.index_handle, s.status);
    ASSERT_EQ(s.status, 0);
    engine::MemoryFiles::Bytes bytes = files.Get("TEST.NDX");
    // The file's first four bytes are the root's page number, low byte first. The top byte is
    // widened before its shift so it cannot run into the sign bit of an int.
    const std::size_t root = (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::size_t>(bytes[3]) << 24);
    // The last byte written below is at root * 512 + 7. A failed assertion leaves this helper
    // only; the calling test goes on.
    ASSERT_GT(bytes.size(), root * 512 + 8);
    // Pages are 512 bytes and the first child's page number sits at offset 4. With root page 5,
    // bytes 2564 to 2567 would be overwritten with 5.
    for (std::size_t i = 0; i < 4; ++i) bytes[root * 512 + 4 + i] = bytes[i];
    files.Put("TEST.NDX", bytes);
    damaged = bytes;
    std::int16_t index_type = 0, unique = 0, key_length = 0, key_type = 0;
    std::string expression;
    engine::OpenIndex(s.index_handle, s.status, "TEST.NDX", index_type, unique, expression, key_length, key_type, 0);
    ASSERT_EQ(s.status, 0);
  }

  // Needs the open data file to compile against, and has to run before OpenWindow so that the fill
  // applies the selection.
  void SelectMA() {
    std::string type;
    engine::CompileExpression(shell::state.data_handle, shell::state.status, "MID$(STATE,1,2).EQ.\"MA\"",
                              selection::state.code, type);
    ASSERT_EQ(type, "L");
  }
};

TEST_F(BrowseTest, FiveRecordsFillFiveRowsAndDownOnTheLastBeeps) {
  OpenDatabase(kFields, {Rec("E", "MA", "five"), Rec("B", "NY", "two"), Rec("D", "CA", "four"),
                         Rec("A", "MA", "one"), Rec("C", "TX", "three")},
               "NAME");
  OpenWindow();
  HighlightRow();
  EXPECT_EQ(RowRecords(), (std::vector<double>{4, 2, 5, 3, 1}));
  // Headings: names cut or padded to the column widths 9, 6 and 13.
  EXPECT_EQ(platform::TextAt(3, 1, 28), "NAME     STATE NOTE         ");
  EXPECT_EQ(platform::AttrAt(3, 1), 0x1F);
  EXPECT_EQ(platform::TextAt(5, 1, 28), "A        MA    one          ");
  EXPECT_EQ(platform::AttrAt(5, 1), 0xF0);
  EXPECT_EQ(platform::AttrAt(6, 1), 0x17);
  EXPECT_EQ(record.buffer, " " + Rec("A", "MA", "one"));
  // Four steps go from row 1 to row 5 in silence; the fifth finds row 6 empty and beeps.
  for (int i = 0; i < 4; ++i) Press(kDown);
  EXPECT_EQ(browse.cursor, 5);
  EXPECT_EQ(platform::headless.bells, 0);
  Press(kDown);
  EXPECT_EQ(browse.cursor, 5);
  EXPECT_EQ(platform::headless.bells, 1);
  // Browse row 5 is screen row 9, since row 1 is on screen row 5.
  EXPECT_EQ(platform::AttrAt(9, 1), 0xF0);
  EXPECT_EQ(platform::TextAt(9, 1, 1), "E");
}

TEST_F(BrowseTest, SelectionOfTwentyInAThousandPagesOnToTheTwentieth) {
  OpenDatabase(kFields, Thousand(), "NAME");
  SelectMA();
  OpenWindow();
  ASSERT_EQ(RowRecords().size(), 19u);
  // The window holds matches 1 to 19, and 19 * 50 is 950; one match, record 1000, is left below
  // it.
  EXPECT_EQ(browse.rows[19].recno, 950);
  // A row in the middle shows that paging leaves the cursor's row number alone.
  browse.cursor = 7;
  Press(kPgDn);
  // One more match was found: the window moved by one row.
  EXPECT_EQ(browse.rows[1].recno, 100);
  EXPECT_EQ(browse.rows[19].recno, 1000);
  EXPECT_EQ(browse.cursor, 7);
  EXPECT_EQ(platform::TextAt(23, 1, 5), "N1000");
  EXPECT_EQ(platform::TextAt(5, 1, 5), "N0100");
  EXPECT_EQ(platform::headless.bells, 0);
  // Nothing follows: the window stays.
  Press(kPgDn);
  EXPECT_EQ(browse.rows[19].recno, 1000);
  // Back by 19: only one match lies before the first row.
  Press(kPgUp);
  EXPECT_EQ(browse.rows[1].recno, 50);
  EXPECT_EQ(browse.rows[19].recno, 950);
  EXPECT_EQ(platform::TextAt(5, 1, 5), "N0050");
  EXPECT_EQ(platform::TextAt(6, 1, 5), "N0100");
}

TEST_F(BrowseTest, DownOnRowNineteenAndUpOnRowOneScrollByOne) {
  OpenDatabase(kFields, Thousand(), "NAME");
  OpenWindow();
  browse.cursor = 19;
  Press(kDown);
  EXPECT_EQ(browse.cursor, 19);
  EXPECT_EQ(browse.rows[1].recno, 2);
  EXPECT_EQ(browse.rows[19].recno, 20);
  // Position 0 is the deletion flag, so the name starts at 1.
  EXPECT_EQ(record.buffer.substr(1, 5), "N0020");
  EXPECT_EQ(platform::AttrAt(23, 1), 0xF0);
  browse.cursor = 1;
  Press(kUp);
  EXPECT_EQ(browse.rows[1].recno, 1);
  EXPECT_EQ(browse.rows[19].recno, 19);
  Press(kUp);  // the top of the index: nothing more before
  EXPECT_EQ(browse.rows[1].recno, 1);
}

TEST_F(BrowseTest, AnIndexRunningRoundInACircleLeavesTheWindowEmptyAndAsksForReIndex) {
  OpenDatabase(kFields, Thousand(), "NAME");
  engine::MemoryFiles::Bytes damaged;
  TurnTheIndexIntoACircle(damaged);
  OpenWindow();
  HighlightRow();
  EXPECT_TRUE(RowRecords().empty());
  EXPECT_EQ(shell::state.status, 101);
  EXPECT_EQ(platform::TextAt(25, 1, 12), "ERROR:  101 ");
  EXPECT_EQ(platform::TextAt(25, 30, 36), "Please Use the Re-Index File Feature");
  EXPECT_EQ(platform::AttrAt(25, 30), 0x1F);
  EXPECT_EQ(platform::AttrAt(25, 65), 0x1F);
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(platform::headless.bells, 1);
  // With no key waiting, the notice holds for at least five seconds on the headless clock.
  EXPECT_GE(platform::headless.elapsed_ms, 5000);
  EXPECT_EQ(platform::AttrAt(5, 1), 0x17);  // no row to highlight
  CloseFiles();
  EXPECT_EQ(files.Get("TEST.NDX"), damaged);  // the damaged file is never written over
}

TEST_F(BrowseTest, AKeyEndsTheReIndexNoticeEarlyAndStaysToBeRead) {
  OpenDatabase(kFields, Thousand(), "NAME");
  engine::MemoryFiles::Bytes damaged;
  TurnTheIndexIntoACircle(damaged);
  // Queued ahead of OpenWindow because the notice appears, and waits, inside that call.
  selection::testing::Keys("x");
  OpenWindow();
  EXPECT_EQ(platform::TextAt(25, 30, 36), "Please Use the Re-Index File Feature");
  EXPECT_LT(platform::headless.elapsed_ms, 5000);
  // The key cuts the wait short but is left in the queue.
  EXPECT_EQ(platform::headless.keys.size(), 1u);
}

TEST_F(BrowseTest, AnIndexDamagedWhileBrowsingShowsTheErrorLineAndKeepsTheRows) {
  OpenDatabase(kFields, Thousand(), "NAME");
  OpenWindow();
  // The rows are filled while the index is still intact; the damage comes after.
  ASSERT_EQ(browse.rows[19].recno, 19);
  engine::MemoryFiles::Bytes damaged;
  TurnTheIndexIntoACircle(damaged);
  browse.cursor = 19;
  // From row 19 both keys scroll forward, and positioning the index fails before any row is moved.
  for (int code : {kPgDn, kDown}) {
    Press(code);
    EXPECT_EQ(platform::TextAt(25, 1, 12), "ERROR:  101 ") << code;
    EXPECT_EQ(browse.rows[1].recno, 1) << code;
    EXPECT_EQ(browse.rows[19].recno, 19) << code;
    EXPECT_EQ(platform::TextAt(23, 1, 5), "N0019") << code;
    // Cleared so that the second key starts without a waiting message, as the first did.
    shell::state.message_pending = false;
  }
}

TEST_F(BrowseTest, AMarkedRecordShowsDeletedWhileItIsHighlighted) {
  OpenDatabase(kFields, {Rec("A", "MA", ""), Rec("B", "MA", "")}, "NAME");
  OpenWindow();
  HighlightRow();
  ASSERT_TRUE(ToggleDeletion());
  EXPECT_EQ(platform::TextAt(25, 36, 7), "DELETED");
  EXPECT_EQ(platform::AttrAt(25, 36), 0x9F);  // blinking bright white on blue
  Press(kDown);
  EXPECT_EQ(platform::TextAt(25, 36, 8), "        ");
  Press(kUp);
  // HighlightRow reads the flag from the stored row, so this also shows that ToggleDeletion
  // changed the row and not just record.buffer.
  EXPECT_EQ(platform::TextAt(25, 36, 7), "DELETED");
}

TEST_F(BrowseTest, AMessageWaitingOnRowTwentyFiveIsNotCutByTheMark) {
  OpenDatabase(kFields, {Rec("A", "MA", ""), Rec("B", "MA", "")}, "NAME");
  OpenWindow();
  HighlightRow();
  ASSERT_TRUE(ToggleDeletion());
  shell::ShowError(124);
  // The whole line is kept for comparison because the mark and its clearing touch columns 36 to 43
  // in its middle.
  const std::string message = platform::TextAt(25, 1, 80);
  UnhighlightRow();
  HighlightRow();
  EXPECT_EQ(platform::TextAt(25, 1, 80), message);
  shell::state.message_pending = false;
  UnhighlightRow();
  HighlightRow();
  EXPECT_EQ(platform::TextAt(25, 36, 7), "DELETED");
}

TEST_F(BrowseTest, ColumnsPastTheScreenAreCutAndShiftRight) {
  const std::vector<engine::NewField> wide = {{"A", 'C', 30, 0}, {"B", 'C', 30, 0}, {"C", 'C', 30, 0},
                                              {"D", 'C', 5, 0}};
  OpenDatabase(wide, {std::string(30, 'a') + std::string(30, 'b') + std::string(30, 'c') + "ddddd"}, "A");
  OpenWindow();
  // Widths are 31, 31, 31 and 6. The total before C is 62, below the limit of 70, so C is taken;
  // it is then 93 and D is left out.
  EXPECT_EQ(browse.shown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(browse.starts, (std::vector<int>{1, 32, 63}));
  // C begins at column 63, which leaves 18 of its 30 characters on the screen.
  EXPECT_EQ(platform::TextAt(5, 63, 18), std::string(18, 'c'));
  EXPECT_EQ(platform::TextAt(3, 63, 2), "C ");
  browse.current_column = 2;
  Press(kRight);
  EXPECT_EQ(browse.first_column, 2);
  // Starting from B the total before D is 62, so D now fits in as the third column.
  EXPECT_EQ(browse.shown, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(browse.current_column, 1);
  EXPECT_EQ(platform::TextAt(5, 1, 3), "bbb");
  EXPECT_EQ(platform::TextAt(5, 63, 5), "ddddd");
  Press(kRight);
  Press(kRight);
  EXPECT_EQ(browse.first_column, 4);
  Press(kRight);  // already on the last field
  EXPECT_EQ(browse.first_column, 4);
  Press(kLeft);
  EXPECT_EQ(browse.first_column, 3);
  // The offset had dropped to 0 on D; shifting left puts C first, and offset 1 still means D.
  EXPECT_EQ(browse.current_column, 1);
}

TEST_F(BrowseTest, MemoColumnsStayBlankAndKeepTheColumnsInLine) {
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 4, 0}, {"NOTES", 'M', 10, 0}, {"CITY", 'C', 6, 0}};
  // The memo field's ten bytes hold a block number, here 1, which must not appear in the row. CITY
  // still begins at column 17, after widths 5 and 11.
  OpenDatabase(fields, {"ANNA         1SALEM "}, "NAME");
  OpenWindow();
  EXPECT_EQ(platform::TextAt(3, 1, 22), "NAME NOTES      CITY  ");
  EXPECT_EQ(platform::TextAt(5, 1, 22), "ANNA            SALEM ");
}

TEST_F(BrowseTest, AnEmptyDataFileHasNoHighlightAndTheKeysBeepOrDoNothing) {
  OpenDatabase(kFields, {}, "NAME");
  OpenWindow();
  HighlightRow();
  EXPECT_EQ(platform::AttrAt(5, 1), 0x17);
  for (int code : {kDown, kPgDn, kUp, kPgUp}) Press(code);
  EXPECT_EQ(browse.cursor, 1);
  // One beep for each key: Down finds row 2 empty, PgDn row 19, and Up and PgUp row 1.
  EXPECT_EQ(platform::headless.bells, 4);
  EXPECT_FALSE(ToggleDeletion());
}

TEST_F(BrowseTest, HighlightTakesTheRecordFromTheRowDroppingUnsavedChanges) {
  OpenDatabase(kFields, {Rec("A", "MA", "")}, "NAME");
  OpenWindow();
  HighlightRow();
  // Changes the buffer alone; the stored row keeps its A, and highlighting copies that back.
  record.buffer[1] = 'Z';
  UnhighlightRow();
  HighlightRow();
  EXPECT_EQ(record.buffer[1], 'A');
}

}  // namespace
}  // namespace records
