// Test fixtures of the selection and the browse window: a database in
// memory (data file and index) opened as the program's database, a headless
// screen and keyboard, and a check that data file and index agree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/hooks.h"
#include "shell/menus.h"
#include "shell/state.h"

namespace selection::testing {

// The headless backend, keeping a copy of the screen at each key read.
class ScreenProbe final : public platform::Backend {
 public:
  std::vector<platform::Screen> seen;

  void Present(const platform::Screen& s) override { Inner().Present(s); }
  void PresentStep(const platform::Screen& s) override { Inner().PresentStep(s); }
  std::string PeekKey() override { return Inner().PeekKey(); }
  std::string ReadKey() override {
    seen.push_back(platform::screen);
    return Inner().ReadKey();
  }
  bool WaitKey(int milliseconds) override { return Inner().WaitKey(milliseconds); }
  std::uint8_t ShiftState() override { return Inner().ShiftState(); }
  platform::DateTime Now() override { return Inner().Now(); }
  std::int64_t Milliseconds() override { return Inner().Milliseconds(); }
  void Sleep(int milliseconds) override { Inner().Sleep(milliseconds); }
  void Bell() override { Inner().Bell(); }
  void Tone(int hertz, int milliseconds) override { Inner().Tone(hertz, milliseconds); }
  bool MousePresent() override { return Inner().MousePresent(); }
  void SetMouseReporting(bool on) override { Inner().SetMouseReporting(on); }
  platform::MouseState Mouse() override { return Inner().Mouse(); }
  int RunShell(const std::string& program, const std::string& banner, std::uint8_t banner_attribute) override {
    return Inner().RunShell(program, banner, banner_attribute);
  }

 private:
  static platform::Backend& Inner() { return platform::HeadlessBackend(); }
};

inline std::string TextOf(const platform::Screen& s, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= platform::kColumns; ++c) {
    text += static_cast<char>(s.bytes[platform::CellOffset(row, c)]);
  }
  return text;
}
inline int AttrOf(const platform::Screen& s, int row, int column) {
  return s.bytes[platform::CellOffset(row, column) + 1];
}

// One index entry as read back in index order.
struct IndexEntry {
  std::string key;
  double recno = 0;
};

class DatabaseTest : public ::testing::Test {
 protected:
  engine::MemoryFiles files;
  ScreenProbe probe;

  void SetUp() override {
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
    shell::ResetState();
    shell::ResetHooks();
    shell::BuildMenus();
    records::ResetFieldTable();
    records::ResetRecordState();
    records::ResetFieldEditor();
    ResetSelectionScreens();
    engine::SetFiles(&files);
  }

  void TearDown() override {
    CloseFiles();
    engine::SetFiles(nullptr);
    platform::SetBackend(nullptr);
  }

  // A fresh fixture without the files of the case before, for tables of
  // cases that each open the database.
  void StartOver() {
    TearDown();
    files.Remove("TEST.DBF");
    files.Remove("TEST.NDX");
    SetUp();
  }

  // Creates TEST.DBF with `fields`, then gives field `wide` (1-based, made
  // as a character field) type N with `decimals`: the wide numbers other
  // programs write (N 24.15, N 33.16), wider than create makes them.
  void CreateWithWideNumber(const std::vector<engine::NewField>& fields, int wide, int decimals) {
    ASSERT_EQ(engine::CreateDataFile("TEST", fields), 0);
    engine::MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
    const std::size_t descriptor = 32 * static_cast<std::size_t>(wide);
    bytes[descriptor + 11] = 'N';
    bytes[descriptor + 17] = static_cast<std::uint8_t>(decimals);
    files.Put("TEST.DBF", bytes);
  }

  void CloseFiles() {
    std::int16_t status = 0;
    if (shell::state.index_handle != 0) engine::CloseIndex(shell::state.index_handle, status);
    if (shell::state.data_handle != 0) engine::CloseData(shell::state.data_handle, status, 0);
  }

  // Creates TEST.DBF with `fields` and `records` (each the record text
  // without its deletion flag) and TEST.NDX on `key` with a key for every
  // record, opens both as the program's database and builds the field
  // table. An empty key leaves the database without an index. A TEST.DBF
  // the test has put in place (one made as other programs make them) is
  // used as it is, with `fields` ignored.
  void OpenDatabase(const std::vector<engine::NewField>& fields, const std::vector<std::string>& records,
                    const std::string& key = "", bool unique = false) {
    if (!files.Has("TEST.DBF")) {
      ASSERT_EQ(engine::CreateDataFile("TEST", fields), 0);
    }
    shell::ProgramState& s = shell::state;
    s.data_name = "TEST";
    s.index_name = "TEST";
    std::int16_t type = 0;
    const std::int16_t mode = 0;
    engine::OpenData(s.data_handle, s.status, s.data_name, type, mode);
    ASSERT_EQ(s.status, 0);
    for (const std::string& text : records) {
      double recno = 0;
      engine::WriteRecord(s.data_handle, s.status, recno, " " + text);
      ASSERT_EQ(s.status, 0);
    }
    ReadCounts();
    if (!key.empty()) CreateIndex(key, unique);
    ASSERT_TRUE(records::BuildFieldTable());
  }

  void ReadCounts() {
    shell::ProgramState& s = shell::state;
    std::int16_t type = 0;
    std::int16_t memo = 0;
    engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                        s.last_update);
    ASSERT_EQ(s.status, 0);
    s.form_lines = std::min<std::int16_t>(s.field_count, 19);
  }

  void CreateIndex(const std::string& key, bool unique) {
    shell::ProgramState& s = shell::state;
    std::string type;
    engine::CompileExpression(s.data_handle, s.status, key, s.compiled_key, type);
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(type, "C");
    std::string sample;
    std::string blank(static_cast<std::size_t>(s.record_length), ' ');
    engine::EvaluateExpression(s.status, s.compiled_key, 1.0, blank, sample);
    ASSERT_EQ(s.status, 0);
    std::int16_t index_type = 3;
    std::int16_t unique_flag = unique ? -1 : 0;
    std::string expression = key;
    std::int16_t key_length = static_cast<std::int16_t>(sample.size());
    std::int16_t key_type = 0;
    const std::int16_t create = 2;
    engine::OpenIndex(s.index_handle, s.status, "TEST.NDX", index_type, unique_flag, expression, key_length,
                      key_type, create);
    ASSERT_EQ(s.status, 0);
    s.key_expression = key;
    s.index_unique = unique_flag;
    s.index_key_length = key_length;
    s.index_key_type = key_type;
    for (double recno = 1; recno <= s.record_count; ++recno) {
      std::string record;
      engine::ReadRecord(s.data_handle, s.status, recno, record);
      ASSERT_EQ(s.status, 0);
      std::string value;
      engine::EvaluateExpression(s.status, s.compiled_key, recno, record, value);
      ASSERT_EQ(s.status, 0);
      engine::AddKey(s.index_handle, s.status, value, recno);
      ASSERT_EQ(s.status, 0);
    }
  }

  // Compiles `expression` (a logical one) as the selection in force.
  static void Select(const std::string& expression) {
    std::string type;
    engine::CompileExpression(shell::state.data_handle, shell::state.status, expression, selection::state.code,
                              type);
    ASSERT_EQ(shell::state.status, 0);
    ASSERT_EQ(type, "L");
  }

  // Every index entry in index order.
  static std::vector<IndexEntry> ReadIndex() {
    std::vector<IndexEntry> entries;
    IndexEntry entry;
    std::int16_t status = 0;
    engine::SeekIndex(shell::state.index_handle, status, entry.key, entry.recno, -2);
    while (status == 0) {
      entries.push_back(entry);
      engine::SeekIndex(shell::state.index_handle, status, entry.key, entry.recno, 1);
    }
    return entries;
  }

  static std::string Record(double recno) {
    std::string record;
    std::int16_t status = 0;
    engine::ReadRecord(shell::state.data_handle, status, recno, record);
    EXPECT_EQ(status, 0) << "record " << recno;
    return record;
  }

  // The index holds exactly one entry per record, in key order, each with
  // the key its record gives.
  static void ExpectIndexAgrees() {
    const std::vector<IndexEntry> entries = ReadIndex();
    ASSERT_EQ(static_cast<double>(entries.size()), shell::state.record_count);
    std::vector<double> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(entries[i - 1].key, entries[i].key) << "entry " << i;
      }
      std::string key;
      std::int16_t status = 0;
      engine::EvaluateExpression(status, shell::state.compiled_key, entries[i].recno, Record(entries[i].recno), key);
      // Character keys stand in the index at its key length.
      if (shell::state.index_key_type == 0) key.resize(static_cast<std::size_t>(shell::state.index_key_length), ' ');
      EXPECT_EQ(key, entries[i].key) << "record " << entries[i].recno;
      seen.push_back(entries[i].recno);
    }
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<double>(i + 1));
  }

  // The record numbers in the browse rows, row 1 first.
  static std::vector<double> RowRecords() {
    std::vector<double> numbers;
    for (int row = 1; row <= records::kBrowseRows; ++row) {
      if (records::browse.rows[static_cast<std::size_t>(row)].recno != 0) {
        numbers.push_back(records::browse.rows[static_cast<std::size_t>(row)].recno);
      }
    }
    return numbers;
  }

  // Fills the window from the top of the index and draws it.
  static void OpenWindow() {
    records::OpenBrowse();
    records::EnterBrowse();
  }

  void Probe() { platform::SetBackend(&probe); }

  // The record screens' and the selection's run state back to their start,
  // as the program's start-up does.
  static void ResetForRun() {
    records::ResetFieldTable();
    records::ResetRecordState();
    records::ResetFieldEditor();
    ResetSelectionScreens();
  }

  // Creates the database as OpenDatabase does and closes it again, for
  // whole runs of the program over it (shell::RunProgram("TEST")): start-up
  // resets the run state, the open procedure builds the field table and
  // fills the browse window, and the Select menu, Add, Modify and F8 are
  // wired in. The screen is kept at every key read.
  void PrepareRun(const std::vector<engine::NewField>& fields, const std::vector<std::string>& records,
                  const std::string& key, bool unique = false) {
    OpenDatabase(fields, records, key, unique);
    CloseFiles();
    shell::ResetState();
    shell::ResetHooks();
    shell::hooks.reset_program_tables = ResetForRun;
    shell::hooks.build_field_table = records::BuildFieldTable;
    WireSelection();
    Probe();
  }
};

// Keys as a script: every byte is one key, byte 0 takes the next byte with
// it (platform::ScriptKeys).
inline void Keys(std::string_view keys) { platform::ScriptKeys(keys); }

}  // namespace selection::testing
