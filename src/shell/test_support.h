// Test helpers of the shell's screen tests: a headless backend that keeps
// every screen it was asked to show (so pop-ups that close themselves can be
// looked at afterwards) and readers of those screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"

namespace shell::testing {

class RecordingBackend final : public platform::Backend {
 public:
  // The screen as shown before each key read and before each wait (pauses),
  // in order, and as shown last.
  std::vector<platform::Screen> at_key;
  std::vector<platform::Screen> at_wait;
  platform::Screen shown;

  void Present(const platform::Screen& s) override { shown = s; }
  void PresentStep(const platform::Screen& s) override { inner().PresentStep(s); }
  std::string PeekKey() override { return inner().PeekKey(); }
  std::string ReadKey() override {
    at_key.push_back(shown);
    return inner().ReadKey();
  }
  bool WaitKey(int ms) override {
    at_wait.push_back(shown);
    return inner().WaitKey(ms);
  }
  std::uint8_t ShiftState() override { return inner().ShiftState(); }
  platform::DateTime Now() override { return inner().Now(); }
  std::int64_t Milliseconds() override { return inner().Milliseconds(); }
  void Sleep(int ms) override { inner().Sleep(ms); }
  void Bell() override { inner().Bell(); }
  void Tone(int hertz, int ms) override { inner().Tone(hertz, ms); }
  bool MousePresent() override { return inner().MousePresent(); }
  void SetMouseReporting(bool on) override { inner().SetMouseReporting(on); }
  platform::MouseState Mouse() override { return inner().Mouse(); }
  int RunShell(const std::string& program, const std::string& banner) override {
    return inner().RunShell(program, banner);
  }

 private:
  static platform::Backend& inner() { return platform::HeadlessBackend(); }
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
