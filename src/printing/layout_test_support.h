// Test fixture of the letters, labels and the column report: the print
// fixture (database in memory, capturing printer, fixed clock) run inside a
// fresh temporary folder, where the tests write the layout files those
// commands read from the current directory; an address database; a printer
// whose status answers follow a script.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "printing/test_support.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace printing::testing {

// FIRST C 10, LAST C 10, COMPANY C 8, ADDRESS C 12, CITY C 8, STATE C 2,
// ZIP C 5, BIRTHDAY D.
inline const std::vector<engine::NewField> kAddressFields = {
    {"FIRST", 'C', 10, 0}, {"LAST", 'C', 10, 0},  {"COMPANY", 'C', 8, 0}, {"ADDRESS", 'C', 12, 0},
    {"CITY", 'C', 8, 0},   {"STATE", 'C', 2, 0},  {"ZIP", 'C', 5, 0},     {"BIRTHDAY", 'D', 8, 0},
};

inline std::string Fit(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// One record of kAddressFields (without the deletion flag).
inline std::string Address(const std::string& first, const std::string& last, const std::string& address,
                           const std::string& city, const std::string& state, const std::string& zip,
                           const std::string& birthday = "19890105") {
  return Fit(first, 10) + Fit(last, 10) + Fit("ACME", 8) + Fit(address, 12) + Fit(city, 8) + Fit(state, 2) +
         Fit(zip, 5) + Fit(birthday, 8);
}

// A printer that answers ready or not ready (selected and busy) as
// scripted, one answer per status check; ready once the script is used up.
class ScriptedPrinter : public platform::CapturePrinter {
 public:
  std::deque<bool> ready;
  int checks = 0;
  std::uint8_t Status() override {
    ++checks;
    if (ready.empty()) return platform::kPrinterReadyStatus;
    const bool answer = ready.front();
    ready.pop_front();
    return answer ? platform::kPrinterReadyStatus : 0x10;
  }
};

class LayoutTest : public PrintTest {
 protected:
  ScriptedPrinter scripted;
  std::filesystem::path dir;
  std::filesystem::path caller_dir;

  void SetUp() override {
    PrintTest::SetUp();
    platform::SetPrinter(&scripted);
    selection::ResetSelection();
    records::ResetBrowse();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("ravel_layout_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    caller_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }

  void TearDown() override {
    std::filesystem::current_path(caller_dir);
    std::filesystem::remove_all(dir);
    PrintTest::TearDown();
  }

  const std::string& Printed() const { return scripted.bytes; }

  // Writes `name` in the test folder: the lines, each ended by CR LF.
  void WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteBytes(name, bytes);
  }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary);
    out << bytes;
  }
};

}  // namespace printing::testing
