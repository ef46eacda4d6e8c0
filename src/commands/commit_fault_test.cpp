// Add, Modify and F8 on a file layer that fails, and a memo edited in Add
// and Modify (the text appended to the memo file, then the record pointed
// at it): every write and every sync
// each command makes fails in turn, at every place it makes one. After each
// the command has shown an error (the form staying open under it), and the
// files on disk, as a crash at that moment would leave them and as the
// program's exit leaves them, agree with each other or carry the mark that
// makes the next start ask for Re-Index. F1 once more after the failure
// (F8 once more) makes the change exactly once. What the screen says of a
// failed change agrees with the files, with a write or sync refused once,
// a full disk and a disk that refuses everything; and a power failure at
// any point keeps every confirmed change and marks what it cut in half (a
// record is left with its old memo or with the whole new one).
#include <gtest/gtest.h>

#include <algorithm>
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
// The same people with notes: ADAMS's memo, "old", in block 1 of TEST.DBT.
const std::vector<engine::NewField> kNotedFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"NOTES", 'M', 10, 0}};
const std::string kNoMemo(10, ' ');
const std::vector<std::string> kNotedPeople = {"SMITH   MA" + kNoMemo, "ADAMS   NY         1", "JONES   MA" + kNoMemo};
constexpr std::size_t kNotesAt = 11;  // in the record, after the deletion flag, NAME and STATE
const std::string kSoft = "\x8d\n";  // the soft line break after each line of a memo

// kModifyMemo types a new memo for ADAMS, kAddMemo a record with one.
enum class Command { kAdd, kModifyKey, kModifySameKey, kDelete, kModifyMemo, kAddMemo };

bool Noted(Command command) { return command == Command::kModifyMemo || command == Command::kAddMemo; }

struct Files {
  MemoryFiles::Bytes data, index, memo;  // memo: empty for the people without notes
};

// TEST.DBT with "old" in block 1; block 0 names block 2 as the next free.
MemoryFiles::Bytes OldMemoFile() {
  MemoryFiles::Bytes bytes(1024, 0);
  bytes[0] = 2;
  const std::string old = "old\x1a\x1a";
  std::copy(old.begin(), old.end(), bytes.begin() + 512);
  return bytes;
}

// The text of the memo that `reference` (a memo field) points at in `memo`,
// up to its end bytes; empty for a blank field, "?" and the bytes for a
// field that holds no block number (a record not whole, which the check of
// the data file judges); "<" and what is wrong for a memo not whole.
std::string MemoText(const MemoryFiles::Bytes& memo, const std::string& reference) {
  if (reference == kNoMemo) return "";
  if (reference.find_first_not_of(" 0123456789") != std::string::npos) return "?" + reference;
  const std::size_t at = std::stoul(reference) * 512;
  if (at >= memo.size()) return "<past the end>";
  const std::string text(memo.begin() + static_cast<long>(at), memo.end());
  const std::size_t end = text.find("\x1a\x1a");
  return end == std::string::npos ? "<no end>" : text.substr(0, end);
}

// The headless backend, keeping the screen and the files as they stand at
// every key read.
class Snapshots final : public platform::testing::HeadlessRelay {
 public:
  explicit Snapshots(const MemoryFiles& files) : files_(files) {}
  std::string ReadKey() override {
    screens.push_back(platform::screen);
    disks.push_back({files_.Get("TEST.DBF"), files_.Get("TEST.NDX"), files_.Get("TEST.DBT")});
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
  void TearDown() override {
    CloseMemo();
    DatabaseTest::TearDown();
  }
  void CloseMemo() {
    std::int16_t status = 0;
    if (shell::state.memo_handle != 0) engine::CloseMemo(shell::state.memo_handle, status, 0);
    shell::state.memo_handle = 0;
  }
  void CloseFiles() {
    CloseMemo();
    DatabaseTest::CloseFiles();
  }
  void StartOver() {
    CloseMemo();
    files.Remove("TEST.DBT");
    DatabaseTest::StartOver();
  }

  // The database of three people, index on NAME, opened as the program
  // opens it (mode 4, changed blocks wait in the cache) or without caching
  // (mode 0), with ADAMS highlighted; with their notes for the commands
  // that edit a memo.
  void Open(std::int16_t mode, Command command) {
    const bool noted = Noted(command);
    OpenDatabase(noted ? kNotedFields : kFields, noted ? kNotedPeople : kPeople, "NAME");
    CloseFiles();
    if (noted) files.Put("TEST.DBT", OldMemoFile());
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0, index_type = 0, unique = 0, key_length = 0, key_type = 0;
    std::string expression;
    engine::OpenData(s.data_handle, s.status, "TEST", type, mode);
    ASSERT_EQ(s.status, 0);
    engine::OpenIndex(s.index_handle, s.status, "TEST", index_type, unique, expression, key_length, key_type, mode);
    ASSERT_EQ(s.status, 0);
    if (noted) {
      engine::OpenMemo(s.memo_handle, s.status, "TEST", mode);
      ASSERT_EQ(s.status, 0);
    }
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
      case Command::kModifyMemo:
        // The memo line, its editor over "old", F1 there, then the save.
        Keys(K(keys::kDown) + K(keys::kDown) + K(keys::kF5) + "kept" + K(keys::kF1) + save);
        ModifyRecord();
        break;
      case Command::kAddMemo:
        Keys("ZED\rVT" + K(keys::kDown) + K(keys::kF5) + "note" + K(keys::kF1) + save);
        AddNewRecord();
        break;
    }
    return platform::headless.keys.empty();
  }
  // What the command leaves when it succeeded once (a memo field as the
  // text it points at, between brackets).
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
      case Command::kModifyMemo:
        return {" SMITH   MA[]", " ADAMS   NY[kept" + kSoft + "]", " JONES   MA[]"};
      case Command::kAddMemo:
        return {" SMITH   MA[]", " ADAMS   NY[old]", " JONES   MA[]", " ZED     VT[note" + kSoft + "]"};
    }
    return {};
  }

  Files OnDisk() const { return {files.Get("TEST.DBF"), files.Get("TEST.NDX"), files.Get("TEST.DBT")}; }

  // The check of `disk` in a file system of its own.
  static engine::testing::DatabaseCheck Check(const Files& disk) {
    MemoryFiles copy;
    copy.Put("TEST.DBF", disk.data);
    copy.Put("TEST.NDX", disk.index);
    if (!disk.memo.empty()) copy.Put("TEST.DBT", disk.memo);
    return engine::testing::CheckCopy(copy, "TEST.DBF", "TEST.NDX");
  }

  // The records of `disk` (those its count names that the file holds; the
  // check judges the rest), each memo field as the text it points at.
  static std::vector<std::string> Records(const Files& disk) {
    const std::uint32_t header = engine::dbf::Get16(&disk.data[8]);
    const std::uint32_t length = engine::dbf::Get16(&disk.data[10]);
    const auto held = static_cast<std::uint32_t>((disk.data.size() - std::min<std::size_t>(disk.data.size(), header)) / length);
    std::vector<std::string> records;
    for (std::uint32_t n = 0; n < std::min(engine::dbf::Get32(&disk.data[4]), held); ++n) {
      std::string record(disk.data.begin() + header + n * length, disk.data.begin() + header + (n + 1) * length);
      if (!disk.memo.empty()) {
        record = record.substr(0, kNotesAt) + "[" + MemoText(disk.memo, record.substr(kNotesAt)) + "]";
      }
      records.push_back(record);
    }
    return records;
  }
};

struct Kind {
  MemoryFiles::Call call;
  const char* name;
};

TEST_F(CommitFaultTest, EveryFailedWriteAndSyncIsShownAndLeavesTheFilesSoundOrMarked) {
  const Command commands[] = {Command::kAdd,    Command::kModifyKey,  Command::kModifySameKey,
                              Command::kDelete, Command::kModifyMemo, Command::kAddMemo};
  const Kind kinds[] = {{MemoryFiles::Call::kWrite, "write"}, {MemoryFiles::Call::kSync, "sync"}};
  const std::int16_t modes[] = {0, 4};
  int failures_tried = 0;
  for (const std::int16_t mode : modes) {
    for (const Command command : commands) {
      for (const Kind& kind : kinds) {
        // How many calls of the kind the command makes when nothing fails.
        Open(mode, command);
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
          Open(mode, command);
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

// Whether every memo field of `records` (as Records gives them) leads to a
// whole text.
bool MemosWhole(const std::vector<std::string>& records) {
  return std::none_of(records.begin(), records.end(),
                      [](const std::string& record) { return record.find("[<") != std::string::npos; });
}

// Every choice of the unsynced writes of the files (data, index, memo)
// that a power failure after `logged` changes may have kept: all of them
// while they are few, otherwise each file's first writes kept with the rest
// lost.
std::vector<MemoryFiles::Kept> Choices(const MemoryFiles& files, int logged) {
  const std::vector<std::string> names = {"TEST.DBF", "TEST.NDX", "TEST.DBT"};
  std::vector<int> unsynced, first;  // of each file, and its first bit among them all
  int total = 0;
  for (const std::string& name : names) {
    first.push_back(total);
    unsynced.push_back(files.UnsyncedAt(logged, name));
    total += unsynced.back();
  }
  const auto file = [names](const std::string& name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  std::vector<MemoryFiles::Kept> choices;
  constexpr int kExhaustive = 10;
  if (total <= kExhaustive) {
    for (unsigned mask = 0; mask < (1u << total); ++mask) {
      choices.push_back([mask, first, file](const std::string& name, int n) {
        return ((mask >> (first[file(name)] + n)) & 1u) != 0;
      });
    }
    return choices;
  }
  for (int data = 0; data <= unsynced[0]; ++data) {
    for (int index = 0; index <= unsynced[1]; ++index) {
      for (int memo = 0; memo <= unsynced[2]; ++memo) {
        const std::vector<int> kept = {data, index, memo};
        choices.push_back([kept, file](const std::string& name, int n) { return n < kept[file(name)]; });
      }
    }
  }
  return choices;
}

TEST_F(CommitFaultTest, APowerFailureAtEveryPointKeepsEveryConfirmedChangeAndReportsTheRest) {
  // The command, then the idle moment that takes the change mark off, then
  // the close; a power failure may come after any write, cut or sync of
  // them and keep any of the writes not yet synced.
  const Command commands[] = {Command::kAdd,    Command::kModifyKey,  Command::kModifySameKey,
                              Command::kDelete, Command::kModifyMemo, Command::kAddMemo};
  const std::int16_t modes[] = {0, 4};
  for (const std::int16_t mode : modes) {
    for (const Command command : commands) {
      SCOPED_TRACE("command " + std::to_string(static_cast<int>(command)) + ", mode " + std::to_string(mode));
      Open(mode, command);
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
          const Files disk{left["TEST.DBF"], left["TEST.NDX"], left["TEST.DBT"]};
          const engine::testing::DatabaseCheck check = Check(disk);
          ++losses;
          ASSERT_TRUE(MemosWhole(Records(disk))) << "a record points at a memo cut short";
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

// What the screen says after a failed save or deletion mark, read off row
// 25, and what the files hold then.
enum class Shown { kSaved, kRefused, kMayBeInFile };

TEST_F(CommitFaultTest, AChangeShownAsRefusedIsNotInTheFilesAndOneShownAsSavedIs) {
  // A write or a sync refused once (at each place the command makes one),
  // the disk full from each call of the command on, or every call refused
  // from each call on (until the files are closed). The form is left with
  // Esc after its failed F1.
  enum class Plan { kOnce, kFull, kEveryCall };
  struct Fault {
    const char* name;
    MemoryFiles::Call counted;  // the calls that are counted to the fault
    Plan plan;
  };
  const Fault faults[] = {{"write refused", MemoryFiles::Call::kWrite, Plan::kOnce},
                          {"sync refused", MemoryFiles::Call::kSync, Plan::kOnce},
                          {"disk full", MemoryFiles::Call::kAny, Plan::kFull},
                          {"every call refused", MemoryFiles::Call::kAny, Plan::kEveryCall}};
  const Command commands[] = {Command::kAdd,    Command::kModifyKey,  Command::kModifySameKey,
                              Command::kDelete, Command::kModifyMemo, Command::kAddMemo};
  const std::int16_t modes[] = {0, 4};
  std::map<Shown, int> outcomes;
  for (const std::int16_t mode : modes) {
    for (const Command command : commands) {
      for (const Fault& fault : faults) {
        Open(mode, command);
        const int before_calls = files.Calls(fault.counted);
        ASSERT_TRUE(Run(command));
        const int calls = files.Calls(fault.counted) - before_calls;
        StartOver();
        for (int nth = 1; nth <= calls; ++nth) {
          SCOPED_TRACE(std::string(fault.name) + " at " + std::to_string(nth) + " of " + std::to_string(calls) +
                       ", command " + std::to_string(static_cast<int>(command)) + ", mode " +
                       std::to_string(mode));
          Open(mode, command);
          const std::vector<std::string> before = Records(OnDisk());
          Snapshots snapshots(files);
          platform::SetBackend(&snapshots);
          switch (fault.plan) {
            case Plan::kOnce:
              files.FailNth(nth, engine::kWriteFault, fault.counted);
              break;
            case Plan::kFull:
              files.FillAt(nth);
              break;
            case Plan::kEveryCall:
              files.FreezeAt(nth);
              break;
          }
          bool saved = false;
          Files at_failure;
          platform::Screen screen;
          if (command == Command::kDelete) {
            saved = ToggleDeletion();
            at_failure = OnDisk();
            screen = platform::screen;
          } else {
            // A save that went through closes the form and leaves the Esc unread.
            saved = !Run(command, K(keys::kEsc));
            ASSERT_FALSE(snapshots.screens.empty());
            if (!saved) {
              at_failure = snapshots.disks.back();
              screen = snapshots.screens.back();
            }
          }
          platform::SetBackend(nullptr);
          files.FreezeAt(0);
          CloseFiles();
          files.FillAt(0);
          const Files closed = OnDisk();
          const std::string row25 = selection::testing::TextOf(screen, 25, 1, 80);
          const Shown shown = saved ? Shown::kSaved
                              : row25.find("the change may be in the file") != std::string::npos ? Shown::kMayBeInFile
                                                                                                   : Shown::kRefused;
          ++outcomes[shown];
          const engine::testing::DatabaseCheck at_exit = Check(closed);
          EXPECT_TRUE(at_exit.SoundOrMarked()) << at_exit.problem;
          switch (shown) {
            case Shown::kSaved:
              EXPECT_EQ(Records(closed), Expected(command));
              break;
            case Shown::kRefused: {
              EXPECT_EQ(row25.substr(0, 6), "ERROR:");
              EXPECT_EQ(Records(at_failure), before) << "refused, but in the file: " << row25;
              EXPECT_TRUE(Check(at_failure).SoundOrMarked()) << Check(at_failure).problem;
              EXPECT_EQ(Records(closed), before) << "refused, but in the file";
              break;
            }
            case Shown::kMayBeInFile:
              EXPECT_TRUE(Check(at_failure).marked);
              EXPECT_TRUE(at_exit.marked) << "the next start must ask for Re-Index";
              EXPECT_TRUE(Records(closed) == before || Records(closed) == Expected(command));
              break;
          }
          StartOver();
        }
      }
    }
  }
  EXPECT_GT(outcomes[Shown::kRefused], 0);
  EXPECT_GT(outcomes[Shown::kSaved], 0);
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
