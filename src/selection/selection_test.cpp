// The selection test, the selection walk, the index positioning of the
// browse window and its fill.
#include "selection/selection.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "selection/test_support.h"
#include "shell/prompt.h"

namespace selection {
namespace {

using testing::DatabaseTest;
namespace keys = platform::keys;

// The three widths add up to a 16-character record text, the layout that Rec builds by hand; a
// change here has to be made there too.
const std::vector<engine::NewField> kFields = {
    {"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"AMOUNT", 'N', 6, 2}};

// Pads the name on the right to 8 and the amount on the left to 6, so ("SMITH", "MA", "10.00")
// gives "SMITH   MA 10.00". The state is taken as it is and must be 2 characters. A longer name is
// cut, but an amount over 6 characters would wrap the unsigned subtraction, so keep amounts within
// the field.
std::string Rec(const std::string& name, const std::string& st, const std::string& amount) {
  std::string n = name;
  n.resize(8, ' ');
  std::string a = std::string(6 - amount.size(), ' ') + amount;
  return n + st + a;
}

// Names out of order, so that index order and record order differ.
const std::vector<std::string> kPeople = {
    Rec("SMITH", "MA", "10.00"), Rec("ADAMS", "NY", "20.00"), Rec("JONES", "MA", "30.00"),
    Rec("BAKER", "CA", "40.00"), Rec("SMALL", "MA", "50.00"),
};

class SelectionTest : public DatabaseTest {
 protected:
  // Runs the whole walk under the selection in force and returns the record numbers in visiting
  // order. The work returns true each time, so only the end of the records or a waiting Esc can
  // stop it.
  std::vector<double> Walked() {
    std::vector<double> visited;
    EXPECT_TRUE(RunWalk([&](const Walk& walk) {
      visited.push_back(walk.recno);
      return true;
    }));
    return visited;
  }
};

TEST_F(SelectionTest, EmptySelectionPassesEveryRecordAndEvaluationErrorsFail) {
  OpenDatabase(kFields, kPeople, "NAME");
  EXPECT_TRUE(PassesSelection(Record(1), 1));
  Select("MID$(STATE,1,2).EQ.\"MA\"");
  EXPECT_TRUE(PassesSelection(Record(1), 1));
  EXPECT_FALSE(PassesSelection(Record(2), 2));
  // A division by zero fails the evaluation: the record is not selected.
  Select("AMOUNT/0>1");
  EXPECT_FALSE(PassesSelection(Record(1), 1));
}

// By name the records run ADAMS 2, BAKER 4, JONES 3, SMALL 5, SMITH 1; the selection drops 2 and 4
// and leaves the order of the rest unchanged.
TEST_F(SelectionTest, WalkVisitsSelectedRecordsInIndexOrder) {
  OpenDatabase(kFields, kPeople, "NAME");
  EXPECT_EQ(Walked(), (std::vector<double>{2, 4, 3, 5, 1}));
  Select("MID$(STATE,1,2).EQ.\"MA\"");
  EXPECT_EQ(Walked(), (std::vector<double>{3, 5, 1}));
}

// With no key given there is no index, so the walk counts up from record 1 and ends when the read
// after record 5 fails.
TEST_F(SelectionTest, WalkWithoutIndexFollowsRecordNumbers) {
  OpenDatabase(kFields, kPeople);
  Select("MID$(STATE,1,2).NE.\"MA\"");
  EXPECT_EQ(Walked(), (std::vector<double>{2, 4}));
}

// One key is taken after each selected record: "x" goes after record 2 without effect, Esc after
// record 4 ends the walk. Record 4 is still listed because its work runs before the keyboard is
// looked at.
TEST_F(SelectionTest, EscapeAfterARecordEndsTheWalkAndOtherKeysAreTaken) {
  OpenDatabase(kFields, kPeople, "NAME");
  platform::ScriptKey("x");
  platform::ScriptKey(keys::kEsc);
  EXPECT_EQ(Walked(), (std::vector<double>{2, 4}));
  EXPECT_TRUE(platform::headless.keys.empty());
}

TEST_F(SelectionTest, WalkEndsAtTheEndOfTheIndexWithItsStatus) {
  OpenDatabase(kFields, kPeople, "NAME");
  Walk walk;
  ASSERT_TRUE(StartWalk(walk));
  int read = 0;
  // Steps the walk by hand, since RunWalk does not hand its final status back. The fifth record is
  // read and counted before the advance past it fails with 123.
  while (ReadWalkRecord(walk)) {
    ++read;
    if (!AdvanceWalk(walk)) break;
  }
  EXPECT_EQ(read, 5);
  EXPECT_EQ(walk.status, 123);
}

TEST_F(SelectionTest, WalkStartOnAnEmptyIndexShowsTheErrorLine) {
  OpenDatabase(kFields, {}, "NAME");
  Walk walk;
  EXPECT_FALSE(StartWalk(walk));
  EXPECT_EQ(platform::TextAt(25, 1, 11), "ERROR:  123");
  EXPECT_TRUE(shell::state.message_pending);
}

// In index order the entries are AA 2, CC 1, CC 3, CC 5, EE 4, so three equal keys lie between two
// single ones. Each case gives the wanted key and record number, then the entry that should be
// found.
TEST_F(SelectionTest, PositionIndexFindsTheStartPoint) {
  const std::vector<std::string> dups = {Rec("CC", "MA", "1"), Rec("AA", "MA", "2"), Rec("CC", "NY", "3"),
                                         Rec("EE", "MA", "4"), Rec("CC", "CA", "5")};
  OpenDatabase(kFields, dups, "NAME");
  struct Case {
    std::string key;
    double recno;
    std::string found_key;
    double found_recno;
  };
  const Case cases[] = {
      {"", 0, "AA      ", 2},          // top of the index
      {"CC      ", 3, "CC      ", 3},  // among equal keys, the record wanted
      {"CC      ", 5, "CC      ", 5},
      {"CC      ", 0, "CC      ", 1},  // no record number: the first with the key
      {"BB      ", 4, "CC      ", 1},  // key missing: the one following it
      {"CC      ", 4, "AA      ", 2},  // record not among the equal keys: the first entry
      {"ZZ      ", 1, "AA      ", 2},  // beyond the last key: the first entry
  };
  for (const Case& c : cases) {
    // PositionIndex overwrites both arguments with the entry it found, so it gets copies and the
    // case stays intact for the failure text.
    std::string key = c.key;
    double recno = c.recno;
    EXPECT_EQ(PositionIndex(key, recno), 0) << c.key << " " << c.recno;
    EXPECT_EQ(key, c.found_key) << c.key << " " << c.recno;
    EXPECT_EQ(recno, c.found_recno) << c.key << " " << c.recno;
  }
}

TEST_F(SelectionTest, FillShowsTheSelectedRecordsFromTheStartPoint) {
  OpenDatabase(kFields, kPeople, "NAME");
  FillBrowse();
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 4, 3, 5, 1}));
  EXPECT_EQ(records::browse.rows[1].key, "ADAMS   ");
  // Row text starts with the deletion flag, a blank here, which OpenDatabase puts before each
  // record text.
  EXPECT_EQ(records::browse.rows[1].text, " " + kPeople[1]);
  EXPECT_EQ(platform::TextAt(25, 1, 29), "INITIALIZING! please wait....");
  EXPECT_EQ(platform::AttrAt(25, 1), 0x1F);
  // Column 15 is the "p" of "please": the message changes attribute after its first word.
  EXPECT_EQ(platform::AttrAt(25, 15), 0x17);

  Select("MID$(STATE,1,2).EQ.\"MA\"");
  state.start_key = "JONES   ";
  state.start_recno = 3;
  // The first fill left these at their start values, so they are moved away to make the second
  // fill's resets visible.
  records::browse.first_column = 3;
  records::browse.current_column = 2;
  records::browse.cursor = 4;
  FillBrowse();
  EXPECT_EQ(RowRecords(), (std::vector<double>{3, 5, 1}));
  EXPECT_EQ(records::browse.cursor, 1);
  EXPECT_EQ(records::browse.first_column, 1);
  EXPECT_EQ(records::browse.current_column, 0);
}

TEST_F(SelectionTest, FillWithNoMatchLeavesEveryRowEmpty) {
  OpenDatabase(kFields, kPeople, "NAME");
  Select("MID$(STATE,1,2).EQ.\"TX\"");
  FillBrowse();
  EXPECT_TRUE(RowRecords().empty());
  // Running off the end of the index while looking for matches must not remain as an error status.
  EXPECT_EQ(shell::state.status, 0);
}

// The same empty index makes StartWalk show error 123; the browse fill has to stay quiet about it.
TEST_F(SelectionTest, FillOfAnEmptyDatabaseShowsNoError) {
  OpenDatabase(kFields, {}, "NAME");
  FillBrowse();
  EXPECT_TRUE(RowRecords().empty());
  EXPECT_FALSE(shell::state.message_pending);
}

TEST_F(SelectionTest, FillWithoutAnIndexLeavesTheWindowEmptyAndTheOpenErrorStanding) {
  OpenDatabase(kFields, kPeople);
  shell::ShowError(120);  // what the open procedure shows for a damaged index
  // Row 25 is saved before the fill, because the "INITIALIZING!" message would otherwise overwrite
  // the reason the index is not open.
  const std::string reason = platform::TextAt(25, 1, 80);
  // A leftover row from an earlier fill, which must be cleared even though there is no index to
  // read. The single bell expected below is the one ShowError rang.
  records::browse.rows[1].recno = 4;
  records::browse.filled = 1;
  FillBrowse();
  EXPECT_TRUE(RowRecords().empty());
  EXPECT_EQ(platform::TextAt(25, 1, 80), reason);
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(platform::headless.bells, 1);
  EXPECT_EQ(shell::state.status, 0);
}

// The five good entries come first and fill five rows; the sixth, ZZ, leads to record 40 of a
// 5-record file. The message is a timed notice and not a pending error line, hence the 5000 ms on
// the headless clock, and the cursor still returns to row 1.
TEST_F(SelectionTest, IndexEntryBeyondTheDataFileIsReportedAndRowsSoFarStay) {
  OpenDatabase(kFields, kPeople, "NAME");
  // An entry sorting after every name points at record 40.
  engine::AddKey(shell::state.index_handle, shell::state.status, "ZZ      ", 40);
  ASSERT_EQ(shell::state.status, 0);
  FillBrowse();
  EXPECT_EQ(RowRecords().size(), 5u);
  EXPECT_EQ(platform::TextAt(25, 1, 55), "Index File currupt Please Use the Re-Index File Feature");
  EXPECT_EQ(platform::headless.bells, 1);
  EXPECT_FALSE(shell::state.message_pending);
  EXPECT_GE(platform::headless.elapsed_ms, 5000);
  EXPECT_EQ(records::browse.cursor, 1);
}

// Unlike the entry beyond the data file, a failure on the first read leaves the fill before its
// closing resets, so the cursor keeps the 3 set here.
TEST_F(SelectionTest, FillEndsAtOnceWhenTheFirstReadFails) {
  OpenDatabase(kFields, kPeople, "NAME");
  files.FailNth(1, 30, engine::MemoryFiles::Call::kRead);
  records::browse.cursor = 3;
  FillBrowse();
  EXPECT_TRUE(RowRecords().empty());
  EXPECT_EQ(records::browse.cursor, 3);  // the finish was skipped
}

}  // namespace
}  // namespace selection
