// Test fixture of the print commands: a database in memory (the record
// screens' fixture), a printer that keeps every byte, a fixed clock and a
// backend that keeps the screen as shown at every pause (so the printer
// error box, which closes itself, can be looked at afterwards).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "platform/backend.h"
#include "platform/printer.h"
#include "printing/channel.h"
#include "records/test_support.h"
#include "selection/selection.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace printing::testing {

class PrintTest : public records::testing::RecordScreenTest {
 protected:
  platform::CapturePrinter printer;
  shell::testing::RecordingBackend screens;

  void SetUp() override {
    RecordScreenTest::SetUp();
    shell::ResetSettings();
    ResetChannel();
    platform::SetPrinter(&printer);
    platform::SetHeadlessClock({1995, 3, 5, 9, 5, 0, 0});
    platform::SetBackend(&screens);
  }

  void TearDown() override {
    platform::SetPrinter(nullptr);
    RecordScreenTest::TearDown();
  }

  // Whether some screen shown during a pause had the printer error box
  // with `text` on row 11.
  bool ShowedPrinterError(const std::string& text) const {
    for (const platform::Screen& s : screens.at_wait) {
      if (shell::testing::Text(s, 10, 25, 16) == " Printer Error! " && shell::testing::Text(s, 11, 24, 20) == text)
        return true;
    }
    return false;
  }

  // Makes the records for which `expression` (a logical one) is true the
  // selection.
  static void Select(const std::string& expression) {
    std::int16_t status = 0;
    std::string type;
    engine::CompileExpression(shell::state.data_handle, status, expression, selection::state.code, type);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(type, "L");
  }
};

inline std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

}  // namespace printing::testing
