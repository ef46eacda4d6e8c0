// Start-up, the open procedure and the exit procedure on databases kept in
// memory: the order of the steps, the fatal messages, the settings file and
// the re-open after maintenance.
#include "shell/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/hooks.h"
#include "shell/menus.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using Bytes = engine::MemoryFiles::Bytes;
using shell::testing::Text;

// Order of the start-up steps as the hooks report them. It lives outside the fixture because the
// hooks are lambdas without captures and cannot reach a member.
std::vector<std::string> steps;
// Way for the hook of the exit-failure test to reach the fixture's files; that test sets it before
// the run.
engine::MemoryFiles* files_under_test = nullptr;

// Runs the whole program on files in memory and a headless screen. Keys are queued before
// RunProgram; the backend keeps a copy of the screen at each key read and each wait, which is how
// a test sees a screen that the exit procedure has since cleared.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    // Has to come before the hooks are set below, or it would drop them.
    shell::ResetHooks();
    // The engine keeps working on this object until TearDown, so a test may assign new contents to
    // files but must not put another object in its place.
    engine::SetFiles(&files);
    steps.clear();
    shell::hooks.reset_program_tables = [] { steps.push_back("reset"); };
    // OpenDatabase ignores the result, so true has no effect on the steps that follow.
    shell::hooks.build_field_table = [] {
      steps.push_back("fields");
      return true;
    };
    shell::hooks.fill_browse = [] { steps.push_back("browse"); };
    shell::hooks.enter_browse = [] { steps.push_back("main loop"); };
    platform::SetBackend(&backend);
  }
  void TearDown() override {
    // Backend and files are members of the fixture, so both are detached before they are
    // destroyed.
    platform::SetBackend(nullptr);
    engine::SetFiles(nullptr);
  }

  // A data file of NAME C(10) (and a memo field when asked) with the names
  // as records, and its index on `key` (none when empty).
  void MakeDatabase(const std::string& name, const std::vector<std::string>& names, const std::string& key,
                    bool memo = false) {
    std::vector<engine::NewField> fields = {{"NAME", 'C', 10, 0}};
    if (memo) fields.push_back({"NOTES", 'M', 10, 0});
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with whatever files exist.
    ASSERT_EQ(engine::CreateDataFile(name, fields), 0);
    std::int16_t handle = 0, status = 0, type = 0;
    engine::OpenData(handle, status, name, type, 0);
    ASSERT_EQ(status, 0);
    for (const std::string& n : names) {
      // Starting from 0 for each name adds a record; the exit-failure test passes 1 instead to
      // overwrite the first one.
      double recno = 0;
      // One blank for the deletion mark, then the name padded to the field width: "ADAMS" gets 5
      // blanks, 11 characters in all. A name longer than 10 would make the unsigned subtraction
      // wrap, so names must fit the field.
      std::string record = " " + n + std::string(10 - n.size(), ' ');
      if (memo) record += std::string(10, ' ');
      engine::WriteRecord(handle, status, recno, record);
      ASSERT_EQ(status, 0);
    }
    engine::CloseData(handle, status, 0);
    // Without a key no index file is made, which is what the tests for a missing or damaged index
    // start from.
    if (key.empty()) return;
    std::int16_t index = 0, index_type = 3, unique = 0, key_length = 10, key_type = 0;
    std::string expression = key;
    // The index does not exist yet and this open makes it, whereas the program's own open with
    // kOpenCaching reports a missing index. The key length of 10 matches the width of NAME.
    engine::OpenIndex(index, status, name, index_type, unique, expression, key_length, key_type, 1);
    ASSERT_EQ(status, 0);
    engine::CloseIndex(index, status);
  }

  // Keys are read in the order given. Queue them before RunProgram, which returns only when the
  // program has ended.
  void Script(const std::vector<std::string_view>& script) {
    for (std::string_view key : script) platform::ScriptKey(key);
  }

  engine::MemoryFiles files;
  shell::testing::RecordingBackend backend;
};

TEST_F(DatabaseTest, MissingDataFileEndsAtOnceWithItsName) {
  struct Case {
    std::string tail, line;
  };
  const std::vector<Case> cases = {
      {"", "ERROR Opening Database File: CUSTOMER.DBF"},
      {"PARTS", "ERROR Opening Database File: PARTS.DBF"},
      {"PARTS.DBF", "ERROR Opening Database File: PARTS.DBF"},
      {"PARTS BYNUM", "ERROR Opening Database File: PARTS.DBF"},
  };
  // No key is queued: the data file fails to open before the main loop, so none is read. In the
  // third case the dot in the tail keeps FileNameShown from adding a second .DBF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    platform::ResetScreen();
    // The list is compared whole, so steps left from the previous case would fail it.
    steps.clear();
    EXPECT_EQ(shell::RunProgram(c.tail), 1);
    EXPECT_EQ(shell::state.fatal_message, c.line);
    EXPECT_EQ(platform::TextAt(1, 1, static_cast<int>(c.line.size())), c.line);
    EXPECT_EQ(platform::AttrAt(1, 1), 0x07);
    // Only a missing index brings a second line of advice; for a missing data file row 2 stays
    // blank.
    EXPECT_EQ(platform::RowText(2), std::string(80, ' '));
    EXPECT_EQ(steps, std::vector<std::string>{"reset"});
    // The settings are written by the exit procedure alone, and a fatal line ends the run without
    // it.
    EXPECT_FALSE(files.Has("RAVEL.INI"));
    EXPECT_EQ(files.OpenCount(), 0);
  }
}

// One program at a time: while another has the data file open (its lock),
// the start ends at once with the reason, and nothing is written.
TEST_F(DatabaseTest, DataFileInUseEndsAtOnceAndChangesNothing) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME");
  int other = -1;
  ASSERT_EQ(files.Open("CUSTOMER.DBF", other), 0);
  // The lock is held through a second handle on the same files, which stands for the other
  // program.
  ASSERT_EQ(files.Lock(other), 0);
  const Bytes data = files.Get("CUSTOMER.DBF");
  const Bytes index = files.Get("CUSTOMER.NDX");
  // The refused open returns before any key is read; the key would end a run that did get in.
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 1);
  // A status other than file-not-found takes the second branch of OpenDataFile, where the line
  // carries the engine's cause after the file name.
  const std::string line = "ERROR: CUSTOMER.DBF: 32 File is in use by another program";
  EXPECT_EQ(shell::state.fatal_message, line);
  EXPECT_EQ(platform::TextAt(1, 1, static_cast<int>(line.size())), line);
  EXPECT_EQ(steps, std::vector<std::string>{"reset"});
  EXPECT_FALSE(files.Has("RAVEL.INI"));
  EXPECT_EQ(files.Get("CUSTOMER.DBF"), data);
  EXPECT_EQ(files.Get("CUSTOMER.NDX"), index);
  EXPECT_EQ(files.OpenCount(), 1);  // only the other program's
  // Once the other program has closed the file, the database opens.
  ASSERT_EQ(files.Close(other), 0);
  shell::ResetState();
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 0);
}

// A lock the system cannot take is not another program's: the line names
// what failed.
TEST_F(DatabaseTest, ALockThatFailsOtherwiseIsNotCalledInUse) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME");
  files.FailNth(1, 31, engine::MemoryFiles::Call::kLock);
  EXPECT_EQ(shell::RunProgram(""), 1);
  EXPECT_EQ(shell::state.fatal_message, "ERROR: CUSTOMER.DBF: 31 General failure");
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(DatabaseTest, MissingIndexEndsWithItsName) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "");
  // PARTS has an index of its own, so "PARTS BYNUM" fails for BYNUM alone and not for the data
  // file.
  MakeDatabase("PARTS", {"BOLT"}, "NAME");
  struct Case {
    std::string tail, line, advice;
  };
  // The line under it tells the user how to build the index.
  const std::vector<Case> cases = {
      {"", "ERROR Opening Index File: CUSTOMER.NDX",
       "Build it with: create --index CUSTOMER --key NAME"},
      {"PARTS BYNUM", "ERROR Opening Index File:  BYNUM.NDX",
       "Build it with: create --index PARTS --output BYNUM --key NAME"},
      {"PARTS.DBF BYNUM", "ERROR Opening Index File:  BYNUM",
       "Build it with: create --index PARTS --output BYNUM --key NAME"},
  };
  // For "PARTS BYNUM" the index name is kept as " BYNUM", hence two blanks after "File:" in the
  // fatal line. The advice trims it, and adds --output because BYNUM differs from PARTS. In the
  // third case the dot in the data name also suppresses .NDX on the index name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    platform::ResetScreen();
    EXPECT_EQ(shell::RunProgram(c.tail), 1);
    EXPECT_EQ(shell::state.fatal_message, c.line);
    EXPECT_EQ(platform::TextAt(1, 1, static_cast<int>(c.line.size())), c.line);
    // NAME is the first field, read from the data file; the advice is therefore built before
    // EndWithFatalLine closes that file.
    EXPECT_EQ(platform::TextAt(2, 1, static_cast<int>(c.advice.size())), c.advice);
    // The data file did open in these cases, so a handle of 0 shows that the fatal path closed it.
    EXPECT_EQ(shell::state.data_handle, 0);
    EXPECT_EQ(files.OpenCount(), 0);
    EXPECT_FALSE(files.Has("RAVEL.INI"));
  }
}

TEST_F(DatabaseTest, OpensInOrderAndF10SavesTheSettings) {
  MakeDatabase("CUSTOMER", {"MILLER", "ADAMS", "JONES"}, "NAME");
  // One key is enough: the main loop takes F10 and runs the exit procedure.
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 0);
  const std::vector<std::string> expected = {"reset", "fields", "browse", "main loop"};
  EXPECT_EQ(steps, expected);
  // The counts and the key expression outlive the run, because the exit resets only the handles;
  // RunProgram clears the state at its start.
  EXPECT_EQ(shell::state.record_count, 3);
  EXPECT_EQ(shell::state.field_count, 1);
  EXPECT_EQ(shell::state.form_lines, 1);
  // Ten characters of NAME and one for the deletion mark.
  EXPECT_EQ(shell::state.record_length, 11);
  EXPECT_EQ(shell::state.key_expression, "NAME");
  EXPECT_FALSE(shell::state.compiled_key.empty());
  EXPECT_EQ(shell::state.data_handle, 0);
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_EQ(files.OpenCount(), 0);
  const Bytes expected_ini = {0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(files.Get("RAVEL.INI"), expected_ini);
  // The main screen was up when F10 was read; afterwards the screen is clear.
  EXPECT_EQ(Text(backend.at_key.at(0), 1, 5, 8), " Record ");
  EXPECT_EQ(Text(backend.at_key.at(0), 25, 1, 16), "Press F1 - Menu.");
  EXPECT_EQ(platform::RowText(1), std::string(80, ' '));
  // The last cell of the screen, so the clearing in light grey on black reached the far corner.
  EXPECT_EQ(platform::AttrAt(25, 80), 0x07);
}

TEST_F(DatabaseTest, SettingsAreReadAtOpenWithPrinterWidthZeroAs80) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME");
  // Must be in place before the run: the open procedure reads the settings first and builds the
  // Config texts from them right after.
  files.Put("RAVEL.INI", Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 100, 0, 5, 0});
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 0);
  EXPECT_EQ(shell::ItemText(shell::kMenuConfig, 1), " Printer Width  80  ");
  EXPECT_EQ(shell::ItemText(shell::kMenuConfig, 3), " Word Wrap      100 ");
  EXPECT_EQ(shell::ItemText(shell::kMenuConfig, 6), " Column Width    0  ");
  // The bytes match those put in above except the ninth, which went in as 0 and is saved as 80.
  const Bytes expected = {7, 0, 0, 0, 0, 0, 0, 0, 80, 0, 2, 0, 0, 0, 0, 0, 100, 0, 5, 0};
  EXPECT_EQ(files.Get("RAVEL.INI"), expected);
}

TEST_F(DatabaseTest, DataFileThatCannotBeOpenedEndsWithTheCauseAndTheFileName) {
  MakeDatabase("OTHER", {"X"}, "NAME");
  Bytes wide = files.Get("OTHER.DBF");
  wide[32 + 11] = 'G';  // a type dBASE III does not hold
  struct Case {
    std::string what;
    Bytes bytes;
    bool denied;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"damaged", Bytes(64, 'x'), false, "ERROR: CUSTOMER.DBF: not a dBASE file (version byte 0x78)"},
      {"type G", wide, false, "ERROR: CUSTOMER.DBF: field NAME has type G"},
      {"no permission", files.Get("OTHER.DBF"), true, "ERROR: CUSTOMER.DBF: 5 Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ResetScreen();
    steps.clear();
    files.Put("CUSTOMER.DBF", c.bytes);
    files.Put("CUSTOMER.NDX", files.Get("OTHER.NDX"));
    if (c.denied) files.FailNth(1, 5, engine::MemoryFiles::Call::kRead);
    EXPECT_EQ(shell::RunProgram(""), 1);
    // One line names the file and why; no re-index advice paints over it,
    // and the program ends before its frame, saving nothing.
    EXPECT_EQ(shell::state.fatal_message, c.line);
    EXPECT_EQ(platform::TextAt(1, 1, static_cast<int>(c.line.size())), c.line);
    EXPECT_EQ(platform::RowText(2), std::string(80, ' '));
    EXPECT_EQ(platform::RowText(25), std::string(80, ' '));
    EXPECT_EQ(steps, std::vector<std::string>{"reset"});
    EXPECT_FALSE(files.Has("RAVEL.INI"));
    EXPECT_EQ(files.Get("CUSTOMER.DBF"), c.bytes);
    EXPECT_EQ(files.OpenCount(), 0);
  }
}

TEST_F(DatabaseTest, IndexThatCannotBeReadIsReportedAndTheRunGoesOn) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "");
  const Bytes damaged(1024, '\xff');
  files.Put("CUSTOMER.NDX", damaged);
  Script({keys::kF10});
  // Only a missing index is fatal. Any other failure is shown and OpenIndexFile still returns
  // true, so the run reaches the main loop and ends with code 0.
  EXPECT_EQ(shell::RunProgram(""), 0);
  // The error waits for the first key on the main screen.
  EXPECT_EQ(Text(backend.at_key.at(0), 25, 1, 44), "ERROR:  120 File is not a valid NDX file    ");
  EXPECT_EQ(steps.back(), "main loop");
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_TRUE(files.Has("RAVEL.INI"));
  // The exit saves the settings but must not touch the index it could not read.
  EXPECT_EQ(files.Get("CUSTOMER.NDX"), damaged);
}

TEST_F(DatabaseTest, KeyExpressionThatDoesNotCompileIsReported) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME");
  MakeDatabase("OTHER", {"X"}, "");
  // An index whose key names a field the data file does not have.
  std::int16_t index = 0, status = 0, index_type = 3, unique = 0, key_length = 10, key_type = 0;
  // The blanks around the name show the trimming: the state holds "NOSUCH" below.
  std::string expression = "  NOSUCH ";
  // Making the index succeeds although the data file has no such field; the expression is first
  // refused when the program compiles it against the open data file.
  engine::OpenIndex(index, status, "OTHER", index_type, unique, expression, key_length, key_type, 1);
  ASSERT_EQ(status, 0);
  engine::CloseIndex(index, status);
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram("OTHER"), 0);
  EXPECT_EQ(shell::state.key_expression, "NOSUCH");
  ASSERT_FALSE(backend.at_wait.empty());
  // The first wait is the pause in CompileKeyExpression, straight after the notice and before the
  // main frame is drawn.
  const platform::Screen& notice = backend.at_wait.front();
  EXPECT_EQ(Text(notice, 25, 1, 56), "Index File currupt Please Use the Re-Index File Feature ");
  // Bright white on blue.
  EXPECT_EQ(shell::testing::Attr(notice, 25, 1), 0x1F);
  EXPECT_EQ(platform::headless.bells, 1);
  // The notice is still there on the main screen, instead of its prompt,
  // until the first key.
  EXPECT_EQ(Text(backend.at_key.at(0), 25, 1, 56), "Index File currupt Please Use the Re-Index File Feature ");
  EXPECT_EQ(Text(backend.at_key.at(0), 1, 5, 8), " Record ");
  EXPECT_EQ(steps.back(), "main loop");
}

TEST_F(DatabaseTest, AnInterruptedChangeOrRecordsPastTheCountAreToldAtOpen) {
  struct Case {
    const char* what;
    int mark;                   // header byte 14
    std::uint32_t count;        // header record count; the file holds 3 records
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"interrupted change", 1, 3, "Index File currupt Please Use the Re-Index File Feature"},
      {"records past the count", 0, 1, "CUSTOMER.DBF holds 2 records past its record count: changes refused"},
      {"interrupted append", 1, 2, "Index File currupt Please Use the Re-Index File Feature"},
      {"cut short", 0, 5, "CUSTOMER.DBF is cut short: 2 of its records missing, changes refused"},
      {"interrupted append cut short", 1, 5, "Index File currupt Please Use the Re-Index File Feature"},
      {"neither", 0, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.Remove("CUSTOMER.DBF");
    files.Remove("CUSTOMER.NDX");
    MakeDatabase("CUSTOMER", {"MILLER", "ADAMS", "JONES"}, "NAME");
    Bytes bytes = files.Get("CUSTOMER.DBF");
    bytes[14] = static_cast<std::uint8_t>(c.mark);
    bytes[4] = static_cast<std::uint8_t>(c.count);
    files.Put("CUSTOMER.DBF", bytes);
    platform::ResetHeadless();
    platform::SetBackend(&backend);
    backend.at_wait.clear();
    backend.at_key.clear();
    Script({keys::kF10});
    EXPECT_EQ(shell::RunProgram(""), 0);
    if (c.notice.empty()) {
      EXPECT_TRUE(backend.at_wait.empty());
    } else {
      ASSERT_FALSE(backend.at_wait.empty());
      EXPECT_EQ(Text(backend.at_wait.front(), 25, 1, static_cast<int>(c.notice.size()) + 1), c.notice + " ");
      EXPECT_EQ(Text(backend.at_key.at(0), 25, 1, static_cast<int>(c.notice.size())), c.notice);
    }
    // Nothing was changed: the exit leaves the file as it was.
    EXPECT_EQ(files.Get("CUSTOMER.DBF"), bytes);
  }
}

// An index whose root has a child outside the file or pointing back at the
// root opens with the index notice, as after an interrupted change.
TEST_F(DatabaseTest, AnIndexWhoseRootIsDamagedIsToldAtOpen) {
  std::vector<std::string> names;
  for (int n = 0; n < 60; ++n) names.push_back("N" + std::to_string(100 + n));
  MakeDatabase("CUSTOMER", names, "NAME");
  std::int16_t index = 0, status = 0, index_type = 0, unique = 0, key_length = 0, key_type = 0;
  std::string expression;
  engine::OpenIndex(index, status, "CUSTOMER", index_type, unique, expression, key_length, key_type, 0);
  ASSERT_EQ(status, 0);
  for (std::size_t n = 0; n < names.size(); ++n) {
    engine::AddKey(index, status, names[n] + std::string(10 - names[n].size(), ' '), n + 1.0);
    ASSERT_EQ(status, 0);
  }
  engine::CloseIndex(index, status);
  const Bytes sound = files.Get("CUSTOMER.NDX");
  const std::size_t root = 512u * (sound[0] | sound[1] << 8);
  ASSERT_NE(sound[root + 4], 0) << "the root is an interior node";
  for (const std::uint8_t child : {std::uint8_t(sound[0]), std::uint8_t(200)}) {
    SCOPED_TRACE(child);
    Bytes damaged = sound;
    damaged[root + 4] = child;
    files.Put("CUSTOMER.NDX", damaged);
    backend.at_wait.clear();
    backend.at_key.clear();
    Script({keys::kF10});
    EXPECT_EQ(shell::RunProgram(""), 0);
    ASSERT_FALSE(backend.at_wait.empty());
    EXPECT_EQ(Text(backend.at_wait.front(), 25, 1, 55), "Index File currupt Please Use the Re-Index File Feature");
    EXPECT_EQ(backend.at_wait.size(), 1u) << "told once";
    EXPECT_EQ(files.Get("CUSTOMER.NDX"), damaged);
  }
}

// What an interrupted Re-Index, Purge or create --index left beside the
// database is removed at the next start once the data file is seen whole,
// and row 25 says so; beside a data file that is not whole nothing is
// removed, and the line names the leftover that holds the records.
TEST_F(DatabaseTest, LeftoversOfAnInterruptedJobAreRemovedBesideAWholeDataFile) {
  constexpr const char* kRemoved = "Removed the temporary files of an interrupted Re-Index or Purge";
  constexpr const char* kAside = "The records are in CUSTOMER.DBF$, left by an interrupted Purge";
  constexpr const char* kIndexNotice = "Index File currupt Please Use the Re-Index File Feature";
  constexpr const char* kCutShort = "CUSTOMER.DBF is cut short: 1 of its records missing, changes refused";
  enum class Data { kWhole, kMarked, kCutShort };
  struct Case {
    const char* what;
    Data data;
    std::vector<std::string> leftovers;
    bool finished;  // the data file's leftover is a finished new data file
    std::vector<std::string> waits;  // row 25 at each wait of the open
    std::string first_key;           // row 25 at the first key read
    bool removed;
  };
  const std::vector<Case> cases = {
      {"none", Data::kWhole, {}, false, {}, "", false},
      {"Purge before its renames", Data::kWhole, {"CUSTOMER.DBF$", "CUSTOMER.NDX$", "CUSTOMER.NDX#"}, true, {},
       kRemoved, true},
      {"Re-Index before its rename", Data::kWhole, {"CUSTOMER.NDX$", "CUSTOMER.NDX#"}, false, {}, kRemoved, true},
      {"Purge between its renames", Data::kMarked, {"CUSTOMER.NDX$"}, false, {kIndexNotice, kRemoved}, kRemoved,
       true},
      {"cut short, finished copy", Data::kCutShort, {"CUSTOMER.DBF$", "CUSTOMER.NDX$"}, true, {kCutShort, kAside},
       kAside, false},
      {"cut short, unfinished copy", Data::kCutShort, {"CUSTOMER.DBF$"}, false, {kCutShort}, kCutShort, false},
  };
  const auto row25 = [](const platform::Screen& screen) {
    const std::string row = Text(screen, 25, 1, 80);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files.Names()) files.Remove(name);
    MakeDatabase("CUSTOMER", {"MILLER", "ADAMS", "JONES"}, "NAME");
    const Bytes whole = files.Get("CUSTOMER.DBF");
    Bytes data = whole;
    if (c.data == Data::kMarked) data[14] = 1;
    if (c.data == Data::kCutShort) data.resize(data.size() - 12);
    files.Put("CUSTOMER.DBF", data);
    for (const std::string& name : c.leftovers) files.Put(name, name == "CUSTOMER.DBF$" && c.finished ? whole : Bytes(600, 0));
    const Bytes index = files.Get("CUSTOMER.NDX");
    platform::ResetHeadless();
    platform::SetBackend(&backend);
    backend.at_wait.clear();
    backend.at_key.clear();
    Script({keys::kF10});
    EXPECT_EQ(shell::RunProgram(""), 0);
    std::vector<std::string> waits;
    for (const platform::Screen& screen : backend.at_wait) waits.push_back(row25(screen));
    EXPECT_EQ(waits, c.waits);
    ASSERT_FALSE(backend.at_key.empty());
    if (!c.first_key.empty()) {
      EXPECT_EQ(row25(backend.at_key.front()), c.first_key);
    }
    for (const std::string& name : c.leftovers) EXPECT_EQ(files.Has(name), !c.removed) << name;
    EXPECT_EQ(files.Get("CUSTOMER.DBF"), data);
    EXPECT_EQ(files.Get("CUSTOMER.NDX"), index);
  }
}

// A data file that does not open at all: the fatal line, and under it the
// finished new data file an interrupted Purge left, which is kept.
TEST_F(DatabaseTest, ADataFileThatDoesNotOpenNamesTheLeftoverHoldingTheRecords) {
  MakeDatabase("CUSTOMER", {"MILLER"}, "NAME");
  const Bytes finished = files.Get("CUSTOMER.DBF");
  files.Put("CUSTOMER.DBF$", finished);
  files.Put("CUSTOMER.NDX$", Bytes(1024, 0));
  files.Put("CUSTOMER.DBF", Bytes(64, 'x'));
  EXPECT_EQ(shell::RunProgram(""), 1);
  EXPECT_EQ(platform::TextAt(2, 1, 62), "The records are in CUSTOMER.DBF$, left by an interrupted Purge");
  EXPECT_EQ(files.Get("CUSTOMER.DBF$"), finished);
  EXPECT_TRUE(files.Has("CUSTOMER.NDX$"));
  files.Remove("CUSTOMER.DBF");
  platform::ResetScreen();
  EXPECT_EQ(shell::RunProgram(""), 1);
  EXPECT_EQ(platform::TextAt(1, 1, 41), "ERROR Opening Database File: CUSTOMER.DBF");
  EXPECT_EQ(platform::TextAt(2, 1, 62), "The records are in CUSTOMER.DBF$, left by an interrupted Purge");
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(DatabaseTest, MissingMemoFileIsReportedOnceAndTheRunGoesOn) {
  MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME", true);
  // The memo file was made together with the data file, so it is taken away again; the field list
  // still has a memo field and the program tries to open it.
  files.Remove("CUSTOMER.DBT");
  Script({keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 0);
  ASSERT_FALSE(backend.at_wait.empty());
  // A positive code gets a blank for its sign, and the code is followed by two blanks: one of its
  // own and one that begins the text.
  const std::string message = "ERROR: 2  while trying to open MEMO file: CUSTOMER.DBT";
  // Opening the memo file is the last step before the main loop, so its pause is the last wait.
  EXPECT_EQ(Text(backend.at_wait.back(), 25, 1, static_cast<int>(message.size()) + 1), message + " ");
  EXPECT_EQ(shell::state.memo_handle, 0);
  // Set even though the open failed, so a re-open in the same run does not try again or repeat the
  // message.
  EXPECT_TRUE(shell::state.memo_opened);
}

TEST_F(DatabaseTest, MemoFileOpensBesideTheDataFileAndClosesAtExit) {
  MakeDatabase("PARTS", {"BOLT"}, "NAME", true);
  Script({keys::kF10});
  // The extension in the tail must not get into the memo name: PARTS.DBF is cut at the dot and
  // gives PARTS.DBT.
  EXPECT_EQ(shell::RunProgram("PARTS.DBF"), 0);
  // A memo file that failed to open would have left a wait here.
  EXPECT_TRUE(backend.at_wait.empty());
  EXPECT_EQ(shell::state.memo_handle, 0);
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(DatabaseTest, ReopenAfterMaintenanceRereadsTheSettings) {
  MakeDatabase("CUSTOMER", {"ADAMS", "BAKER"}, "NAME", true);
  files.Put("RAVEL.INI", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0});
  // Re-indexing runs with data file and index closed, while the memo file stays open because
  // CloseDatabase leaves it alone.
  shell::hooks.reindex = [] {
    steps.push_back("reindex");
    EXPECT_EQ(shell::state.data_handle, 0);
    EXPECT_EQ(shell::state.index_handle, 0);
    EXPECT_NE(shell::state.memo_handle, 0);
  };
  // Config > Word Wrap changed to 120, then Options > Re-Index File, F10.
  Script({keys::kF1, keys::kLeft, keys::kLeft, keys::kLeft, keys::kDown, keys::kDown, keys::kEnter, keys::kLeft,
          keys::kEnter, keys::kF10});
  EXPECT_EQ(shell::RunProgram(""), 0);
  // "reset" comes once, as RunProgram does it before the open procedure; the other three repeat
  // because a re-open goes through that procedure from the top.
  const std::vector<std::string> expected = {"reset",   "fields", "browse", "main loop",
                                             "reindex", "fields", "browse", "main loop"};
  EXPECT_EQ(steps, expected);
  // Word Wrap was 120 only in memory. The re-open reads RAVEL.INI again, which is not written
  // before the exit, so the 100 in the file wins.
  EXPECT_EQ(shell::settings.word_wrap, 100);
  EXPECT_EQ(files.Get("RAVEL.INI")[16], 100);
  EXPECT_EQ(files.OpenCount(), 0);
}

// A failure while the exit procedure closes the files or writes RAVEL.INI
// stays on the error line until a key, and the exit code tells of it.
TEST_F(DatabaseTest, ExitFailuresStayUntilAKeyAndEndWithCodeOne) {
  struct Case {
    std::string what;
    bool change_a_record;     // the data file has a cached change to write at close
    engine::MemoryFiles::Call failing;
  };
  const std::vector<Case> cases = {
      {"data file", true, engine::MemoryFiles::Call::kWrite},
      {"RAVEL.INI", false, engine::MemoryFiles::Call::kWrite},
      {"closing the data file", false, engine::MemoryFiles::Call::kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning new contents keeps the object's address, so the engine's pointer from SetUp stays
    // good.
    files = engine::MemoryFiles{};
    MakeDatabase("CUSTOMER", {"ADAMS"}, "NAME");
    backend.at_key.clear();
    // Static, so the hook can use it without a capture. The initializer runs only once, which is
    // why the case is assigned on a line of its own.
    static const Case* current = nullptr;
    current = &c;
    // Takes the place of the hook from SetUp and runs after the database is open, so the failure
    // armed in it cannot hit the opening.
    shell::hooks.enter_browse = [] {
      if (current->change_a_record) {
        double recno = 1;
        // Same length as the stored record: the deletion mark, BAKER and 5 blanks make 11.
        engine::WriteRecord(shell::state.data_handle, shell::state.status, recno, " BAKER     ");
      }
      files_under_test->FailNth(1, 29, current->failing);
    };
    files_under_test = &files;
    // F10 starts the exit; "x" answers the key wait that ShowExitFailure makes after its error
    // line.
    Script({keys::kF10, "x"});
    EXPECT_EQ(shell::RunProgram(""), 1);
    // One read on the main screen and one on the error line. A third would mean that a second
    // failure was reported.
    ASSERT_EQ(backend.at_key.size(), 2u);
    EXPECT_EQ(Text(backend.at_key[1], 25, 1, 22), "ERROR:  29 Write fault");
    EXPECT_TRUE(platform::headless.keys.empty());
    // The cleared screen keeps the line, for the terminal after the end.
    EXPECT_EQ(platform::TextAt(1, 1, 23), "ERROR:  29 Write fault ");
    EXPECT_EQ(platform::RowText(2), std::string(80, ' '));
  }
}

TEST_F(DatabaseTest, DataFileCompanionsDropTheExtension) {
  // No run is needed, as DataFileCompanion works from state.data_name alone.
  shell::ResetState();
  shell::state.data_name = "PARTS.DBF";
  EXPECT_EQ(shell::DataFileCompanion(".DBT"), "PARTS.DBT");
  // With no dot to cut at, the whole name is kept.
  shell::state.data_name = "CUSTOMER";
  EXPECT_EQ(shell::DataFileCompanion(".HLP"), "CUSTOMER.HLP");
}

}  // namespace
