// Test fixtures of the record screens: a data file in memory opened as the
// program's database, and a backend that keeps the screen as it stood at
// every key read (so a test can look inside a modal view).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/test_backend.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "shell/state.h"

namespace records::testing {

using platform::testing::AttrOf;
using platform::testing::ScreenProbe;
using platform::testing::TextOf;

// A headless screen and keyboard, a fresh program state and field table,
// and data files in memory.
class RecordScreenTest : public ::testing::Test {
 protected:
  engine::MemoryFiles files;
  ScreenProbe probe;

  void SetUp() override {
    platform::ResetScreen();
    platform::ResetHeadless();
    console::ResetConsole();
    shell::ResetState();
    ResetFieldTable();
    ResetRecordState();
    ResetFieldEditor();
    ResetBrowse();
    engine::SetFiles(&files);
  }

  void TearDown() override {
    if (shell::state.data_handle != 0) {
      std::int16_t status = 0;
      engine::CloseData(shell::state.data_handle, status, 0);
    }
    engine::SetFiles(nullptr);
    platform::SetBackend(nullptr);
  }

  // Creates TEST.DBF with `fields` and `records` (each the record text
  // without its deletion flag), opens it as the program's database with its
  // counts in the program state, builds the field table and makes record 1
  // the current record, in browse row 1.
  void OpenDatabase(const std::vector<engine::NewField>& fields, const std::vector<std::string>& records) {
    ASSERT_EQ(engine::CreateDataFile("TEST", fields), 0);
    shell::ProgramState& s = shell::state;
    s.data_name = "test";
    s.index_name = " test";
    std::int16_t type = 0;
    const std::int16_t mode = 0;
    engine::OpenData(s.data_handle, s.status, s.data_name, type, mode);
    ASSERT_EQ(s.status, 0);
    for (const std::string& text : records) {
      double recno = 0;
      engine::WriteRecord(s.data_handle, s.status, recno, " " + text);
      ASSERT_EQ(s.status, 0);
    }
    std::int16_t memo = 0;
    engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                        s.last_update);
    ASSERT_EQ(s.status, 0);
    s.form_lines = std::min<std::int16_t>(s.field_count, 19);
    ASSERT_TRUE(BuildFieldTable());
    if (!records.empty()) {
      engine::ReadRecord(s.data_handle, s.status, 1.0, record.buffer);
      ASSERT_EQ(s.status, 0);
      browse.rows[1] = {record.buffer, 1.0, ""};
      browse.filled = 1;
    }
  }

  // Watches the screen at every key read from now on.
  void Probe() { platform::SetBackend(&probe); }
};

}  // namespace records::testing
