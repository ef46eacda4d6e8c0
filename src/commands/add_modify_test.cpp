// Add New Record, Modify Record and the deletion toggle on databases with
// an index: the record form's keys, the saves, and after every command a
// data file and index that agree.
#include "commands/add_modify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/keys.h"
#include "selection/browse.h"
#include "selection/test_support.h"

namespace records {
namespace {

using selection::testing::DatabaseTest;
using selection::testing::Keys;
using selection::testing::TextOf;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {
    {"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"DUE", 'D', 8, 0}, {"AMOUNT", 'N', 6, 2}};

std::string Rec(const std::string& name, const std::string& state, const std::string& due,
                const std::string& amount) {
  std::string n = name;
  n.resize(8, ' ');
  std::string d = due;
  d.resize(8, ' ');
  return n + state + d + std::string(6 - amount.size(), ' ') + amount;
}

const std::vector<std::string> kPeople = {Rec("SMITH", "MA", "19950131", "10.00"),
                                          Rec("ADAMS", "NY", "", "20.00"), Rec("JONES", "MA", "", "30.00")};

std::string K(std::string_view key) { return std::string(key); }

// As GDAL writes real numbers, AREA becoming N 24.15.
const std::vector<engine::NewField> kWideFields = {
    {"NAME", 'C', 8, 0}, {"AREA", 'C', 24, 0}, {"POP", 'N', 6, 2}, {"DUE", 'D', 8, 0}, {"OK", 'L', 1, 0}};

class AddModifyTest : public DatabaseTest {
 protected:
  void Open(bool unique) {
    OpenDatabase(kFields, kPeople, "NAME", unique);
    OpenWindow();
    HighlightRow();
  }

  static bool IsBlankRecord() { return record.buffer.find_first_not_of(' ') == std::string::npos; }

  static std::vector<std::string> IndexKeys() {
    std::vector<std::string> keys;
    for (const selection::testing::IndexEntry& e : ReadIndex()) keys.push_back(e.key);
    return keys;
  }
};

TEST_F(AddModifyTest, AddAppendsTheTypedRecordAndItsKey) {
  Open(true);
  Keys("ANNA\rVT\r013195\r7.5" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 4);
  EXPECT_EQ(Record(4), " " + Rec("ANNA", "VT", "19950131", "7.50"));
  EXPECT_EQ(add_modify.last_added, Record(4));
  EXPECT_TRUE(field_table.entries[1].value.empty());
  EXPECT_EQ(IndexKeys(), (std::vector<std::string>{"ADAMS   ", "ANNA    ", "JONES   ", "SMITH   "}));
  ExpectIndexAgrees();
  // The window is not filled again: the new record is not shown yet.
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 3, 1}));
}

TEST_F(AddModifyTest, AddWithAKeyTheUniqueIndexHoldsComesBackWithTheTypedValues) {
  Open(true);
  Probe();
  Keys("JONES\rCA" + K(keys::kF1) + K(keys::kEsc));
  AddNewRecord();
  // The key read after F1: the error line over the form, values in place.
  const platform::Screen& again = probe.seen[probe.seen.size() - 1];
  EXPECT_EQ(TextOf(again, 25, 1, 37), "ERROR:  124 Duplicate key not allowed");
  EXPECT_EQ(TextOf(again, 5, 12, 8), "JONES   ");
  EXPECT_EQ(TextOf(again, 6, 12, 2), "CA");
  EXPECT_EQ(TextOf(again, 2, 3, 15), "F1) SAVE Record");
  EXPECT_EQ(shell::state.record_count, 3);
  std::string fourth;
  std::int16_t status = 0;
  engine::ReadRecord(shell::state.data_handle, status, 4, fourth);
  EXPECT_NE(status, 0) << "no record appended";
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, AddOnAnIndexWithDuplicatesKeepsBoth) {
  Open(false);
  Keys("JONES" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 4);
  EXPECT_EQ(IndexKeys(), (std::vector<std::string>{"ADAMS   ", "JONES   ", "JONES   ", "SMITH   "}));
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, AShortKeyIsPaddedToTheIndexsKeyLength) {
  // An index made elsewhere on TRIM(NAME): its keys are 8 long, the
  // expression's values shorter.
  Open(false);
  std::string type;
  engine::CompileExpression(shell::state.data_handle, shell::state.status, "TRIM(NAME)", shell::state.compiled_key,
                            type);
  ASSERT_EQ(type, "C");
  Keys("ANNA" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 4);
  EXPECT_EQ(IndexKeys(), (std::vector<std::string>{"ADAMS   ", "ANNA    ", "JONES   ", "SMITH   "}));
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, ModifyThatChangesTheKeyMovesTheIndexEntry) {
  Open(true);
  ASSERT_EQ(browse.rows[1].recno, 2);  // ADAMS is highlighted
  Keys(K(keys::kF3) + "ZED" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(2), " " + Rec("ZED", "NY", "", "20.00"));
  EXPECT_EQ(IndexKeys(), (std::vector<std::string>{"JONES   ", "SMITH   ", "ZED     "}));
  ExpectIndexAgrees();
  EXPECT_EQ(browse.rows[1].key, "ZED     ");
  EXPECT_EQ(browse.rows[1].text, Record(2));
  // The row keeps its place until the window is filled again.
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 3, 1}));
  records::OpenBrowse();
  EXPECT_EQ(RowRecords(), (std::vector<double>{3, 1, 2}));
}

TEST_F(AddModifyTest, ModifyKeepsDatesItDidNotTouchAndTheDeletionMark) {
  Open(true);
  browse.cursor = 3;  // SMITH, with a date
  HighlightRow();
  ASSERT_TRUE(ToggleDeletion());
  Keys(K(keys::kDown) + "RI" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), "*" + Rec("SMITH", "RI", "19950131", "10.00"));
  ExpectIndexAgrees();
}

// As GDAL writes real numbers: N 24.15 under a lower-case name, with digits
// no double holds.
TEST_F(AddModifyTest, ModifyWritesBackOnlyWhatTheUserChanged) {
  CreateWithWideNumber(kWideFields, 2, 15);
  engine::MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
  std::copy_n("area", 4, bytes.begin() + 64);
  files.Put("TEST.DBF", bytes);
  const std::string area = "    3.141592653589793116";
  const std::string rest = "  7.0 19951341?";  // a number as others write it, no real date, a "?" logical
  OpenDatabase({}, {"OSLO    " + area + rest}, "NAME", false);
  EXPECT_EQ(field_table.entries[2].name, "AREA      ");
  OpenWindow();
  HighlightRow();
  // Every field is visited and left alone but NAME.
  Keys(K(keys::kF3) + "BERGEN" + K(keys::kDown) + K(keys::kDown) + K(keys::kDown) + K(keys::kDown) +
       K(keys::kEnter) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), " BERGEN  " + area + rest);
  ExpectIndexAgrees();
  // The wide number the user types is written in full, not as stars.
  Keys(K(keys::kDown) + "42" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), " BERGEN        42.000000000000000" + rest);
  Keys(K(keys::kDown) + "-1234567.125" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), " BERGEN  -1234567.125000000000000" + rest);
}

TEST_F(AddModifyTest, AnEditStaysWhenItsFieldIsLeftAloneLaterAndTheNextFormStartsFromItsOwnBytes) {
  CreateWithWideNumber(kWideFields, 2, 15);
  const std::string oslo = "    3.141592653589793116  7.0 19951341?";
  const std::string tromso = "   12.345678901234567890 12.5 20900101 ";
  OpenDatabase({}, {"OSLO    " + oslo, "TROMSO  " + tromso}, "NAME", false);
  OpenWindow();
  HighlightRow();
  // POP typed over, then visited again and left as the edit made it.
  Keys(K(keys::kDown) + K(keys::kDown) + "8" + K(keys::kDown) + K(keys::kUp) + K(keys::kDown) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), " OSLO    " + oslo.substr(0, 24) + "  8.00" + oslo.substr(30));
  // The next record's form: every field visited, only NAME changed.
  browse.cursor = 2;
  HighlightRow();
  Keys(K(keys::kF3) + "HAMAR" + K(keys::kDown) + K(keys::kDown) + K(keys::kDown) + K(keys::kDown) +
       K(keys::kEnter) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(2), " HAMAR   " + tromso);
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, ModifyToAKeyAnotherRecordHasIsRefused) {
  Open(true);
  Keys("SMITH" + K(keys::kF1) + K(keys::kEsc));
  ModifyRecord();
  EXPECT_EQ(Record(2), " " + kPeople[1]);
  ExpectIndexAgrees();
  EXPECT_EQ(browse.rows[1].key, "ADAMS   ");
}

TEST_F(AddModifyTest, AKeyRefusedAsDuplicateCanBeCorrectedOnTheFormThatComesBack) {
  struct Case {
    bool add;
    std::string corrected;  // the record written after the correction
    double recno;
  };
  const Case cases[] = {{true, " " + Rec("BROWN", "CA", "", ""), 4}, {false, " " + Rec("BROWN", "CA", "", "20.00"), 2}};
  for (const Case& c : cases) {
    Open(true);
    Probe();
    // SMITH is taken: the form comes back holding SMITH and CA; the name is
    // corrected and saved.
    Keys("SMITH\rCA" + K(keys::kF1) + K(keys::kF3) + "BROWN" + K(keys::kF1));
    if (c.add) AddNewRecord(); else ModifyRecord();
    const platform::Screen& again = probe.seen[probe.seen.size() - 7];
    EXPECT_EQ(TextOf(again, 25, 1, 37), "ERROR:  124 Duplicate key not allowed") << c.add;
    EXPECT_EQ(TextOf(again, 5, 12, 8), "SMITH   ") << c.add;
    EXPECT_EQ(TextOf(again, 6, 12, 2), "CA") << c.add;
    EXPECT_EQ(Record(c.recno), c.corrected) << c.add;
    EXPECT_EQ(Record(1), " " + kPeople[0]) << c.add;
    ExpectIndexAgrees();
    EXPECT_TRUE(platform::headless.keys.empty()) << c.add;
    StartOver();
  }
}

TEST_F(AddModifyTest, FormKeysClearAndMove) {
  struct Case {
    std::string keys;
    std::string record;  // record 4 as written
    int bells;
  };
  const Case cases[] = {
      // F4 clears every value and goes back to the first field.
      {"ANNA\rVT\r013195" + K(keys::kF4) + "BOB" + K(keys::kF1), " " + Rec("BOB", "  ", "", ""), 0},
      // F3 clears the current field only.
      {"ANNA\rVT" + K(keys::kF3) + K(keys::kF1), " " + Rec("ANNA", "  ", "", ""), 0},
      // Ctrl+End: the last field; Ctrl+Home: the first.
      {K(keys::kCtrlEnd) + "5" + K(keys::kCtrlHome) + "Z" + K(keys::kF1), " " + Rec("Z", "  ", "", "5.00"), 0},
      // Four fields fit the form: PgDn and PgUp have nowhere to go; F5 and
      // F10 end the field editor and only beep.
      {K(keys::kPgDn) + K(keys::kPgUp) + K(keys::kF5) + K(keys::kF10) + "C" + K(keys::kF1), " " + Rec("C", "  ", "", ""),
       4},
  };
  for (const Case& c : cases) {
    Open(true);
    Keys(c.keys);
    AddNewRecord();
    EXPECT_EQ(Record(4), c.record) << c.record;
    EXPECT_EQ(platform::headless.bells, c.bells) << c.record;
    ExpectIndexAgrees();
    StartOver();
  }
}

TEST_F(AddModifyTest, ModifyClearedToBlanksWritesNothingAndClosesTheForm) {
  Open(true);
  Keys(K(keys::kF4) + K(keys::kF1) + "left");
  ModifyRecord();
  EXPECT_EQ(Record(2), " " + kPeople[1]);
  EXPECT_EQ(browse.rows[1].text, " " + kPeople[1]);
  EXPECT_EQ(platform::headless.bells, 1);
  EXPECT_EQ(platform::headless.keys.size(), 4u);  // the form closed: "left" was not read
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, CopyLastRecordInModifyKeepsTheRecordsOwnDeletionMark) {
  Open(true);
  browse.cursor = 3;  // SMITH
  HighlightRow();
  ASSERT_TRUE(ToggleDeletion());
  add_modify.last_added = " " + Rec("LAST", "ME", "19990101", "1.00");
  Keys(K(keys::kF2) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), "*" + Rec("LAST", "ME", "19990101", "1.00"));
  EXPECT_EQ(shell::state.record_count, 3);
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, DeletionToggledTwiceIsAsBeforeAndWrittenTwice) {
  Open(true);
  const int writes = files.Calls(engine::MemoryFiles::Call::kWrite);
  ASSERT_TRUE(ToggleDeletion());
  EXPECT_EQ(Record(2)[0], '*');
  EXPECT_EQ(browse.rows[1].text[0], '*');
  EXPECT_EQ(platform::TextAt(25, 36, 7), "DELETED");
  const int after_one = files.Calls(engine::MemoryFiles::Call::kWrite);
  EXPECT_GT(after_one, writes);
  ASSERT_TRUE(ToggleDeletion());
  EXPECT_EQ(Record(2)[0], ' ');
  EXPECT_GT(files.Calls(engine::MemoryFiles::Call::kWrite), after_one);
  EXPECT_EQ(platform::TextAt(25, 36, 7), "       ");
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, AFailedDeletionWriteLeavesTheRecordAsItWas) {
  Open(true);
  files.FailNth(1, 29, engine::MemoryFiles::Call::kWrite);
  EXPECT_FALSE(ToggleDeletion());
  EXPECT_EQ(record.buffer[0], ' ');
  EXPECT_EQ(browse.rows[1].text[0], ' ');
  EXPECT_EQ(platform::TextAt(25, 1, 10), "ERROR:  29");
}

// Every write of a save failing in turn: the form stays open under the
// error line with the typed values, nothing is taken as saved; after Esc
// the files hold exactly what they held before F1, after a second F1 the
// record is saved once, with one index entry.
class FailedSaveTest : public AddModifyTest {
 protected:
  using Command = void (*)();
  struct Save {
    Command command;
    std::string typed;
    std::string name_shown;  // on form line 1
    double count_after;      // records once saved
    double saved_recno;
    std::string saved;       // that record once saved
  };

  // The writes one save makes when nothing fails.
  int WritesOfASave(const Save& save) {
    Open(false);
    const int before = files.Calls(engine::MemoryFiles::Call::kWrite);
    Keys(save.typed + K(keys::kF1));
    save.command();
    const int writes = files.Calls(engine::MemoryFiles::Call::kWrite) - before;
    StartOver();
    return writes;
  }

  double CountInFile() {
    std::int16_t status = 0, type = 0, memo = 0, fields = 0, length = 0;
    double count = 0;
    std::string date;
    engine::GetDataInfo(shell::state.data_handle, status, type, memo, count, fields, length, date);
    return count;
  }

  // Fails write `nth` of the save, then presses `then`: Esc, F4 and F1 (the
  // form blanked and refused, which takes the save back as Esc does), or F1.
  void FailWrite(const Save& save, int nth, const std::string& then, std::size_t keys_after) {
    Open(false);
    const std::vector<std::string> before = {Record(1), Record(2), Record(3)};
    const std::string row_before = browse.rows[1].text;
    Probe();
    files.FailNth(nth, 29, engine::MemoryFiles::Call::kWrite);
    Keys(save.typed + K(keys::kF1) + then);
    save.command();
    // The key after F1 was read on the form, the error line standing under it.
    const platform::Screen& kept = probe.seen.at(probe.seen.size() - keys_after);
    EXPECT_EQ(TextOf(kept, 25, 1, 22), "ERROR:  29 Write fault");
    EXPECT_EQ(TextOf(kept, 2, 3, 15), "F1) SAVE Record");
    EXPECT_EQ(TextOf(kept, 5, 12, 8), save.name_shown);
    if (then != K(keys::kF1)) {
      EXPECT_EQ(shell::state.record_count, 3);
      EXPECT_EQ(CountInFile(), 3);
      EXPECT_EQ((std::vector<std::string>{Record(1), Record(2), Record(3)}), before);
      EXPECT_EQ(record.buffer, row_before);
    } else {
      EXPECT_EQ(shell::state.record_count, save.count_after);
      EXPECT_EQ(CountInFile(), save.count_after);
      EXPECT_EQ(Record(save.saved_recno), save.saved);
    }
    ExpectIndexAgrees();
    StartOver();
  }

  void FailEveryWrite(const Save& save) {
    const int writes = WritesOfASave(save);
    ASSERT_GE(writes, 2);
    struct Ending {
      std::string keys, named;
      std::size_t count;
    };
    const std::vector<Ending> endings = {
        {K(keys::kEsc), "Esc", 1}, {K(keys::kF4) + K(keys::kF1), "F4 and F1", 2}, {K(keys::kF1), "F1", 1}};
    for (const auto& [then, named, count] : endings) {
      for (int nth = 1; nth <= writes; ++nth) {
        SCOPED_TRACE("write " + std::to_string(nth) + ", then " + named);
        FailWrite(save, nth, then, count);
      }
    }
  }
};

TEST_F(FailedSaveTest, AddKeepsTheFormAtEveryFailedWrite) {
  FailEveryWrite({AddNewRecord, "ANNA\rVT", "ANNA    ", 4, 4, " " + Rec("ANNA", "VT", "", "")});
}

TEST_F(FailedSaveTest, ModifyKeepsTheFormAtEveryFailedWrite) {
  // ADAMS, highlighted, gets a new key.
  FailEveryWrite({ModifyRecord, K(keys::kF3) + "ZED", "ZED     ", 3, 2, " " + Rec("ZED", "NY", "", "20.00")});
}

TEST_F(AddModifyTest, BlankRecordsAreRefused) {
  Open(true);
  Keys(K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 3);
  // The message stood for its two seconds before the form closed.
  EXPECT_EQ(platform::headless.bells, 1);
  EXPECT_GE(platform::headless.elapsed_ms, 2000);

  records::record.buffer.assign(static_cast<std::size_t>(shell::state.record_length), ' ');
  Probe();
  ModifyRecord();
  EXPECT_TRUE(probe.seen.empty());  // the form did not open
  EXPECT_EQ(platform::TextAt(25, 1, 33), "ERROR: Blank Records Not Allowed.");
}

TEST_F(AddModifyTest, ModifyWithAnEmptyWindowWritesNothing) {
  Open(true);
  // A selection that matches nothing empties the window; the buffer still
  // holds the record highlighted before.
  std::string type;
  engine::CompileExpression(shell::state.data_handle, shell::state.status, "MID$(STATE,1,2).EQ.\"TX\"",
                            selection::state.code, type);
  records::OpenBrowse();
  ASSERT_FALSE(IsBlankRecord());
  Keys("NEW" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(shell::state.record_count, 3);
  EXPECT_EQ(platform::headless.keys.size(), 4u);  // the form never opened
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, CopyLastRecordTakesTheFilesLastRecordThenTheOneJustAdded) {
  Open(false);
  Keys(K(keys::kF2) + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(4), " " + kPeople[2]);
  Keys(K(keys::kF2) + K(keys::kF1));
  add_modify.last_added = " " + Rec("LAST", "ME", "", "1.00");
  AddNewRecord();
  EXPECT_EQ(Record(5), " " + Rec("LAST", "ME", "", "1.00"));
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, ClearFieldOnADateStoresBlanks) {
  Open(true);
  browse.cursor = 3;
  HighlightRow();
  Keys(K(keys::kDown) + K(keys::kDown) + K(keys::kF3) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(1), " " + Rec("SMITH", "MA", "", "10.00"));
}

TEST_F(AddModifyTest, UpOnTheFirstFieldGoesToTheLastAndDownAfterTheLastToTheFirst) {
  Open(true);
  Keys(K(keys::kUp) + "99" + K(keys::kDown) + "X" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(4), " " + Rec("X", "  ", "", "99.00"));
}

TEST_F(AddModifyTest, EscapeWritesNothingAndPutsTheScreenBack) {
  Open(true);
  const std::string before = platform::TextAt(5, 1, 80);
  Keys("NEW\rXX" + K(keys::kEsc));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 3);
  EXPECT_EQ(platform::TextAt(5, 1, 80), before);
  Keys("NEW" + K(keys::kEsc));
  ModifyRecord();
  EXPECT_EQ(Record(2), " " + kPeople[1]);
}

TEST_F(AddModifyTest, TwentyFiveFieldsScrollTheForm) {
  std::vector<engine::NewField> fields;
  for (int i = 1; i <= 25; ++i) fields.push_back({"F" + std::to_string(i), 'C', 3, 0});
  OpenDatabase(fields, {}, "F1");
  Probe();
  std::string script;
  for (int i = 0; i < 19; ++i) script += K(keys::kDown);
  // PgDn reaches field 25; Down after it comes back to field 1.
  script += "A" + K(keys::kPgDn) + K(keys::kDown) + "B" + K(keys::kF1);
  Keys(script);
  AddNewRecord();
  // Down from field 19 scrolled the form: field 20 on the last line.
  EXPECT_EQ(TextOf(probe.seen[19], 23, 1, 4), "F20 ");
  EXPECT_EQ(TextOf(probe.seen[19], 5, 1, 3), "F2 ");
  std::string expected = " ";
  for (int i = 1; i <= 25; ++i) expected += i == 20 ? "A  " : i == 1 ? "B  " : "   ";
  EXPECT_EQ(Record(1), expected);
  EXPECT_EQ(shell::state.record_count, 1);
}

TEST_F(AddModifyTest, TheFirstRecordOfAnEmptyDatabaseIsWrittenButNotShown) {
  OpenDatabase(kFields, {}, "NAME", true);
  OpenWindow();
  Keys("FIRST" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 1);
  EXPECT_TRUE(RowRecords().empty());
  ExpectIndexAgrees();
}

TEST_F(AddModifyTest, AMemoLineShowsItsTextAgainOnceTheCursorHasPassedIt) {
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}, {"CITY", 'C', 6, 0}};
  OpenDatabase(fields, {"ANNA             1SALEM "}, "NAME");
  // A memo file with the one memo "Short" in block 1.
  std::string memo(1024, '\0');
  memo[0] = 2;
  memo.replace(512, 7, "Short\x1a\x1a");
  files.Put("TEST.DBT", memo);
  engine::OpenMemo(shell::state.memo_handle, shell::state.status, "TEST", 0);
  ASSERT_EQ(shell::state.status, 0);
  OpenWindow();
  HighlightRow();
  Probe();
  Keys(K(keys::kDown) + K(keys::kDown) + K(keys::kUp) + K(keys::kUp) + K(keys::kEsc));
  ModifyRecord();
  std::int16_t status = 0;
  engine::CloseMemo(shell::state.memo_handle, status, 0);
  ASSERT_EQ(probe.seen.size(), 5u);
  // The form shows the memo's text; on its own line the cursor shows the
  // block reference, which passes through the editor unchanged.
  EXPECT_EQ(TextOf(probe.seen[0], 6, 1, 30), "NOTES     :Short              ");
  EXPECT_EQ(TextOf(probe.seen[1], 6, 12, 10), "         1");
  // Down and Up away from the memo line: the line as the form first drew
  // it, nothing of the reference left behind.
  for (std::size_t seen : {2u, 4u}) {
    EXPECT_EQ(TextOf(probe.seen[seen], 6, 1, 80), TextOf(probe.seen[0], 6, 1, 80)) << seen;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(selection::testing::AttrOf(probe.seen[seen], 6, column),
                selection::testing::AttrOf(probe.seen[0], 6, column))
          << seen << " column " << column;
    }
  }
  EXPECT_EQ(selection::testing::AttrOf(probe.seen[0], 6, 12), 0x1F);
  EXPECT_EQ(Record(1), " ANNA             1SALEM ");
}

// The files on disk after the commands, read by an independent reader.
// A Visual FoxPro table with a binary field: NAME C 8, CNT I (a 32-bit
// integer), STATE C 2.
class BinaryFieldTest : public AddModifyTest {
 protected:
  void OpenFox() {
    ASSERT_EQ(engine::CreateDataFile("TEST", {{"NAME", 'C', 8, 0}, {"CNT", 'C', 4, 0}, {"STATE", 'C', 2, 0}}), 0);
    engine::MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
    bytes[0] = 0x30;
    bytes[32 * 2 + 11] = 'I';
    files.Put("TEST.DBF", bytes);
    OpenDatabase({}, {std::string("SMITH   \x2a\0\0\0MA", 14)}, "NAME");
    OpenWindow();
    HighlightRow();
  }
  // Whether row 25 showed `line` at some key.
  bool Showed(const std::string& line) const {
    for (const platform::Screen& screen : probe.seen) {
      if (TextOf(screen, 25, 1, static_cast<int>(line.size())) == line) return true;
    }
    return false;
  }
};

// The form passes over the binary field, saying why; Modify keeps its bytes.
TEST_F(BinaryFieldTest, TheFormPassesOverItAndModifyKeepsItsBytes) {
  OpenFox();
  EXPECT_FALSE(field_table.entries[2].editable);
  Probe();
  Keys(K(keys::kDown) + "NY" + K(keys::kF1));
  ModifyRecord();
  EXPECT_TRUE(Showed("Field CNT of type I cannot be edited"));
  EXPECT_EQ(Record(1), std::string(" SMITH   \x2a\0\0\0NY", 15));
  ExpectIndexAgrees();
}

// Add: a new record gets the binary field empty (zero bytes); one where
// nothing was typed is refused as blank; F2 copies the last record's
// binary bytes too.
TEST_F(BinaryFieldTest, AddGivesItZeroBytesOrTheCopiedOnes) {
  OpenFox();
  Keys("ANNA" + K(keys::kDown) + "VT" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(2), std::string(" ANNA    \0\0\0\0VT", 15));
  Keys(K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(shell::state.record_count, 2);
  add_modify.last_added = Record(1);
  // Ctrl+End and Up pass over it too, back from STATE to NAME.
  Keys(K(keys::kF2) + "BAKER" + K(keys::kCtrlEnd) + K(keys::kUp) + "BROWN" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(3), std::string(" BROWN   \x2a\0\0\0MA", 15));
  // F4 clears all fields: the next save starts from the empty record again.
  add_modify.last_added = Record(1);
  Keys(K(keys::kF2) + K(keys::kF4) + "CLARK" + K(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(4), std::string(" CLARK   \0\0\0\0  ", 15));
  ExpectIndexAgrees();
}

class AddModifyOnDiskTest : public DatabaseTest {
 protected:
  std::filesystem::path folder;
  std::unique_ptr<engine::FolderFiles> disk;

  void SetUp() override {
    DatabaseTest::SetUp();
    char name[] = "/tmp/ravel-browse-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    disk = std::make_unique<engine::FolderFiles>(folder.string());
    engine::SetFiles(disk.get());
  }
  void TearDown() override {
    DatabaseTest::TearDown();
    std::filesystem::remove_all(folder);
  }
};

TEST_F(AddModifyOnDiskTest, DbfreadReadsTheDataFileAfterAddModifyAndDelete) {
  OpenDatabase(kFields, kPeople, "NAME", true);
  OpenWindow();
  HighlightRow();
  Keys("BROWN\rRI\r020295\r5" + K(keys::kF1));
  AddNewRecord();
  Keys(K(keys::kDown) + "VT" + K(keys::kF1));
  ModifyRecord();  // ADAMS moves to VT
  ASSERT_TRUE(ToggleDeletion());
  ExpectIndexAgrees();
  CloseFiles();
  const std::string script = folder.string() + "/read.py";
  std::ofstream(script) << "import dbfread\n"
                           "t = dbfread.DBF('" + folder.string() + "/TEST.DBF', load=True)\n"
                           "for r in t.records: print(r['NAME'], r['STATE'], r['DUE'], r['AMOUNT'])\n"
                           "for r in t.deleted: print('deleted', r['NAME'])\n";
  const std::string out = folder.string() + "/out.txt";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " > " + out).c_str()), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "SMITH MA 1995-01-31 10.0\n"
            "JONES MA None 30.0\n"
            "BROWN RI 1995-02-02 5.0\n"
            "deleted ADAMS\n");
}

}  // namespace
}  // namespace records
