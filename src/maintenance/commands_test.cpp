// Re-Index File and Purge Records chosen from the Options menu in whole runs
// of the program over real files: the field pick list, the work, the
// re-open on the new files, and the selection kept across a purge.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
}  // namespace maintenance
