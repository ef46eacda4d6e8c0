// Test helpers of the shell's screen tests: a headless backend that keeps
// every screen it was asked to show (so pop-ups that close themselves can be
// looked at afterwards) and readers of those screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/test_backend.h"

namespace shell::testing {

class RecordingBackend final : public platform::testing::HeadlessRelay {
 public:
  // The screen as shown before each key read and before each wait (pauses),
  // in order, and as shown last.
  std::vector<platform::Screen> at_key;
  std::vector<platform::Screen> at_wait;
  platform::Screen shown;

  void Present(const platform::Screen& s) override { shown = s; }
  std::string ReadKey() override {
    at_key.push_back(shown);
    return HeadlessRelay::ReadKey();
  }
  bool WaitKey(int ms) override {
    at_wait.push_back(shown);
    return HeadlessRelay::WaitKey(ms);
  }
};

inline std::uint8_t Char(const platform::Screen& s, int row, int column) {
  return s.bytes[platform::CellOffset(row, column)];
}
inline std::uint8_t Attr(const platform::Screen& s, int row, int column) {
  return s.bytes[platform::CellOffset(row, column) + 1];
}
inline std::string Text(const platform::Screen& s, int row, int column, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += static_cast<char>(Char(s, row, column + i));
  return out;
}

}  // namespace shell::testing
