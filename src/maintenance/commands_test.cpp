// Re-Index File and Purge Records chosen from the Options menu in whole runs
// of the program over real files: the field pick list, the work, the
// re-open on the new files, and the selection kept across a purge.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "maintenance/purge.h"
#include "maintenance/reindex.h"
#include "maintenance/test_support.h"
#include "platform/keys.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "shell/database.h"
#include "shell/hooks.h"
#include "shell/test_support.h"

namespace maintenance {
namespace {

namespace keys = platform::keys;
using shell::testing::Text;
using testing::Entry;
using testing::MaintenanceTest;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}};
const std::vector<std::string> kRows = {" SMITH   MA", " ADAMS   NY", "*JONES   MA", " BAKER   CA", " CLARK   MA"};

void ResetForRun() {
  records::ResetFieldTable();
  records::ResetRecordState();
  records::ResetFieldEditor();
  selection::ResetSelectionScreens();
}

class CommandsTest : public MaintenanceTest {
 protected:
  shell::testing::RecordingBackend backend;

  void SetUp() override {
    MaintenanceTest::SetUp();
    MakeDatabase(kFields, kRows, "NAME");
    shell::ResetState();
    shell::hooks.reset_program_tables = ResetForRun;
    shell::hooks.build_field_table = records::BuildFieldTable;
    selection::WireSelection();
    shell::hooks.reindex = ReIndex;
    shell::hooks.purge = Purge;
    platform::SetBackend(&backend);
  }

  static void Keys(const std::vector<std::string_view>& script) {
    for (std::string_view key : script) platform::ScriptKey(key);
  }
  static void OpenOptions() { Keys({keys::kF1, keys::kRight, keys::kRight, keys::kRight, keys::kRight}); }

  // The names in browse rows 1..n of a screen.
  static std::vector<std::string> Browse(const platform::Screen& screen, int rows) {
    std::vector<std::string> names;
    for (int row = 5; row < 5 + rows; ++row) names.push_back(Text(screen, row, 1, 8));
    return names;
  }
};

TEST_F(CommandsTest, ReIndexOnThePickedFieldAndTheBrowseFollowsIt) {
  OpenOptions();
  Keys({keys::kEnter, keys::kDown, keys::kEnter, keys::kF10});
  EXPECT_EQ(shell::RunProgram("CUST"), 0);
  // The last key (F10) was read on the re-opened main screen.
  const platform::Screen& after = backend.at_key.back();
  EXPECT_EQ(Browse(after, 5),
            (std::vector<std::string>{"BAKER   ", "SMITH   ", "JONES   ", "CLARK   ", "ADAMS   "}));
  EXPECT_EQ(Text(after, 25, 1, 16), "Press F1 - Menu.");
  const IndexView view = ReadIndex();
  EXPECT_EQ(view.expression, " STATE      ");
  EXPECT_EQ(view.entries, (std::vector<Entry>{{"CA", 4}, {"MA", 1}, {"MA", 3}, {"MA", 5}, {"NY", 2}}));
}

TEST_F(CommandsTest, EscInThePickListLeavesTheIndexAlone) {
  const std::string before = FileBytes("CUST.NDX");
  OpenOptions();
  Keys({keys::kEnter, keys::kEsc, keys::kEsc, keys::kF10});
  EXPECT_EQ(shell::RunProgram("CUST"), 0);
  EXPECT_EQ(FileBytes("CUST.NDX"), before);
}

TEST_F(CommandsTest, PurgeKeepsTheSelectionForTheReopenedBrowse) {
  // Select > Specific Record: STATE = MA; then Options > Purge Records.
  Keys({keys::kF1, keys::kRight, keys::kDown, keys::kEnter, keys::kDown, keys::kEnter, "M", "A", keys::kEnter});
  OpenOptions();
  Keys({keys::kDown, keys::kEnter, keys::kF10});
  EXPECT_EQ(shell::RunProgram("CUST"), 0);
  const platform::Screen& after = backend.at_key.back();
  EXPECT_EQ(Browse(after, 3), (std::vector<std::string>{"CLARK   ", "SMITH   ", "        "}));
  EXPECT_EQ(Records(), (std::vector<std::string>{" SMITH   MA", " ADAMS   NY", " BAKER   CA", " CLARK   MA"}));
  EXPECT_EQ(ReadIndex().entries,
            (std::vector<Entry>{{"ADAMS   ", 2}, {"BAKER   ", 3}, {"CLARK   ", 4}, {"SMITH   ", 1}}));
}

TEST_F(CommandsTest, PurgeUnderASelectionWhoseCandidatesWereFoundShowsTheRecordsAtTheirNewNumbers) {
  // 100 deleted records, then 1,200 of which four live in MA: the fills
  // before and after the purge meet enough misses to read the whole file
  // once for the selection's candidates, and the purge moves every kept
  // record down by 100.
  std::vector<std::string> rows;
  for (int r = 1; r <= 1300; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d   ", r);
    rows.push_back((r <= 100 ? "*" : " ") + std::string(name, 8) + (r > 1100 && r % 50 == 0 ? "MA" : "NY"));
  }
  MakeDatabase(kFields, rows, "NAME");
  Keys({keys::kF1, keys::kRight, keys::kDown, keys::kEnter, keys::kDown, keys::kEnter, "M", "A", keys::kEnter});
  OpenOptions();
  Keys({keys::kDown, keys::kEnter, keys::kF10});
  EXPECT_EQ(shell::RunProgram("CUST"), 0);
  EXPECT_TRUE(selection::state.candidates.made);
  EXPECT_EQ(Browse(backend.at_key.back(), 5),
            (std::vector<std::string>{"N1150   ", "N1200   ", "N1250   ", "N1300   ", "        "}));
  EXPECT_EQ(Records().size(), 1200u);
}

// A database the program cannot write: every change is refused at once
// with one line naming the file and why, and the files stay as they were.
// Re-Index still builds the index when only the data file is read-only.
TEST_F(CommandsTest, AFileOrFolderThatCannotBeWrittenRefusesEveryChangeWithItsLine) {
  struct Case {
    const char* what;
    std::set<std::string> denied;
    bool folder;
    std::string start;     // the line at start, empty for none
    std::string purge;     // the line that refuses Purge
    std::string reindex;   // the line that refuses Re-Index, empty when it runs
  };
  const std::vector<Case> cases = {
      {"index", {"CUST.NDX"}, false, "Read-only: CUST.NDX: the file cannot be written",
       "Read-only: CUST.NDX: the file cannot be written", "Cannot replace CUST.NDX: the file cannot be written"},
      {"data file", {"CUST.DBF"}, false, "Read-only: CUST.DBF: the file cannot be written",
       "Read-only: CUST.DBF: the file cannot be written", ""},
      {"folder", {}, true, "Read-only: CUST.DBF: its folder cannot be written",
       "Read-only: CUST.DBF: its folder cannot be written", "Cannot replace CUST.NDX: its folder cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDatabase(kFields, kRows, "NAME");
    const std::string data = FileBytes("CUST.DBF");
    const std::string index = FileBytes("CUST.NDX");
    testing::FaultyFiles denying(*files);
    denying.denied = c.denied;
    denying.folder_denied = c.folder;
    engine::SetFiles(&denying);
    backend.at_key.clear();
    // F8, Add and Modify, each refused.
    Keys({keys::kF8, keys::kF1, keys::kEnter, keys::kF1, keys::kDown, keys::kEnter});
    OpenOptions();
    Keys({keys::kDown, keys::kEnter});  // Purge
    OpenOptions();
    Keys({keys::kEnter, keys::kEnter, keys::kF10, keys::kF10});  // Re-Index (on NAME when it runs)
    EXPECT_EQ(shell::RunProgram("CUST"), 0);
    engine::SetFiles(files.get());
    // Every line row 25 showed while a key was awaited.
    std::set<std::string> shown;
    for (const platform::Screen& screen : backend.at_key) {
      const std::string row = Text(screen, 25, 1, 80);
      shown.insert(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    for (const std::string& line : {c.start, c.purge, c.reindex}) {
      if (!line.empty()) {
        EXPECT_EQ(shown.count("ERROR: " + line), 1u) << line;
      }
    }
    EXPECT_EQ(FileBytes("CUST.DBF"), data);
    if (!c.reindex.empty()) {
      EXPECT_EQ(FileBytes("CUST.NDX"), index);
    }
    EXPECT_FALSE(FileExists("CUST.NDX$"));
    EXPECT_FALSE(FileExists("CUST.DBF$"));
    shell::ResetState();
    platform::ResetHeadless();
    platform::SetBackend(&backend);
  }
}

// An index name that leads to the data file or to the memo file (typed on
// the command line, or through a link) is never replaced: Re-Index and
// Purge are refused with one line, and every file stays as it was.
TEST_F(CommandsTest, AnIndexNameThatLeadsToTheDataOrMemoFileIsNeverReplaced) {
  std::ofstream(folder + "/CUST.DBT", std::ios::binary) << std::string(512, '\0') << "note\x1a";
  std::filesystem::create_symlink("CUST.DBF", folder + "/OTHER.NDX");
  struct Case {
    const char* tail;
    std::string line;
  };
  const Case cases[] = {
      {"CUST CUST.DBF", "Cannot replace CUST.DBF: it is the data file"},
      {"CUST CUST.DBT", "Cannot replace CUST.DBT: it is the memo file"},
      {"CUST OTHER", "Cannot replace OTHER.NDX: it is the data file"},
  };
  const std::string data = FileBytes("CUST.DBF");
  const std::string memo = FileBytes("CUST.DBT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    backend.at_key.clear();
    OpenOptions();
    Keys({keys::kEnter});  // Re-Index
    OpenOptions();
    Keys({keys::kDown, keys::kEnter, keys::kF10, keys::kF10});  // Purge
    EXPECT_EQ(shell::RunProgram(c.tail), 0);
    int refusals = 0;
    for (const platform::Screen& screen : backend.at_key) {
      refusals += Text(screen, 25, 1, static_cast<int>(c.line.size()) + 7) == "ERROR: " + c.line;
    }
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(FileBytes("CUST.DBF"), data);
    EXPECT_EQ(FileBytes("CUST.DBT"), memo);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/OTHER.NDX"));
    shell::ResetState();
    platform::ResetHeadless();
    platform::SetBackend(&backend);
  }
}

}  // namespace
}  // namespace maintenance
