// Purge Records on real files: the kept records moved down and the file
// cut, the index refilled at the new record numbers, the records removed
// listed on the progress screen, the index messages, and failures and
// crashes at any moment that must lose no record and double none.
#include "maintenance/purge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/memfiles.h"
#include "maintenance/test_support.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "selection/selection.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace maintenance {
namespace {

using testing::Entry;
using testing::MaintenanceTest;
using testing::Row25;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 10, 0}, {"CITY", 'C', 8, 0}};

// Record n: its deletion flag, then a name and a city that tell it apart.
std::string Row(int n, bool deleted) {
  const std::string name = "NAME" + std::to_string(100 + n);
  const std::string city = "CITY" + std::to_string(900 - n);
  return (deleted ? "*" : " ") + name + std::string(10 - name.size(), ' ') + city + std::string(8 - city.size(), ' ');
}
std::vector<std::string> Rows(int count, const std::vector<int>& deleted) {
  std::vector<std::string> rows;
  for (int n = 1; n <= count; ++n) {
    rows.push_back(Row(n, std::find(deleted.begin(), deleted.end(), n) != deleted.end()));
  }
  return rows;
}
std::vector<std::string> Kept(const std::vector<std::string>& rows) {
  std::vector<std::string> kept;
  for (const std::string& row : rows) {
    if (row[0] != '*') kept.push_back(row);
  }
  return kept;
}

// The entries an index on `field_offset`/`width` of the kept records must
// hold: each kept record once, at its new number, in key order.
std::vector<Entry> IndexOf(const std::vector<std::string>& kept, std::size_t offset, std::size_t width) {
  std::vector<Entry> entries;
  for (std::size_t n = 0; n < kept.size(); ++n) entries.push_back({kept[n].substr(offset, width), n + 1.0});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

// What python3-dbfread reads in `path`: the header's record count, then
// each live record as NAME|CITY, then "deleted" and their count.
std::string ReadWithDbfread(const std::string& path) {
  const std::string script =
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], load=True)\n"
      "print(t.header.numrecords)\n"
      "for r in t.records: print(r['NAME'] + '|' + r['CITY'])\n"
      "print('deleted', len(t.deleted))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class PurgeTest : public MaintenanceTest {
 protected:
  // Runs Purge with a key waiting for a message, and the screen kept as it
  // stood when that key was read (empty when none was).
  static platform::Screen RunPurge() {
    const std::vector<platform::Screen> screens = RunWithAKey(Purge);
    return screens.empty() ? platform::Screen{} : screens.front();
  }
};

TEST_F(PurgeTest, DeletedRecordsGoAndTheRestMoveDown) {
  const std::vector<std::string> rows = Rows(6, {2, 5});
  MakeDatabase(kFields, rows, "CITY");
  const std::size_t length_before = FileBytes("CUST.DBF").size();
  RunPurge();
  const std::vector<std::string> kept = Kept(rows);
  EXPECT_EQ(Records(), kept);  // 1, 3, 4, 6 at 1, 2, 3, 4
  EXPECT_EQ(FileBytes("CUST.DBF").size(), length_before - 2 * 19);
  EXPECT_EQ(ReadIndex().entries, IndexOf(kept, 11, 8));
  // The old records 2 and 5 were listed, their mark in column 1.
  EXPECT_EQ(platform::TextAt(3, 10, 15), "PURGING RECORDS");
  EXPECT_EQ(platform::TextAt(5, 1, 19), rows[1]);
  EXPECT_EQ(platform::TextAt(6, 1, 19), rows[4]);
  EXPECT_EQ(platform::CharAt(5, 1), '*');
  EXPECT_EQ(platform::RowText(7), std::string(80, ' '));
  EXPECT_EQ(platform::TextAt(1, 57, 22), std::string(21, '\xDC') + " ");
  EXPECT_EQ(shell::state.data_handle, 0);
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_EQ(platform::headless.keys.size(), 1u);  // nothing to acknowledge
}

TEST_F(PurgeTest, DbfreadReadsThePurgedFile) {
  MakeDatabase(kFields, Rows(7, {1, 4, 7}), "NAME");
  RunPurge();
  EXPECT_EQ(ReadWithDbfread(folder + "/CUST.DBF"),
            "4\nNAME102|CITY898\nNAME103|CITY897\nNAME105|CITY895\nNAME106|CITY894\ndeleted 0\n");
}

TEST_F(PurgeTest, NothingDeletedKeepsTheFileAndRebuildsTheIndex) {
  const std::vector<std::string> rows = Rows(30, {});
  MakeDatabase(kFields, rows, "NAME");
  const std::string before = FileBytes("CUST.DBF");
  RunPurge();
  EXPECT_EQ(Records(), rows);
  EXPECT_EQ(FileBytes("CUST.DBF").size(), before.size());
  EXPECT_EQ(ReadIndex().entries, IndexOf(rows, 1, 10));
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(platform::RowText(row), std::string(80, ' ')) << row;
}

TEST_F(PurgeTest, AllDeletedLeavesNoRecordAndAnEmptyIndex) {
  MakeDatabase(kFields, Rows(4, {1, 2, 3, 4}), "NAME");
  RunPurge();
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(ReadIndex().entries.empty());
  EXPECT_EQ(ReadIndex().expression, "NAME");
}

TEST_F(PurgeTest, TwentyFiveRemovedScrollTheList) {
  std::vector<int> deleted;
  for (int n = 1; n <= 25; ++n) deleted.push_back(2 * n);
  const std::vector<std::string> rows = Rows(60, deleted);
  MakeDatabase(kFields, rows, "NAME");
  RunPurge();
  // The last 19 removed (records 14, 16, ... 50) stand on rows 5 to 23.
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(platform::TextAt(row, 1, 19), rows[2 * (row + 2) - 1]) << row;
  EXPECT_EQ(Records(), Kept(rows));
  EXPECT_EQ(ReadIndex().entries, IndexOf(Kept(rows), 1, 10));
}

TEST_F(PurgeTest, UniqueIndexKeepsDuplicatesInTheFileWithoutAnEntry) {
  std::vector<std::string> rows = Rows(5, {2});
  rows[3].replace(1, 10, rows[0].substr(1, 10));  // record 4 has the name of record 1
  MakeDatabase(kFields, rows, "", 0);
  {
    std::int16_t index = 0, status = 0, index_type = 3, unique = -1, length = 10, key_type = 0;
    std::string expression = "NAME";
    engine::OpenIndex(index, status, "CUST", index_type, unique, expression, length, key_type, 2);
    engine::CloseIndex(index, status);
  }
  RunPurge();
  const std::vector<std::string> kept = Kept(rows);
  ASSERT_EQ(Records(), kept);
  std::vector<Entry> expected = IndexOf(kept, 1, 10);
  expected.erase(expected.begin() + 1);  // the second of the two equal names, now record 3
  EXPECT_EQ(ReadIndex().entries, expected);
  EXPECT_EQ(Row25(), "");
}

// An index made elsewhere on a trimmed field: its keys are padded to the
// key length as they go in, so the pass does not stop at the first short
// key.
TEST_F(PurgeTest, ShortCharacterKeysArePaddedToTheKeyLength) {
  const std::vector<std::string> rows = Rows(5, {1});
  MakeDatabase(kFields, rows, "", 0);
  {
    std::int16_t index = 0, status = 0, index_type = 3, unique = 0, length = 12, key_type = 0;
    std::string expression = "TRIM(CITY)";
    engine::OpenIndex(index, status, "CUST", index_type, unique, expression, length, key_type, 2);
    engine::CloseIndex(index, status);
  }
  RunPurge();
  EXPECT_EQ(Records(), Kept(rows));
  std::vector<Entry> expected = IndexOf(Kept(rows), 11, 8);
  for (Entry& e : expected) e.key = (e.key.substr(0, e.key.find(' ')) + "            ").substr(0, 12);
  EXPECT_EQ(ReadIndex().entries, expected);
  EXPECT_EQ(Row25(), "");
}

TEST_F(PurgeTest, NumericIndexIsRefilledWithNumbers) {
  const std::vector<std::string> rows = Rows(6, {4});
  MakeDatabase(kFields, rows, "VAL(SUBSTR(CITY,5,3))");
  RunPurge();
  const std::vector<Entry> entries = ReadIndex().entries;
  // Cities count down as records count up: the index runs backwards.
  EXPECT_EQ(entries, (std::vector<Entry>{{" 894", 5}, {" 895", 4}, {" 897", 3}, {" 898", 2}, {" 899", 1}}));
}

TEST_F(PurgeTest, KeyExpressionThatDoesNotFitPurgesWithoutKeys) {
  const std::vector<std::string> rows = Rows(5, {3});
  MakeDatabase(kFields, rows, "");
  {
    std::int16_t index = 0, status = 0, index_type = 3, unique = 0, length = 10, key_type = 0;
    std::string expression = "PHONE";
    engine::OpenIndex(index, status, "CUST", index_type, unique, expression, length, key_type, 2);
    engine::AddKey(index, status, "5551234   ", 3);
    engine::CloseIndex(index, status);
  }
  const platform::Screen at_key = RunPurge();
  EXPECT_EQ(shell::testing::Text(at_key, 25, 1, 47), "Index expression does not match file structure.");
  EXPECT_EQ(shell::testing::Attr(at_key, 25, 1), 0x1F);
  EXPECT_TRUE(platform::headless.keys.empty());
  EXPECT_EQ(Records(), Kept(rows));
  EXPECT_TRUE(ReadIndex().entries.empty());
}

TEST_F(PurgeTest, APurgeRebuildsTheIndexAndTakesTheMarkOfAnInterruptedChangeOff) {
  MakeDatabase(kFields, Rows(9, {2, 7}), "NAME");
  MarkInterrupted();
  RunPurge();
  EXPECT_FALSE(Marked());
  const engine::testing::DatabaseCheck check = Check();
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(Records().size(), 7u);
}

TEST_F(PurgeTest, IndexThatCannotBeOpenedChangesNothing) {
  MakeDatabase(kFields, Rows(5, {1, 3}), "");
  const std::string before = FileBytes("CUST.DBF");
  shell::testing::RecordingBackend backend;
  platform::SetBackend(&backend);
  platform::ScriptKey("x");
  platform::ScriptKey("x");
  Purge();
  platform::SetBackend(nullptr);
  // The cause, then the prompt: each until a key.
  ASSERT_EQ(backend.at_key.size(), 2u);
  EXPECT_EQ(shell::testing::Text(backend.at_key[0], 25, 1, 24), "ERROR:  2 File not found");
  EXPECT_EQ(shell::testing::Text(backend.at_key[1], 25, 1, 25), "Press ESCAPE to Continue.");
  EXPECT_TRUE(platform::headless.keys.empty());
  EXPECT_EQ(FileBytes("CUST.DBF"), before);
}

TEST_F(PurgeTest, DataFileThatCannotBeOpenedChangesNothing) {
  MakeDatabase(kFields, Rows(5, {1}), "NAME");
  const std::string index = FileBytes("CUST.NDX");
  std::filesystem::rename(folder + "/CUST.DBF", folder + "/KEEP.DBF");
  const platform::Screen at_key = RunPurge();
  EXPECT_EQ(shell::testing::Text(at_key, 25, 1, 10), "ERROR:  2 ");
  EXPECT_EQ(FileBytes("CUST.NDX"), index);
  EXPECT_FALSE(FileExists("CUST.DBF"));
}

// A data file cut short of the records its header counts is not purged:
// the line says why, and both files stay as they were.
TEST_F(PurgeTest, ADataFileCutShortIsLeftAsItWas) {
  MakeDatabase(kFields, Rows(5, {1}), "NAME");
  std::filesystem::resize_file(folder + "/CUST.DBF", std::filesystem::file_size(folder + "/CUST.DBF") - 10);
  const std::string data = FileBytes("CUST.DBF");
  const std::string index = FileBytes("CUST.NDX");
  const platform::Screen at_key = RunPurge();
  EXPECT_EQ(shell::testing::Text(at_key, 25, 1, 72),
            "ERROR: CUST.DBF is cut short: 1 of its records missing, changes refused ");
  EXPECT_EQ(FileBytes("CUST.DBF"), data);
  EXPECT_EQ(FileBytes("CUST.NDX"), index);
}

TEST_F(PurgeTest, NewFilesKeepThePermissionsOfTheOldOnes) {
  namespace fs = std::filesystem;
  MakeDatabase(kFields, Rows(6, {2}), "NAME");
  const fs::perms data = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::group_write;
  const fs::perms index = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
  fs::permissions(folder + "/CUST.DBF", data);
  fs::permissions(folder + "/CUST.NDX", index);
  RunPurge();
  EXPECT_EQ(Records(), Kept(Rows(6, {2})));
  EXPECT_EQ(fs::status(folder + "/CUST.DBF").permissions(), data);
  EXPECT_EQ(fs::status(folder + "/CUST.NDX").permissions(), index);
}

TEST_F(PurgeTest, SelectionIsNeitherUsedNorLost) {
  const std::vector<std::string> rows = Rows(6, {2});
  MakeDatabase(kFields, rows, "NAME");
  selection::state.expression = "NAME = 'NAME101'";
  selection::state.code = "not a compiled selection";
  RunPurge();
  EXPECT_EQ(Records(), Kept(rows));
  EXPECT_EQ(selection::state.code, "not a compiled selection");
}

// Every write and every sync of Purge fails in turn, and then the program
// is killed at each of its file calls in turn: the data file holds either
// all the old records or exactly the kept ones, never a record lost or
// twice; the index is the one that goes with it, unless the data file
// carries the mark of a change still under way (killed between the two
// renames, or before the mark was cleared); and a failure shows its error
// and leaves no other file.
TEST_F(PurgeTest, AFaultOrACrashAtAnyCallLosesNoRecordAndDoublesNone) {
  using Plan = testing::FaultyFiles::Plan;
  const std::vector<std::string> rows = Rows(8, {2, 5});
  const std::vector<std::string> kept = Kept(rows);
  MakeDatabase(kFields, rows, "NAME");
  testing::FaultyFiles counting(*files);
  engine::SetFiles(&counting);
  RunPurge();
  engine::SetFiles(files.get());
  // Each kind of call fails in turn at each of its calls: a write fault, a
  // full disk at any changing call, permission refused on an open, a
  // create or a rename; then a crash at each call.
  struct Fault {
    Plan plan;
    std::int16_t code;
  };
  const Fault faults[] = {{Plan::kFailWrite, 29}, {Plan::kFailSync, 29}, {Plan::kFailChange, 29},
                          {Plan::kFailOpen, 5},   {Plan::kFailCreate, 5}, {Plan::kFailRename, 5},
                          {Plan::kCrash, 29}};
  ASSERT_GE(counting.syncs, 4);
  for (const auto& [plan, code] : faults) {
    for (int nth = 1; nth <= counting.Count(plan); ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(plan)) + " at " + std::to_string(nth));
      MakeDatabase(kFields, rows, "NAME");
      const std::string old_index = FileBytes("CUST.NDX");
      testing::FaultyFiles faulty(*files);
      faulty.Arm(plan, nth, code);
      engine::SetFiles(&faulty);
      const platform::Screen at_key = RunPurge();
      engine::SetFiles(files.get());
      const std::vector<std::string> now = Records();
      EXPECT_TRUE(now == rows || now == kept);
      const engine::testing::DatabaseCheck check = Check();
      EXPECT_TRUE(check.SoundOrMarked()) << check.problem;
      if (check.marked) {
        EXPECT_EQ(now, kept);
        EXPECT_TRUE(check.problem.empty() || FileBytes("CUST.NDX") == old_index);
      } else {
        EXPECT_EQ(ReadIndex().entries, IndexOf(now, 1, 10));
      }
      if (plan == Plan::kCrash) continue;
      // A file that could not be opened for writing is opened for reading:
      // the purge then goes through, its new files written beside the old.
      const bool went_through = plan == Plan::kFailOpen && now == kept && !check.marked;
      const std::string cause = went_through ? std::string(10, '\0') : "ERROR:  " + std::to_string(code) + " ";
      EXPECT_EQ(shell::testing::Text(at_key, 25, 1, static_cast<int>(cause.size())), cause);
      std::vector<std::string> names;
      for (const auto& file : std::filesystem::directory_iterator(folder)) names.push_back(file.path().filename());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"CUST.DBF", "CUST.NDX"}));
    }
  }
}

}  // namespace
}  // namespace maintenance
