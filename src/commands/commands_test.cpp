// The selection and record commands wired into the shell: whole runs of the
// program over a database in memory, from the open procedure's fill to F10.
#include "commands/commands.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "selection/test_support.h"
#include "shell/database.h"

namespace selection {
namespace {

using testing::DatabaseTest;
using testing::Keys;
using testing::TextOf;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}};

std::string K(std::string_view key) { return std::string(key); }

class CommandsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    PrepareRun(kFields, {"SMITH   MA", "ADAMS   NY", "JONES   MA", "BAKER   CA"}, "NAME", true);
  }

  // Opens the files again after the run, as the program left them.
  void Reopen() {
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0;
    const std::int16_t mode = 0;
    engine::OpenData(s.data_handle, s.status, "TEST", type, mode);
    ASSERT_EQ(s.status, 0);
    ReadCounts();
    std::int16_t unique = 0;
    std::int16_t key_length = 0;
    std::int16_t key_type = 0;
    std::string expression;
    engine::OpenIndex(s.index_handle, s.status, "TEST", type, unique, expression, key_length, key_type, mode);
    ASSERT_EQ(s.status, 0);
    std::string result_type;
    engine::CompileExpression(s.data_handle, s.status, "NAME", s.compiled_key, result_type);
  }
};

TEST_F(CommandsTest, OpenShowsTheIndexOrderAndSpecificRecordNarrowsIt) {
  Keys(K(keys::kF1) + K(keys::kRight) + K(keys::kDown) + "\r" + K(keys::kDown) + "\rMA\r" + K(keys::kF10));
  EXPECT_EQ(shell::RunProgram("TEST"), 0);
  // The first key read is on the main screen after the open.
  const platform::Screen& opened = probe.seen[0];
  EXPECT_EQ(TextOf(opened, 3, 1, 15), "NAME     STATE ");
  EXPECT_EQ(TextOf(opened, 5, 1, 8), "ADAMS   ");
  EXPECT_EQ(testing::AttrOf(opened, 5, 1), 0xF0);
  EXPECT_EQ(TextOf(opened, 8, 1, 8), "SMITH   ");
  // The last key read (F10): the selection on screen.
  const platform::Screen& selected = probe.seen.back();
  EXPECT_EQ(TextOf(selected, 5, 1, 8), "JONES   ");
  EXPECT_EQ(TextOf(selected, 6, 1, 8), "SMITH   ");
  EXPECT_EQ(TextOf(selected, 7, 1, 8), "        ");
  EXPECT_EQ(TextOf(selected, 25, 1, 16), "Press F1 - Menu.");
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"MA\"");
}

TEST_F(CommandsTest, AddModifyAndDeleteFromTheMenusKeepTheFilesInStep) {
  // Add ALLEN; Modify the highlighted ADAMS to AARON; F8 marks it; Select >
  // All Records shows the new order.
  Keys(K(keys::kF1) + "\rALLEN\rVT" + K(keys::kF1) +                        // Add
       K(keys::kF1) + K(keys::kDown) + "\r" + K(keys::kF3) + "AARON" + K(keys::kF1) +  // Modify
       K(keys::kF8) +                                                         // delete mark
       K(keys::kF1) + K(keys::kRight) + "\r" +                                // All Records
       K(keys::kF10));
  EXPECT_EQ(shell::RunProgram("TEST"), 0);
  const platform::Screen& last = probe.seen.back();
  EXPECT_EQ(TextOf(last, 5, 1, 8), "AARON   ");
  EXPECT_EQ(TextOf(last, 6, 1, 8), "ALLEN   ");
  EXPECT_EQ(TextOf(last, 25, 36, 7), "DELETED");
  Reopen();
  EXPECT_EQ(shell::state.record_count, 5);
  EXPECT_EQ(Record(2), "*AARON   NY");
  EXPECT_EQ(Record(5), " ALLEN   VT");
  ExpectIndexAgrees();
}

TEST_F(CommandsTest, EscapeInTheFieldListKeepsThePullDownOpen) {
  Keys(K(keys::kF1) + K(keys::kRight) + K(keys::kDown) + "\r" + K(keys::kEsc) + K(keys::kEsc) + K(keys::kF10));
  EXPECT_EQ(shell::RunProgram("TEST"), 0);
  // After Esc in the list the Select menu is still there.
  const platform::Screen& menu = probe.seen[probe.seen.size() - 2];
  EXPECT_EQ(TextOf(menu, 4, 13, 17), " Specific Record ");
  EXPECT_EQ(TextOf(probe.seen.back(), 5, 1, 8), "ADAMS   ");
}

TEST_F(CommandsTest, SpecificRecordOnAnEmptyDatabaseAsksForNoField) {
  CloseFiles();
  files.Remove("TEST.DBF");
  files.Remove("TEST.NDX");
  OpenDatabase(kFields, {}, "NAME", true);
  CloseFiles();
  shell::ResetState();
  Keys(K(keys::kF1) + K(keys::kRight) + K(keys::kDown) + "\r" + K(keys::kF10));
  EXPECT_EQ(shell::RunProgram("TEST"), 0);
  // Straight back on the main screen: no list, no menu, no error.
  const platform::Screen& last = probe.seen.back();
  EXPECT_EQ(TextOf(last, 25, 1, 16), "Press F1 - Menu.");
  EXPECT_EQ(TextOf(last, 4, 13, 17), std::string(17, '\xcd'));
  EXPECT_EQ(TextOf(last, 10, 34, 12), std::string(12, ' '));
}

}  // namespace
}  // namespace selection
