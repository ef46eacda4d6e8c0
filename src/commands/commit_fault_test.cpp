// Add, Modify and F8 on a file layer that fails: every write and every sync
// each command makes fails in turn, at every place it makes one. After each
// the command has shown an error (the form staying open under it), and the
// files on disk, as a crash at that moment would leave them and as the
// program's exit leaves them, agree with each other or carry the mark that
// makes the next start ask for Re-Index. F1 once more after the failure
// (F8 once more) makes the change exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commands/add_modify.h"
#include "engine/database_test_support.h"
#include "engine/memfiles.h"
#include "engine/status.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/test_backend.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/test_support.h"
#include "shell/changes.h"

namespace records {
namespace {

using engine::MemoryFiles;
using selection::testing::DatabaseTest;
using selection::testing::Keys;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}};
const std::vector<std::string> kPeople = {"SMITH   MA", "ADAMS   NY", "JONES   MA"};

enum class Command { kAdd, kModifyKey, kModifySameKey, kDelete };

struct Files {
  MemoryFiles::Bytes data, index;
};

// The headless backend, keeping the screen and the files as they stand at
// every key read.
class Snapshots final : public platform::testing::HeadlessRelay {
 public:
  explicit Snapshots(const MemoryFiles& files) : files_(files) {}
  std::string ReadKey() override {
    screens.push_back(platform::screen);
    disks.push_back({files_.Get("TEST.DBF"), files_.Get("TEST.NDX")});
    return HeadlessRelay::ReadKey();
  }
  std::vector<platform::Screen> screens;
  std::vector<Files> disks;

 private:
  const MemoryFiles& files_;
};

std::string K(std::string_view key) { return std::string(key); }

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

  // Runs the command with its keys, `then` the keys for a form that stays
  // open after its F1 (F1 to try the save once more, Esc to leave). True
  // when it reported success (for the form: when it closed with every key
  // read).
  static bool Run(Command command, const std::string& then = "") {
    const std::string save = K(keys::kF1) + then;
    const bool again = !then.empty();
    switch (command) {
      case Command::kAdd:
        Keys("ZED\rVT" + save);
        AddNewRecord();
        break;
      case Command::kModifyKey:
        Keys(K(keys::kF3) + "ZED" + save);
        ModifyRecord();
        break;
      case Command::kModifySameKey:
        Keys(K(keys::kDown) + K(keys::kF3) + "VT" + save);
        ModifyRecord();
        break;
      case Command::kDelete:
        return ToggleDeletion() || (again && ToggleDeletion());
    }
    return platform::headless.keys.empty();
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

  // The check of `disk` in a file system of its own.
  static engine::testing::DatabaseCheck Check(const Files& disk) {
    MemoryFiles copy;
    copy.Put("TEST.DBF", disk.data);
    copy.Put("TEST.NDX", disk.index);
    return engine::testing::CheckCopy(copy, "TEST.DBF", "TEST.NDX");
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
        ASSERT_TRUE(Run(command));
        const int calls = files.Calls(kind.call) - before;
        EXPECT_GE(calls, 1);
        // The change is on the disk when the command returns.
        const Files committed = OnDisk();
        EXPECT_EQ(Records(committed), Expected(command));
        const engine::testing::DatabaseCheck check = Check(committed);
        EXPECT_EQ(check.problem, "");
        // The change mark stays set for the next change until the close.
        CloseFiles();
        EXPECT_EQ(Records(OnDisk()), Expected(command));
        EXPECT_FALSE(Check(OnDisk()).marked);
        StartOver();
        for (int nth = 1; nth <= calls; ++nth) {
          SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(nth) + " of " + std::to_string(calls) +
                       ", command " + std::to_string(static_cast<int>(command)) + ", mode " + std::to_string(mode));
          Open(mode);
          Snapshots snapshots(files);
          platform::SetBackend(&snapshots);
          files.FailNth(nth, engine::kWriteFault, kind.call);
          Files crashed = OnDisk();
          if (command == Command::kDelete) {
            EXPECT_FALSE(ToggleDeletion());
            EXPECT_EQ(platform::TextAt(25, 1, 6), "ERROR:");
            crashed = OnDisk();
            EXPECT_TRUE(ToggleDeletion());
          } else {
            // The form is still open at the key read after the failed F1,
            // with the error under it, and the second F1 saves.
            EXPECT_TRUE(Run(command, K(keys::kF1)));
            ASSERT_GE(snapshots.screens.size(), 2u);
            const std::size_t after_failure = snapshots.screens.size() - 1;
            EXPECT_EQ(selection::testing::TextOf(snapshots.screens[after_failure], 25, 1, 6), "ERROR:");
            crashed = snapshots.disks[after_failure];
          }
          platform::SetBackend(nullptr);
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

// Every choice of the unsynced writes of the two files that a power failure
// after `logged` changes may have kept: all of them while they are few,
// otherwise each file's writes kept or lost together and each file's
// first writes kept with the rest lost.
std::vector<MemoryFiles::Kept> Choices(const MemoryFiles& files, int logged) {
  const int data = files.UnsyncedAt(logged, "TEST.DBF");
  const int index = files.UnsyncedAt(logged, "TEST.NDX");
  const auto bit = [data](const std::string& name, int n) { return name == "TEST.DBF" ? n : data + n; };
  std::vector<MemoryFiles::Kept> choices;
  constexpr int kExhaustive = 10;
  if (data + index <= kExhaustive) {
    for (unsigned mask = 0; mask < (1u << (data + index)); ++mask) {
      choices.push_back([mask, bit](const std::string& name, int n) { return ((mask >> bit(name, n)) & 1u) != 0; });
    }
    return choices;
  }
  for (int kept_data = 0; kept_data <= data; ++kept_data) {
    for (int kept_index = 0; kept_index <= index; ++kept_index) {
      choices.push_back([kept_data, kept_index](const std::string& name, int n) {
        return n < (name == "TEST.DBF" ? kept_data : kept_index);
      });
    }
  }
  return choices;
}

TEST_F(CommitFaultTest, APowerFailureAtEveryPointKeepsEveryConfirmedChangeAndReportsTheRest) {
  // The command, then the idle moment that takes the change mark off, then
  // the close; a power failure may come after any write, cut or sync of
  // them and keep any of the writes not yet synced.
  const Command commands[] = {Command::kAdd, Command::kModifyKey, Command::kModifySameKey, Command::kDelete};
  const std::int16_t modes[] = {0, 4};
  for (const std::int16_t mode : modes) {
    for (const Command command : commands) {
      SCOPED_TRACE("command " + std::to_string(static_cast<int>(command)) + ", mode " + std::to_string(mode));
      Open(mode);
      const std::vector<std::string> before = Records(OnDisk());
      files.StartLog();
      ASSERT_TRUE(Run(command));
      const int confirmed = files.Logged();
      shell::SettleChanges();
      CloseFiles();
      EXPECT_FALSE(Check(OnDisk()).marked);
      int losses = 0;
      for (int logged = 0; logged <= files.Logged(); ++logged) {
        SCOPED_TRACE("after " + std::to_string(logged) + " of " + std::to_string(files.Logged()) +
                     " changes, the command's last at " + std::to_string(confirmed));
        for (const MemoryFiles::Kept& kept : Choices(files, logged)) {
          std::map<std::string, MemoryFiles::Bytes> left = files.AfterPowerLoss(logged, kept);
          const Files disk{left["TEST.DBF"], left["TEST.NDX"]};
          const engine::testing::DatabaseCheck check = Check(disk);
          ++losses;
          if (logged >= confirmed) {
            ASSERT_EQ(Records(disk), Expected(command)) << "a confirmed change lost";
            ASSERT_TRUE(check.SoundOrMarked()) << check.problem;
          } else if (!check.marked) {
            ASSERT_EQ(check.problem, "") << "unmarked files that disagree";
            const std::vector<std::string> records = Records(disk);
            ASSERT_TRUE(records == before || records == Expected(command)) << "half a change, unmarked";
          }
        }
      }
      EXPECT_GT(losses, files.Logged());
      StartOver();
    }
  }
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
    Snapshots snapshots(files);
    platform::SetBackend(&snapshots);
    if (command == Command::kDelete) {
      EXPECT_FALSE(Run(command));
    } else {
      Run(command, K(keys::kEsc));  // the form stays open under the refusal
      ASSERT_FALSE(snapshots.screens.empty());
    }
    const platform::Screen shown = command == Command::kDelete ? platform::screen : snapshots.screens.back();
    platform::SetBackend(nullptr);
    EXPECT_EQ(selection::testing::TextOf(shown, 25, 1, 72),
              "ERROR: TEST.DBF holds 1 record past its record count: changes refused   ");
    CloseFiles();
    EXPECT_EQ(OnDisk().data, before.data);
    EXPECT_EQ(OnDisk().index, before.index);
    StartOver();
  }
}

}  // namespace
}  // namespace records
