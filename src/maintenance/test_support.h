// Test fixtures of the maintenance commands: a database of real files in a
// temporary folder, opened and closed again the way the shell leaves it
// before Re-Index or Purge, a headless screen and keyboard, and readers of
// the data file and the index through the engine.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/data.h"
#include "engine/database_test_support.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/hooks.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace maintenance::testing {

struct Entry {
  std::string key;
  double recno = 0;
  bool operator==(const Entry&) const = default;
};

class MaintenanceTest : public ::testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
    char name[] = "/tmp/ravel-maint-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    files = std::make_unique<engine::FolderFiles>(folder);
    engine::SetFiles(files.get());
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
    shell::ResetState();
    shell::ResetHooks();
    records::ResetFieldTable();
    records::ResetRecordState();
    selection::ResetSelection();
  }

  void TearDown() override {
    std::int16_t status = 0;
    if (shell::state.data_handle != 0) engine::CloseData(shell::state.data_handle, status, 0);
    if (shell::state.index_handle != 0) engine::CloseIndex(shell::state.index_handle, status);
    engine::SetFiles(nullptr);
    platform::SetBackend(nullptr);
    std::filesystem::remove_all(folder);
  }

  // A fresh fixture in a new folder, for tables of cases that each make
  // the database.
  void StartOver() {
    TearDown();
    SetUp();
  }

  // Creates CUST.DBF with `fields` and `records` (each with its deletion
  // flag first) and, unless `key` is empty, CUST.NDX on `key` holding the
  // keys of the records; then opens the database as the program does,
  // builds the field table and closes it again.
  void MakeDatabase(const std::vector<engine::NewField>& fields, const std::vector<std::string>& rows,
                    const std::string& key, std::int16_t unique = 0) {
    ASSERT_EQ(engine::CreateDataFile("CUST", fields, true), 0);
    shell::ProgramState& s = shell::state;
    s.data_name = "CUST";
    s.index_name = "CUST";
    std::int16_t type = 0, status = 0, handle = 0;
    engine::OpenData(handle, status, "CUST", type, 0);
    ASSERT_EQ(status, 0);
    for (const std::string& row : rows) {
      double recno = 0;
      engine::WriteRecord(handle, status, recno, row);
      ASSERT_EQ(status, 0) << row;
    }
    if (!key.empty()) MakeIndex(handle, key, unique, rows);
    engine::CloseData(handle, status, 0);
    ASSERT_EQ(status, 0);
    OpenAsProgram();
  }

  // What the open procedure leaves for the command: counts and the field
  // table of the file, handles closed.
  void OpenAsProgram() {
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0, memo = 0;
    engine::OpenData(s.data_handle, s.status, s.data_name, type, 0);
    ASSERT_EQ(s.status, 0);
    engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                        s.last_update);
    ASSERT_TRUE(records::BuildFieldTable());
    engine::CloseData(s.data_handle, s.status, 0);
    ASSERT_EQ(s.status, 0);
  }

  // The records of CUST.DBF read through the engine.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    std::int16_t handle = 0, status = 0, type = 0, memo = 0, fields = 0, length = 0;
    double count = 0;
    std::string date;
    engine::OpenData(handle, status, "CUST", type, 0);
    EXPECT_EQ(status, 0);
    engine::GetDataInfo(handle, status, type, memo, count, fields, length, date);
    for (double recno = 1; recno <= count; ++recno) {
      std::string record;
      engine::ReadRecord(handle, status, recno, record);
      EXPECT_EQ(status, 0);
      out.push_back(record);
    }
    engine::CloseData(handle, status, 0);
    return out;
  }

  // The entries of CUST.NDX in index order, and its key expression, length,
  // type and unique flag.
  struct IndexView {
    std::vector<Entry> entries;
    std::string expression;
    std::int16_t key_length = 0, key_type = 0, unique = 0;
  };
  IndexView ReadIndex() {
    IndexView view;
    std::int16_t index = 0, status = 0, index_type = 0;
    engine::OpenIndex(index, status, "CUST", index_type, view.unique, view.expression, view.key_length,
                      view.key_type, 0);
    EXPECT_EQ(status, 0);
    Entry entry;
    for (std::int16_t op = -2;; op = 1) {
      engine::SeekIndex(index, status, entry.key, entry.recno, op);
      if (status != 0) break;
      view.entries.push_back(entry);
    }
    EXPECT_EQ(status, 123);
    engine::CloseIndex(index, status);
    return view;
  }

  std::string FileBytes(const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool FileExists(const std::string& name) { return std::filesystem::exists(folder + "/" + name); }

  // CUST.DBF marked as left in the middle of a change (header byte 14), as
  // a crash during a change leaves it.
  void MarkInterrupted() {
    std::fstream out(folder + "/CUST.DBF", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(engine::dbf::kChangeMark);
    out.put('\x01');
  }
  bool Marked() { return FileBytes("CUST.DBF").at(engine::dbf::kChangeMark) != 0; }
  // The check of CUST.DBF against CUST.NDX as they stand on disk.
  static engine::testing::DatabaseCheck Check() { return engine::testing::CheckDatabase("CUST.DBF", "CUST.NDX"); }

  // Runs `command` with one key ("x") waiting for a message; the screens as
  // shown at each key read.
  static std::vector<platform::Screen> RunWithAKey(void (*command)()) {
    shell::testing::RecordingBackend backend;
    platform::SetBackend(&backend);
    platform::ScriptKey("x");
    command();
    platform::SetBackend(nullptr);
    return backend.at_key;
  }

  std::unique_ptr<engine::FileSystem> files;

 private:
  void MakeIndex(std::int16_t data, const std::string& key, std::int16_t unique,
                 const std::vector<std::string>& rows) {
    std::int16_t status = 0;
    std::string code, type;
    engine::CompileExpression(data, status, key, code, type);
    std::string sample;
    if (status == 0 && !rows.empty()) engine::EvaluateExpression(status, code, 1, rows[0], sample);
    std::int16_t index = 0, index_type = 3, key_length = sample.empty() ? 10 : sample.size();
    std::int16_t key_type = type == "N" ? -1 : 0;
    std::string expression = key;
    engine::OpenIndex(index, status, "CUST", index_type, unique, expression, key_length, key_type, 2);
    ASSERT_EQ(status, 0);
    for (std::size_t n = 0; n < rows.size() && !code.empty(); ++n) {
      std::string text;
      engine::EvaluateExpression(status, code, n + 1.0, rows[n], text);
      if (status == 0) engine::AddKey(index, status, text, n + 1.0);
    }
    engine::CloseIndex(index, status);
    ASSERT_EQ(status, 0);
  }
};

// The files of another file system with one planned fault: the nth call of
// one kind fails with a chosen status (a write fault, 29, as a full disk
// gives, unless told otherwise): a write, a sync, an open (5: permission
// refused), a create, a rename, or any call that changes a file (write,
// sync, truncate, create, rename); or from the nth call of any kind on
// every call fails and changes nothing, as if the program had been killed
// there. Counts the calls of each kind. Files named in `denied` cannot be
// opened for writing (nor replaced), and with `folder_denied` nothing can
// be created or renamed in the folder (5, as the system refuses a user
// without the right).
class FaultyFiles final : public engine::FileSystem {
 public:
  enum class Plan { kNone, kFailWrite, kFailSync, kFailOpen, kFailCreate, kFailRename, kFailChange, kCrash };

  explicit FaultyFiles(engine::FileSystem& inner) : inner_(inner) {}

  void Arm(Plan plan, int nth, std::int16_t code = kWriteFault) {
    plan_ = plan;
    left_ = nth;
    code_ = code;
    crashed_ = false;
  }
  // The calls of the kind `plan` counts made so far.
  int Count(Plan plan) const { return counts_[static_cast<int>(plan)]; }
  int writes = 0;
  int syncs = 0;
  int calls = 0;
  std::set<std::string> denied;
  bool folder_denied = false;

  std::int16_t Open(const std::string& name, int& fd) override {
    if (denied.count(name) != 0) return kDenied;
    return Stopped({Plan::kFailOpen}) ? code_ : inner_.Open(name, fd);
  }
  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    if (folder_denied) return kDenied;
    return Stopped({Plan::kFailCreate, Plan::kFailChange}) ? code_ : inner_.Create(name, exclusive, fd);
  }
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    return Stopped({}) ? code_ : inner_.Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    ++writes;
    return Stopped({Plan::kFailWrite, Plan::kFailChange}) ? code_ : inner_.Write(fd, offset, buf, len);
  }
  std::int16_t Size(int fd, std::uint64_t& size) override { return Stopped({}) ? code_ : inner_.Size(fd, size); }
  std::int16_t Truncate(int fd, std::uint64_t size) override {
    return Stopped({Plan::kFailChange}) ? code_ : inner_.Truncate(fd, size);
  }
  std::int16_t Lock(int fd) override { return Stopped({}) ? code_ : inner_.Lock(fd); }
  // A crashed program's files are closed by the system.
  std::int16_t Close(int fd) override {
    const bool stopped = Stopped({});
    const std::int16_t code = inner_.Close(fd);
    return stopped ? code_ : code;
  }
  std::int16_t Remove(const std::string& name) override { return Stopped({}) ? code_ : inner_.Remove(name); }
  std::int16_t Exists(const std::string& name, bool& exists) override {
    return Stopped({}) ? code_ : inner_.Exists(name, exists);
  }
  std::int16_t Rename(const std::string& from, const std::string& to) override {
    if (folder_denied) return kDenied;
    return Stopped({Plan::kFailRename, Plan::kFailChange}) ? code_ : inner_.Rename(from, to);
  }
  std::int16_t Sync(int fd) override {
    ++syncs;
    return Stopped({Plan::kFailSync, Plan::kFailChange}) ? code_ : inner_.Sync(fd);
  }
  std::int16_t SyncFolder(const std::string& name) override {
    ++syncs;
    return Stopped({Plan::kFailSync, Plan::kFailChange}) ? code_ : inner_.SyncFolder(name);
  }
  std::int16_t CopyPermissions(const std::string& name, int fd) override {
    return Stopped({}) ? code_ : inner_.CopyPermissions(name, fd);
  }
  std::int16_t OpenForReading(const std::string& name, int& fd) override {
    return Stopped({}) ? code_ : inner_.OpenForReading(name, fd);
  }
  std::int16_t MayWrite(const std::string& name, bool& file, bool& folder) override {
    const std::int16_t code = inner_.MayWrite(name, file, folder);
    file = file && denied.count(name) == 0;
    folder = folder && !folder_denied;
    return code;
  }
  std::int16_t Inspect(const std::string& name, engine::FileFacts& facts) override {
    if (Stopped({})) return code_;
    const std::int16_t code = inner_.Inspect(name, facts);
    if (denied.count(facts.target) != 0) facts.writable = false;
    return code;
  }

 private:
  static constexpr std::int16_t kWriteFault = 29;
  static constexpr std::int16_t kDenied = 5;
  static constexpr int kPlans = static_cast<int>(Plan::kCrash) + 1;

  // Whether this call, of the kinds `kinds`, is the planned fault (or comes
  // after the crash).
  bool Stopped(std::initializer_list<Plan> kinds) {
    ++calls;
    ++counts_[static_cast<int>(Plan::kCrash)];
    for (const Plan kind : kinds) ++counts_[static_cast<int>(kind)];
    if (crashed_) return true;
    const bool counts = plan_ == Plan::kCrash || std::find(kinds.begin(), kinds.end(), plan_) != kinds.end();
    if (!counts || left_ == 0 || --left_ != 0) return false;
    crashed_ = plan_ == Plan::kCrash;
    return true;
  }

  engine::FileSystem& inner_;
  Plan plan_ = Plan::kNone;
  int left_ = 0;
  std::int16_t code_ = kWriteFault;
  bool crashed_ = false;
  int counts_[kPlans] = {};
};

// Row 25 as the user reads it, blanks at the end removed.
inline std::string Row25() {
  std::string row = platform::RowText(25);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

}  // namespace maintenance::testing
