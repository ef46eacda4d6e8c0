// Re-Index File on real files: the new index read back through the engine
// and checked against an order worked out here, the progress screen, the
// unique flag, Esc, the refusals that leave the old index alone, and faults
// and crashes at any moment, which leave the old index or the new one.
#include "maintenance/reindex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/commit.h"
#include "engine/engine.h"
#include "engine/index_build.h"
#include "maintenance/test_support.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/test_backend.h"
#include "selection/selection.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace maintenance {
namespace {

using testing::Entry;
using testing::MaintenanceTest;
using testing::Row25;

const std::vector<engine::NewField> kFields = {
    {"NAME", 'C', 10, 0}, {"CITY", 'C', 12, 0}, {"AMOUNT", 'N', 7, 2}, {"JOINED", 'D', 8, 0}, {"MEMBER", 'L', 1, 0}};

// Record n (1-based) of a file of made-up customers: names and cities
// repeat in different cycles so that every key order differs from the
// record order.
std::string Customer(int n) {
  static const char* const kNames[] = {"MILLER", "ADAMS", "JONES", "BAKER", "ZIMMER", "CLARK", "EVANS"};
  static const char* const kCities[] = {"SPRINGFIELD", "BOSTON", "AUSTIN", "DENVER", "ALBANY"};
  char row[64];
  std::snprintf(row, sizeof row, " %-10.10s%-12s%7.2f%04d%02d%02d%c", kNames[n % 7], kCities[(n * 3) % 5],
                (n * 37 % 1000) / 4.0, 1990 - n % 40, n % 12 + 1, n % 28 + 1, n % 2 ? 'T' : 'F');
  return row;
}
std::vector<std::string> Customers(int count) {
  std::vector<std::string> rows;
  for (int n = 1; n <= count; ++n) rows.push_back(Customer(n));
  return rows;
}

// The index order worked out without the engine: keys (cut from the
// record at `offset`, `width` bytes) sorted, equal keys by record number.
std::vector<Entry> ExpectedOrder(const std::vector<std::string>& rows, std::size_t offset, std::size_t width) {
  std::vector<Entry> entries;
  for (std::size_t n = 0; n < rows.size(); ++n) entries.push_back({rows[n].substr(offset, width), n + 1.0});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

// Lets the build read `peeks` times an empty keyboard, then has Esc waiting.
class EscAfter final : public platform::testing::HeadlessRelay {
 public:
  explicit EscAfter(int peeks) : left_(peeks) {}
  std::string PeekKey() override { return left_-- > 0 ? std::string() : std::string(platform::keys::kEsc); }
  std::string ReadKey() override { return std::string(platform::keys::kEsc); }
  std::uint8_t ShiftState() override { return 0; }
  bool MousePresent() override { return false; }
  void SetMouseReporting(bool) override {}

 private:
  int left_;
};

class ReIndexTest : public MaintenanceTest {};

TEST_F(ReIndexTest, BuildsTheIndexOnThePickedField) {
  const std::vector<std::string> rows = Customers(40);
  MakeDatabase(kFields, rows, "NAME");
  selection::state.reindex_key = " CITY       ";
  ReIndex();
  const IndexView view = ReadIndex();
  EXPECT_EQ(view.expression, " CITY       ");  // written as given, blanks and all
  EXPECT_EQ(view.key_length, 12);
  EXPECT_EQ(view.key_type, 0);
  EXPECT_EQ(view.entries, ExpectedOrder(rows, 11, 12));
  // Every record once, and each entry's key is its record's city.
  const std::vector<std::string> now = Records();
  EXPECT_EQ(now, rows);
  for (const Entry& e : view.entries) EXPECT_EQ(e.key, now[e.recno - 1].substr(11, 12));
  EXPECT_EQ(shell::state.data_handle, 0);
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_EQ(Row25(), "");
}

TEST_F(ReIndexTest, FirstFieldWhenNoneWasPicked) {
  const std::vector<std::string> rows = Customers(12);
  MakeDatabase(kFields, rows, "CITY");
  ReIndex();
  const IndexView view = ReadIndex();
  EXPECT_EQ(view.expression, "NAME      ");
  EXPECT_EQ(view.entries, ExpectedOrder(rows, 1, 10));
}

TEST_F(ReIndexTest, FieldNamesStoredInLowerCaseAreFoundAndLeftAsTheyAre) {
  const std::vector<std::string> rows = Customers(12);
  MakeDatabase(kFields, rows, "NAME");
  std::string bytes = FileBytes("CUST.DBF");
  bytes.replace(32, 4, "name");
  bytes.replace(64, 4, "city");
  std::ofstream(folder + "/CUST.DBF", std::ios::binary) << bytes;
  OpenAsProgram();
  EXPECT_EQ(records::field_table.entries[2].name, "CITY      ");  // as the pick list shows it
  selection::state.reindex_key = " CITY       ";
  ReIndex();
  EXPECT_EQ(Row25(), "");
  EXPECT_EQ(ReadIndex().entries, ExpectedOrder(rows, 11, 12));
  EXPECT_EQ(FileBytes("CUST.DBF"), bytes);
}

TEST_F(ReIndexTest, NumericAndDateFieldsGiveNumberAndTextKeys) {
  const std::vector<std::string> rows = Customers(30);
  MakeDatabase(kFields, rows, "NAME");
  selection::state.reindex_key = " JOINED     ";
  ReIndex();
  EXPECT_EQ(Row25(), "");
  EXPECT_EQ(ReadIndex().entries, ExpectedOrder(rows, 30, 8));

  selection::state.reindex_key = " AMOUNT     ";
  ReIndex();
  const IndexView view = ReadIndex();
  EXPECT_EQ(view.key_length, 8);
  EXPECT_NE(view.key_type, 0);
  ASSERT_EQ(view.entries.size(), rows.size());
  for (std::size_t n = 1; n < view.entries.size(); ++n) {
    const double before = std::stod(rows[view.entries[n - 1].recno - 1].substr(23, 7));
    const double after = std::stod(rows[view.entries[n].recno - 1].substr(23, 7));
    EXPECT_LE(before, after);
    EXPECT_EQ(std::stod(view.entries[n].key), after);
  }
}

TEST_F(ReIndexTest, EmptyFileGetsAnEmptyIndexOfTheRightKind) {
  MakeDatabase(kFields, {}, "NAME");
  struct Case {
    std::string key;
    std::int16_t length;
    bool numeric;
  };
  const Case cases[] = {{" AMOUNT     ", 8, true}, {" CITY       ", 12, false}, {" JOINED     ", 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    selection::state.reindex_key = c.key;
    ReIndex();
    EXPECT_EQ(Row25(), "");
    const IndexView view = ReadIndex();
    EXPECT_EQ(view.expression, c.key);
    EXPECT_EQ(view.key_length, c.length);
    EXPECT_EQ(view.key_type != 0, c.numeric);
    EXPECT_TRUE(view.entries.empty());
  }
  // The header of the numeric index: key length 8, key type non-zero.
  selection::state.reindex_key = " AMOUNT     ";
  ReIndex();
  const std::string header = FileBytes("CUST.NDX");
  ASSERT_GE(header.size(), 1024u);
  EXPECT_EQ(header[12], 8);
  EXPECT_NE(header[16] | header[17], 0);
}

TEST_F(ReIndexTest, UniqueIndexKeepsTheFirstOfEqualKeysAndListsOnlyWhatWentIn) {
  const std::vector<std::string> rows = {" SMITH     BOSTON        1.00199001011T", " JONES     AUSTIN        2.00199001011F",
                                         " SMITH     DENVER        3.00199001011T"};
  MakeDatabase(kFields, rows, "CITY", -1);
  selection::state.reindex_key = " NAME       ";
  ReIndex();
  const IndexView view = ReadIndex();
  EXPECT_NE(view.unique, 0);
  EXPECT_EQ(view.entries, (std::vector<Entry>{{"JONES     ", 2}, {"SMITH     ", 1}}));
  EXPECT_EQ(platform::TextAt(5, 1, 17), rows[0].substr(0, 17));
  EXPECT_EQ(platform::TextAt(6, 1, 17), rows[1].substr(0, 17));
  EXPECT_EQ(platform::TextAt(7, 1, 17), std::string(17, ' '));
  EXPECT_EQ(Row25(), "");
}

TEST_F(ReIndexTest, ProgressScreenShowsTheRecordsAndAFullBar) {
  const std::vector<std::string> rows = Customers(50);
  MakeDatabase(kFields, rows, "NAME");
  selection::state.reindex_key = " NAME       ";
  ReIndex();
  EXPECT_EQ(platform::TextAt(3, 10, 13), "INDEXING FILE");
  EXPECT_EQ(platform::TextAt(3, 42, 39), "  COMPLETED.. 0%        50%        100%");
  EXPECT_EQ(platform::TextAt(1, 57, 21), std::string(21, '\xDC'));
  EXPECT_EQ(platform::CharAt(1, 78), ' ');
  // 50 lines scrolled through 19 rows: records 32 to 50 remain.
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(platform::TextAt(row, 1, 39), rows[row + 26]);
}

TEST_F(ReIndexTest, EscDuringTheBuildLeavesAPartialIndex) {
  const std::vector<std::string> rows = Customers(60);
  MakeDatabase(kFields, rows, "NAME");
  selection::state.reindex_key = " CITY       ";
  EscAfter esc(30);
  platform::SetBackend(&esc);
  ReIndex();
  platform::SetBackend(nullptr);
  const std::vector<std::string> first30(rows.begin(), rows.begin() + 30);
  EXPECT_EQ(ReadIndex().entries, ExpectedOrder(first30, 11, 12));
  EXPECT_EQ(Records(), rows);
}

TEST_F(ReIndexTest, TheMarkOfAnInterruptedChangeComesOffWithAWholeIndexOnly) {
  const std::vector<std::string> rows = Customers(60);
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc);
    MakeDatabase(kFields, rows, "NAME");
    MarkInterrupted();
    EscAfter escape(30);
    if (esc) platform::SetBackend(&escape);
    ReIndex();
    platform::SetBackend(nullptr);
    EXPECT_EQ(Marked(), esc);
    EXPECT_EQ(Records(), rows);
    if (!esc) {
      EXPECT_EQ(Check().problem, "");
    }
  }
}

// A table that is only read keeps everything, the mark of an interrupted
// change too: Re-Index builds its index and writes nothing into it.
TEST_F(ReIndexTest, ATableThatIsOnlyReadKeepsItsMarkAndGetsItsIndex) {
  const std::vector<std::string> rows = Customers(20);
  MakeDatabase(kFields, rows, "CITY");
  MarkInterrupted();
  {
    // A dBASE IV table with its production index.
    std::fstream out(folder + "/CUST.DBF", std::ios::binary | std::ios::in | std::ios::out);
    out.put('\x8B');
    out.seekp(engine::dbf::kTableFlags);
    out.put('\x01');
  }
  const std::string before = FileBytes("CUST.DBF");
  ReIndex();
  EXPECT_EQ(FileBytes("CUST.DBF"), before);
  EXPECT_EQ(ReadIndex().entries, ExpectedOrder(rows, 1, 10));
}

// An append interrupted before its commit leaves whole records past the
// count: Re-Index ends the file before them and takes the mark off, and the
// database takes changes again.
TEST_F(ReIndexTest, AfterAnInterruptedAppendTheLeftoverRecordsGoAndAddsAreAccepted) {
  const std::vector<std::string> rows = Customers(12);
  MakeDatabase(kFields, rows, "NAME");
  const std::size_t counted = FileBytes("CUST.DBF").size() - 1;  // without the end byte
  {
    std::fstream out(folder + "/CUST.DBF", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(counted));
    out << Customer(13) << Customer(14);
  }
  MarkInterrupted();
  ReIndex();
  EXPECT_FALSE(Marked());
  EXPECT_EQ(FileBytes("CUST.DBF").size(), counted + 1);
  EXPECT_EQ(FileBytes("CUST.DBF").back(), '\x1a');
  EXPECT_EQ(Records(), rows);
  EXPECT_EQ(Check().problem, "");
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, "CUST", type, 4);
  ASSERT_EQ(status, 0);
  engine::BeginChange(data, status);
  EXPECT_EQ(status, 0);
  double recno = 0;
  engine::WriteRecord(data, status, recno, Customer(15));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(recno, 13);
  std::int16_t no_index = 0;
  engine::CommitChange(data, no_index, status);
  EXPECT_EQ(status, 0);
  engine::CloseData(data, status, 0);
  std::vector<std::string> added = rows;
  added.push_back(Customer(15));
  EXPECT_EQ(Records(), added);
}

// An append whose header reached the disk before its record did (a power
// failure) leaves the file short of its count, marked: Re-Index indexes the
// records it holds, writes their count into the header and takes the mark
// off.
TEST_F(ReIndexTest, AfterAnAppendCutShortTheCountIsTheRecordsHeld) {
  const std::vector<std::string> rows = Customers(12);
  MakeDatabase(kFields, rows, "NAME");
  const std::string whole = FileBytes("CUST.DBF");
  std::filesystem::resize_file(folder + "/CUST.DBF", whole.size() - 1 - rows.back().size() / 2);
  MarkInterrupted();
  ReIndex();
  EXPECT_FALSE(Marked());
  const std::vector<std::string> held(rows.begin(), rows.end() - 1);
  EXPECT_EQ(Records(), held);
  EXPECT_EQ(ReadIndex().entries, ExpectedOrder(held, 1, 10));
  EXPECT_EQ(Check().problem, "");
}

TEST_F(ReIndexTest, ActiveSelectionLimitsTheRecordsIndexed) {
  // Only when the pick list was skipped can a selection still be in force.
  const std::vector<std::string> rows = Customers(20);
  MakeDatabase(kFields, rows, "NAME");
  std::int16_t handle = 0, status = 0, type_code = 0;
  std::string type;
  engine::OpenData(handle, status, "CUST", type_code, 0);
  engine::CompileExpression(handle, status, "MEMBER", selection::state.code, type);
  engine::CloseData(handle, status, 0);
  ASSERT_EQ(type, "L");
  selection::state.reindex_key = " NAME       ";
  ReIndex();
  std::vector<Entry> expected;
  for (const Entry& e : ExpectedOrder(rows, 1, 10)) {
    if (rows[e.recno - 1].back() == 'T') expected.push_back(e);
  }
  EXPECT_EQ(ReadIndex().entries, expected);
}

// Refusals: the old index stays byte for byte; the message stays on row 25
// until a key has been pressed.
TEST_F(ReIndexTest, RefusedKeysLeaveTheOldIndexAlone) {
  struct Case {
    std::string key, row25;
  };
  const Case cases[] = {
      {" MEMBER     ", "ERROR: Index expression must result in character or numeric data."},
      {" PHONE      ", "ERROR: "},  // the compiler's error line: no such field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    MakeDatabase(kFields, Customers(5), "NAME");
    const std::string before = FileBytes("CUST.NDX");
    selection::state.reindex_key = c.key;
    const std::vector<platform::Screen> screens = RunWithAKey(ReIndex);
    ASSERT_EQ(screens.size(), 1u);
    const std::string row = shell::testing::Text(screens[0], 25, 1, 80);
    EXPECT_EQ(row.substr(0, c.row25.size()), c.row25);
    EXPECT_EQ(shell::testing::Attr(screens[0], 25, 1), 0x1F);
    EXPECT_EQ(shell::testing::Attr(screens[0], 25, 9), 0x17);
    EXPECT_EQ(FileBytes("CUST.NDX"), before);
    EXPECT_TRUE(platform::headless.keys.empty());
    EXPECT_FALSE(shell::state.message_pending);
  }
}

TEST_F(ReIndexTest, KeyTooLongForAnIndexLeavesTheOldOne) {
  MakeDatabase({{"NAME", 'C', 10, 0}, {"NOTES", 'C', 120, 0}}, {" ADAMS     " + std::string(120, 'n')}, "NAME");
  const std::string before = FileBytes("CUST.NDX");
  selection::state.reindex_key = " NOTES      ";
  platform::ScriptKey("x");
  ReIndex();
  EXPECT_TRUE(platform::headless.keys.empty());  // the error line was acknowledged
  EXPECT_EQ(FileBytes("CUST.NDX"), before);
}

TEST_F(ReIndexTest, MissingOldIndexBuildsNothing) {
  MakeDatabase(kFields, Customers(5), "");
  selection::state.reindex_key = " NAME       ";
  platform::ScriptKey("x");
  const std::vector<platform::Screen> screens = RunWithAKey(ReIndex);
  // Why there is no key, then the notice: each until a key.
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(shell::testing::Text(screens[0], 25, 1, 24), "ERROR:  2 File not found");
  EXPECT_EQ(shell::testing::Text(screens[1], 25, 1, 32), "ERROR: Missing index expression.");
  EXPECT_EQ(shell::testing::Text(screens[1], 3, 10, 13), "INDEXING FILE");
  EXPECT_FALSE(FileExists("CUST.NDX"));
}

TEST_F(ReIndexTest, AnIndexThatCannotBeReadIsBuiltAnew) {
  const std::vector<std::string> rows = Customers(12);
  MakeDatabase(kFields, rows, "CITY", -1);
  std::string damaged = FileBytes("CUST.NDX");
  damaged[12] = 0;  // key length 0: the header check refuses the file
  {
    std::ofstream out(folder + "/CUST.NDX", std::ios::binary | std::ios::trunc);
    out << damaged;
  }
  selection::state.reindex_key = " NAME       ";
  ReIndex();
  const IndexView view = ReadIndex();
  EXPECT_EQ(view.expression, " NAME       ");
  EXPECT_EQ(view.unique, 0);  // the old flag could not be read
  EXPECT_EQ(view.entries, ExpectedOrder(rows, 1, 10));
}

// An index name that leads to a data file is no damaged index to build
// anew: the build refuses to replace it, and the file stays as it was.
TEST_F(ReIndexTest, AnIndexNameThatNamesADataFileIsNotReplaced) {
  MakeDatabase(kFields, Customers(5), "NAME");
  const std::string data = FileBytes("CUST.DBF");
  shell::state.index_name = "CUST.DBF";
  selection::state.reindex_key = " NAME       ";
  const std::vector<platform::Screen> screens = RunWithAKey(ReIndex);
  EXPECT_EQ(FileBytes("CUST.DBF"), data);
  const bool shown = std::any_of(screens.begin(), screens.end(), [](const platform::Screen& screen) {
    return shell::testing::Text(screen, 25, 1, 12) == "ERROR:  120 ";
  });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(FileExists("CUST.DBF$"));
}

TEST_F(ReIndexTest, DataFileThatCannotBeOpenedBuildsNothing) {
  MakeDatabase(kFields, Customers(5), "NAME");
  const std::string before = FileBytes("CUST.NDX");
  std::filesystem::remove(folder + "/CUST.DBF");
  selection::state.reindex_key = " CITY       ";
  const std::vector<platform::Screen> screens = RunWithAKey(ReIndex);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(shell::testing::Text(screens[0], 25, 1, 24), "ERROR:  2 File not found");  // the cause itself
  EXPECT_EQ(FileBytes("CUST.NDX"), before);
}

// Every write and every sync of Re-Index fails in turn, and then the
// program is killed at each of its file calls in turn: the data file is
// untouched, and the index is the old one or the new one, whole; a failure
// shows its error and leaves no other file.
TEST_F(ReIndexTest, AFaultOrACrashAtAnyCallLeavesTheOldIndexOrTheNew) {
  using Plan = testing::FaultyFiles::Plan;
  struct Case {
    int records;
    std::size_t budget;  // 0: the default; a small one sends the keys to runs in a scratch file
  };
  for (const Case c : {Case{60, 0}, Case{3000, 20000}}) {
    SCOPED_TRACE(c.records);
    StartOver();
    engine::SetIndexBuildMemoryForTests(c.budget);
    const std::vector<std::string> rows = Customers(c.records);
    MakeDatabase(kFields, rows, "NAME");
    const std::string data = FileBytes("CUST.DBF");
    const std::string old_index = FileBytes("CUST.NDX");
    selection::state.reindex_key = " CITY       ";
    testing::FaultyFiles counting(*files);
    engine::SetFiles(&counting);
    ReIndex();
    engine::SetFiles(files.get());
    const std::string new_index = FileBytes("CUST.NDX");
    ASSERT_EQ(ReadIndex().entries, ExpectedOrder(rows, 11, 12));
    // Each kind of call fails in turn at each of its calls: a write fault,
    // a full disk at any changing call, permission refused on an open, a
    // create or a rename; then a crash at each call.
    struct Fault {
      Plan plan;
      std::int16_t code;
    };
    const Fault faults[] = {{Plan::kFailWrite, 29}, {Plan::kFailSync, 29}, {Plan::kFailChange, 29},
                            {Plan::kFailOpen, 5},   {Plan::kFailCreate, 5}, {Plan::kFailRename, 5},
                            {Plan::kCrash, 29}};
    for (const auto& [plan, code] : faults) {
      for (int nth = 1; nth <= counting.Count(plan); ++nth) {
        SCOPED_TRACE(std::to_string(static_cast<int>(plan)) + " at " + std::to_string(nth));
        std::ofstream(folder + "/CUST.NDX", std::ios::binary) << old_index;
        testing::FaultyFiles faulty(*files);
        faulty.Arm(plan, nth, code);
        engine::SetFiles(&faulty);
        const std::vector<platform::Screen> screens = RunWithAKey(ReIndex);
        engine::SetFiles(files.get());
        EXPECT_EQ(FileBytes("CUST.DBF"), data);
        const std::string index = FileBytes("CUST.NDX");
        EXPECT_TRUE(index == old_index || index == new_index);
        EXPECT_EQ(Check().problem, "");
        if (plan == Plan::kCrash) continue;
        ASSERT_FALSE(screens.empty());
        // The key waiting was taken by the build's look for Esc; the last key read is the error's.
        // A file that could not be opened for writing is opened for
        // reading: the build then goes through.
        const bool went_through = plan == Plan::kFailOpen && index == new_index;
        const std::string cause = went_through ? std::string(10, ' ') : "ERROR:  " + std::to_string(code) + " ";
        EXPECT_EQ(shell::testing::Text(screens.back(), 25, 1, static_cast<int>(cause.size())), cause);
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(folder)) names.push_back(file.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"CUST.DBF", "CUST.NDX"}));
      }
    }
  }
  engine::SetIndexBuildMemoryForTests(0);
}

}  // namespace
}  // namespace maintenance
