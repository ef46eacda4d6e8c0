// Add, Modify and F8 on a file layer that fails: every write and every sync
// each command makes fails in turn, at every place it makes one. After each
// the command has shown an error, and the files on disk, as a crash at that
// moment would leave them and as the program's exit leaves them, agree with
// each other or carry the mark that makes the next start ask for Re-Index.
// Saving once more after the failure does the change exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/database_test_support.h"
#include "engine/memfiles.h"
#include "engine/status.h"
#include "platform/screen.h"
#include "records/add_modify.h"
#include "records/browse.h"
#include "records/field_table.h"
#include "selection/test_support.h"

namespace records {
namespace {

using engine::MemoryFiles;
using selection::testing::DatabaseTest;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}};
const std::vector<std::string> kPeople = {"SMITH   MA", "ADAMS   NY", "JONES   MA"};

enum class Command { kAdd, kModifyKey, kModifySameKey, kDelete };

struct Files {
  MemoryFiles::Bytes data, index;
};

class CommitFaultTest : public DatabaseTest {
 protected:
  // The database of three people, index on NAME, opened as the program
  // opens it (mode 4, changed blocks wait in the cache) or without caching
  // (mode 0), with ADAMS highlighted.
  void Open(std::int16_t mode) {
    OpenDatabase(kFields, kPeople, "NAME");
    CloseFiles();
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0, index_type = 0, unique = 0, key_length = 0, key_type = 0;
    std::string expression;
    engine::OpenData(s.data_handle, s.status, "TEST", type, mode);
    ASSERT_EQ(s.status, 0);
    engine::OpenIndex(s.index_handle, s.status, "TEST", index_type, unique, expression, key_length, key_type, mode);
    ASSERT_EQ(s.status, 0);
    OpenWindow();
    HighlightRow();
    ASSERT_EQ(browse.rows[1].recno, 2);
  }

  // Runs the command; 0 when it reported success.
  static std::int16_t Run(Command command) {
    switch (command) {
      case Command::kAdd:
        TakeRawValue(1, "ZED     ");
        TakeRawValue(2, "VT");
        return SaveNew();
      case Command::kModifyKey:
      case Command::kModifySameKey:
        EXPECT_TRUE(LoadValues());
        TakeRawValue(command == Command::kModifyKey ? 1 : 2, command == Command::kModifyKey ? "ZED     " : "VT");
        return SaveModified();
      case Command::kDelete:
        return ToggleDeletion() ? 0 : 1;
    }
    return 1;
  }

  // What the command leaves when it succeeded once.
  static std::vector<std::string> Expected(Command command) {
    switch (command) {
      case Command::kAdd:
        return {" SMITH   MA", " ADAMS   NY", " JONES   MA", " ZED     VT"};
      case Command::kModifyKey:
        return {" SMITH   MA", " ZED     NY", " JONES   MA"};
      case Command::kModifySameKey:
        return {" SMITH   MA", " ADAMS   VT", " JONES   MA"};
      case Command::kDelete:
        return {" SMITH   MA", "*ADAMS   NY", " JONES   MA"};
    }
    return {};
  }

  Files OnDisk() const { return {files.Get("TEST.DBF"), files.Get("TEST.NDX")}; }

  // The check of `disk` in a file system of its own (the engine's files
  // are closed by then).
  static engine::testing::DatabaseCheck Check(const Files& disk) {
    MemoryFiles scratch;
    scratch.Put("TEST.DBF", disk.data);
    scratch.Put("TEST.NDX", disk.index);
    engine::SetFiles(&scratch);
    const engine::testing::DatabaseCheck check = engine::testing::CheckDatabase("TEST.DBF", "TEST.NDX");
    engine::SetFiles(nullptr);
    return check;
  }

  static std::vector<std::string> Records(const Files& disk) {
    const std::uint32_t header = engine::dbf::Get16(&disk.data[8]);
    const std::uint32_t length = engine::dbf::Get16(&disk.data[10]);
    std::vector<std::string> records;
    for (std::uint32_t n = 0; n < engine::dbf::Get32(&disk.data[4]); ++n) {
      records.emplace_back(disk.data.begin() + header + n * length, disk.data.begin() + header + (n + 1) * length);
    }
    return records;
  }

  // A fresh fixture without the files of the case before.
  void StartOver() {
    TearDown();
    files.Remove("TEST.DBF");
    files.Remove("TEST.NDX");
    SetUp();
  }
};

struct Kind {
  MemoryFiles::Call call;
  const char* name;
};

TEST_F(CommitFaultTest, EveryFailedWriteAndSyncIsShownAndLeavesTheFilesSoundOrMarked) {
  const Command commands[] = {Command::kAdd, Command::kModifyKey, Command::kModifySameKey, Command::kDelete};
  const Kind kinds[] = {{MemoryFiles::Call::kWrite, "write"}, {MemoryFiles::Call::kSync, "sync"}};
  const std::int16_t modes[] = {0, 4};
  int failures_tried = 0;
  for (const std::int16_t mode : modes) {
    for (const Command command : commands) {
      for (const Kind& kind : kinds) {
        // How many calls of the kind the command makes when nothing fails.
        Open(mode);
        const int before = files.Calls(kind.call);
        ASSERT_EQ(Run(command), 0);
        const int calls = files.Calls(kind.call) - before;
        EXPECT_GE(calls, 1);
        CloseFiles();
        EXPECT_EQ(Records(OnDisk()), Expected(command));
        StartOver();
        for (int nth = 1; nth <= calls; ++nth) {
          SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(nth) + " of " + std::to_string(calls) +
                       ", command " + std::to_string(static_cast<int>(command)) + ", mode " + std::to_string(mode));
          Open(mode);
          files.FailNth(nth, engine::kWriteFault, kind.call);
          EXPECT_NE(Run(command), 0);
          EXPECT_EQ(platform::TextAt(25, 1, 6), "ERROR:");
          const Files crashed = OnDisk();
          // Saving once more, then the exit procedure's close.
          shell::state.message_pending = false;
          EXPECT_EQ(Run(command), 0);
          CloseFiles();
          const Files closed = OnDisk();
          const engine::testing::DatabaseCheck at_crash = Check(crashed);
          EXPECT_TRUE(at_crash.SoundOrMarked()) << at_crash.problem;
          const engine::testing::DatabaseCheck at_exit = Check(closed);
          EXPECT_TRUE(at_exit.SoundOrMarked()) << at_exit.problem;
          if (!at_exit.marked) {
            EXPECT_EQ(Records(closed), Expected(command));
          }
          ++failures_tried;
          StartOver();
        }
      }
    }
  }
  EXPECT_GE(failures_tried, 16);
}

TEST_F(CommitFaultTest, AFileWithRecordsPastItsCountIsNeverChanged) {
  const Command commands[] = {Command::kAdd, Command::kModifyKey, Command::kDelete};
  for (const Command command : commands) {
    SCOPED_TRACE(static_cast<int>(command));
    OpenDatabase(kFields, kPeople, "NAME");
    CloseFiles();
    MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
    engine::dbf::Put32(bytes.data() + 4, 2);  // JONES lies past the count
    files.Put("TEST.DBF", bytes);
    const Files before = OnDisk();
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0, index_type = 0, unique = 0, key_length = 0, key_type = 0;
    std::string expression;
    engine::OpenData(s.data_handle, s.status, "TEST", type, 4);
    engine::OpenIndex(s.index_handle, s.status, "TEST", index_type, unique, expression, key_length, key_type, 4);
    ReadCounts();
    OpenWindow();
    browse.cursor = 1;
    HighlightRow();
    ASSERT_NE(browse.rows[1].recno, 0);
    EXPECT_NE(Run(command), 0);
    EXPECT_EQ(platform::RowText(25).substr(0, 72),
              "ERROR: TEST.DBF holds 1 record past its record count: changes refused   ");
    CloseFiles();
    EXPECT_EQ(OnDisk().data, before.data);
    EXPECT_EQ(OnDisk().index, before.index);
    StartOver();
  }
}

}  // namespace
}  // namespace records
