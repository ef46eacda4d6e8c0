// The commands that act on the current record, run from the main screen of
// a whole program run after a selection that matched nothing: the browse
// window is empty, while the record buffer still holds the record that was
// highlighted before the selection.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/record_form.h"
#include "platform/keys.h"
#include "printing/labels.h"
#include "printing/layout_test_support.h"
#include "printing/letters.h"
#include "printing/record_printout.h"
#include "selection/test_support.h"
#include "shell/database.h"
#include "shell/hooks.h"

namespace printing {
namespace {

namespace keys = platform::keys;
using selection::testing::TextOf;

struct Case {
  const char* name;
  std::vector<std::string_view> keys;  // on the empty main screen
  const char* prompt;                  // on row 25 at the last of them
  int bells;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Every command beeps and does nothing, but F8 and Delete Record, which do
// nothing without a beep, and Modify Record, whose refusal is the
// blank-record message.
const Case kCases[] = {
    {"Enter", {keys::kEnter}, "Press F1 - Menu.", 1},
    {"DisplayRecord", {keys::kF1, keys::kDown, keys::kDown, keys::kDown, keys::kEnter}, "DISPLAY Current Record", 1},
    {"PrintRecord", {keys::kF1, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter},
     "PRINT Current Record on first line printer (LPT1)", 1},
    {"MailingLabel", {keys::kF1, keys::kRight, keys::kRight, keys::kDown, keys::kDown, keys::kDown, keys::kEnter},
     "PRINT Mailing Label For Currently Selected Record ", 1},
    {"LetterCurrentRecord",
     {keys::kF1, keys::kRight, keys::kRight, keys::kRight, keys::kDown, keys::kDown, keys::kEnter},
     "PRINT Letter For Currently Selected Record ", 1},
    {"ModifyRecord", {keys::kF1, keys::kDown, keys::kEnter}, "MODIFY Current Record", 1},
    {"F8", {keys::kF8}, "Press F1 - Menu.", 0},
    {"DeleteRecord", {keys::kF1, keys::kDown, keys::kDown, keys::kEnter}, "DELETE/UNDELETE Current Record", 0},
};

class EmptyWindowTest : public selection::testing::DatabaseTest, public ::testing::WithParamInterface<Case> {
 protected:
  testing::ScriptedPrinter printer;

  void SetUp() override {
    DatabaseTest::SetUp();
    PrepareRun({{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}}, {"SMITH   MA", "ADAMS   NY", "JONES   MA"}, "NAME");
    shell::hooks.display_record = records::DisplayRecord;
    shell::SetCommand(shell::Command::kDisplayRecord, records::DisplayRecord);
    shell::SetCommand(shell::Command::kPrintRecord, PrintRecord);
    shell::SetCommand(shell::Command::kMailingLabel, PrintMailingLabel);
    shell::SetCommand(shell::Command::kLetterCurrent, PrintLetterCurrent);
    platform::SetPrinter(&printer);
  }

  void TearDown() override {
    platform::SetPrinter(nullptr);
    DatabaseTest::TearDown();
  }

  // Whether some record of the data file carries the deletion mark.
  static bool AnyRecordMarked() {
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0;
    const std::int16_t mode = 0;
    engine::OpenData(s.data_handle, s.status, "TEST", type, mode);
    EXPECT_EQ(s.status, 0);
    bool marked = false;
    for (double recno = 1; recno <= 3; ++recno) marked = marked || Record(recno)[0] == '*';
    return marked;
  }
};

TEST_P(EmptyWindowTest, TheCommandLeavesTheScreenTheFilesAndThePrinterAlone) {
  const Case& c = GetParam();
  // Specific Record on STATE "ZZ", then the command, then F10.
  for (std::string_view key : {keys::kF1, keys::kRight, keys::kDown, keys::kEnter, keys::kDown, keys::kEnter})
    platform::ScriptKey(key);
  platform::ScriptKeys("ZZ\r");
  for (std::string_view key : c.keys) platform::ScriptKey(key);
  platform::ScriptKey(keys::kF10);
  ASSERT_EQ(shell::RunProgram("TEST"), 0);

  const platform::Screen& before = probe.seen[probe.seen.size() - 1 - c.keys.size()];
  const platform::Screen& after = probe.seen.back();  // at F10
  EXPECT_EQ(TextOf(before, 5, 1, 8), "        ");
  EXPECT_EQ(TextOf(before, 25, 1, 16), "Press F1 - Menu.");
  // The item chosen: its description (centred) or the main prompt on row 25.
  EXPECT_NE(TextOf(probe.seen[probe.seen.size() - 2], 25, 1, platform::kColumns).find(c.prompt), std::string::npos);
  for (int row = 1; row <= platform::kRows; ++row) {
    EXPECT_EQ(TextOf(after, row, 1, platform::kColumns), TextOf(before, row, 1, platform::kColumns)) << "row " << row;
  }
  EXPECT_EQ(platform::headless.bells, c.bells);
  EXPECT_EQ(printer.checks, 0);
  EXPECT_EQ(printer.jobs_ended, 0);
  EXPECT_EQ(printer.bytes, "");
  EXPECT_FALSE(AnyRecordMarked());
}

INSTANTIATE_TEST_SUITE_P(Commands, EmptyWindowTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace printing
