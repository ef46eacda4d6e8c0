// Backends for screen tests, resting on the headless backend: a relay that
// hands every call on to it, so that a test's own backend overrides only
// the calls it watches, and a probe that keeps the cell model as it stood
// at every key read (so a test can look inside a modal view after it has
// closed); with readers of a kept screen. Tests only: no program code
// includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"

namespace platform::testing {

class HeadlessRelay : public Backend {
 public:
  void Present(const Screen& s) override { Headless().Present(s); }
  void PresentStep(const Screen& s) override { Headless().PresentStep(s); }
  std::string PeekKey() override { return Headless().PeekKey(); }
  std::string ReadKey() override { return Headless().ReadKey(); }
  bool WaitKey(int milliseconds) override { return Headless().WaitKey(milliseconds); }
  std::uint8_t ShiftState() override { return Headless().ShiftState(); }
  DateTime Now() override { return Headless().Now(); }
  std::int64_t Milliseconds() override { return Headless().Milliseconds(); }
  void Sleep(int milliseconds) override { Headless().Sleep(milliseconds); }
  void Bell() override { Headless().Bell(); }
  void Tone(int hertz, int milliseconds) override { Headless().Tone(hertz, milliseconds); }
  bool MousePresent() override { return Headless().MousePresent(); }
  void SetMouseReporting(bool on) override { Headless().SetMouseReporting(on); }
  MouseState Mouse() override { return Headless().Mouse(); }
  int RunShell(const std::string& program, const std::string& banner, std::uint8_t banner_attribute) override {
    return Headless().RunShell(program, banner, banner_attribute);
  }

 protected:
  static Backend& Headless() { return HeadlessBackend(); }
};

// The headless backend, keeping a copy of the model at each key read.
class ScreenProbe : public HeadlessRelay {
 public:
  std::vector<Screen> seen;

  std::string ReadKey() override {
    seen.push_back(screen);
    return HeadlessRelay::ReadKey();
  }
};

// The character and the attribute of a cell of a kept screen, rows and
// columns from 1; a text stops at the right edge.
inline std::uint8_t CharOf(const Screen& s, int row, int column) { return s.bytes[CellOffset(row, column)]; }
inline int AttrOf(const Screen& s, int row, int column) { return s.bytes[CellOffset(row, column) + 1]; }
inline std::string TextOf(const Screen& s, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kColumns; ++c) text += static_cast<char>(CharOf(s, row, c));
  return text;
}

}  // namespace platform::testing
