// Test support for the installer's screen tests: a fresh headless screen, and a backend that keeps a
// copy of the screen each time a key is read, so a test can see every state a key loop showed.
#pragma once

#include <string>
#include <vector>

#include "installer/screen.h"
#include "installer/windows.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/test_backend.h"

namespace ravel::installer::testing {

// Headless backend, blank screen, the library set up as the installer sets it up.
inline void FreshScreen() {
  platform::ResetHeadless();
  platform::ResetScreen();
  ResetScreenLibrary();
  set_screen_attr();
  init_window();
}

// The screen as it stood when each key was read, in order (`seen`), kept
// while the backend lives.
class RecordingBackend : public platform::testing::ScreenProbe {
 public:
  RecordingBackend() { platform::SetBackend(this); }
  ~RecordingBackend() override { platform::SetBackend(nullptr); }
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
