// Test support for the installer's screen tests: a fresh headless screen, and a backend that keeps a
// copy of the screen each time a key is read, so a test can see every state a key loop showed.
#pragma once

#include <string>
#include <vector>

#include "installer/screen.h"
#include "installer/windows.h"
#include "platform/backend.h"
#include "platform/screen.h"

namespace ravel::installer::testing {

// Headless backend, blank screen, the library set up as the installer sets it up.
inline void FreshScreen() {
  platform::ResetHeadless();
  platform::ResetScreen();
  ResetScreenLibrary();
  set_screen_attr();
  init_window();
}

class RecordingBackend : public platform::Backend {
 public:
  RecordingBackend() { platform::SetBackend(this); }
  ~RecordingBackend() override { platform::SetBackend(nullptr); }

  // The screen as it stood when each key was read, in order.
  std::vector<platform::Screen> shown;

  void Present(const platform::Screen& s) override { inner().Present(s); }
  void PresentStep(const platform::Screen& s) override { inner().PresentStep(s); }
  std::string PeekKey() override { return inner().PeekKey(); }
  std::string ReadKey() override {
    shown.push_back(platform::screen);
    return inner().ReadKey();
  }
  bool WaitKey(int milliseconds) override { return inner().WaitKey(milliseconds); }
  std::uint8_t ShiftState() override { return inner().ShiftState(); }
  platform::DateTime Now() override { return inner().Now(); }
  std::int64_t Milliseconds() override { return inner().Milliseconds(); }
  void Sleep(int milliseconds) override { inner().Sleep(milliseconds); }
  void Bell() override { inner().Bell(); }
  void Tone(int hertz, int milliseconds) override { inner().Tone(hertz, milliseconds); }
  bool MousePresent() override { return inner().MousePresent(); }
  void SetMouseReporting(bool on) override { inner().SetMouseReporting(on); }
  platform::MouseState Mouse() override { return inner().Mouse(); }
  int RunShell(const std::string& program, const std::string& banner) override {
    return inner().RunShell(program, banner);
  }

 private:
  static platform::Backend& inner() { return platform::HeadlessBackend(); }
};

// Character and attribute of a cell of a recorded screen.
inline std::uint8_t CharIn(const platform::Screen& s, int row, int column) {
  return s.bytes[platform::CellOffset(row, column)];
}
inline std::uint8_t AttrIn(const platform::Screen& s, int row, int column) {
  return s.bytes[platform::CellOffset(row, column) + 1];
}
inline std::string TextIn(const platform::Screen& s, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text.push_back(static_cast<char>(CharIn(s, row, c)));
  return text;
}

}  // namespace ravel::installer::testing
