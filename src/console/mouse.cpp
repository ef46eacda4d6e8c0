// Mouse state, the input poll and the hit test.
#include "console/mouse.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "platform/backend.h"

namespace console {

MouseFlags mouse;

namespace {

constexpr int kEscScan = 1;
constexpr int kEscChar = 27;
constexpr int kSliceMs = 10;          // how often a wait looks at the mouse
constexpr std::uint8_t kShiftKeys = 0x0F;  // Shift, Ctrl, Alt

// Scan codes of the US keyboard by character, for the keys that send one.
struct ScanRow {
  int first_scan;
  const char* plain;
  const char* shifted;
};
constexpr std::array<ScanRow, 4> kScanRows = {{
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

int ScanOfCharacter(unsigned char c) {
  switch (c) {
    case 27: return 1;
    case 8: return 14;
    case 9: return 15;
    case 13: return 28;
    case 10: return 36;  // Ctrl+J
    case ' ': return 57;
    default: break;
  }
  if (c >= 1 && c <= 26) return ScanOfCharacter(static_cast<unsigned char>('a' + c - 1));
  for (const ScanRow& r : kScanRows) {
    for (int i = 0; r.plain[i] != '\0'; ++i) {
      if (r.plain[i] == c || r.shifted[i] == c) return r.first_scan + i;
    }
  }
  return 0;
}

// A headless script whose mouse events are used up sends no more: the
// buttons count as up and the waits stop looking at the mouse, which would
// never change again. (The terminal never sets the headless record.)
bool MouseScriptEnded() {
  const platform::HeadlessState& h = platform::headless;
  return h.mouse_present && h.mouse_events.empty();
}

MouseReading Clamp(const platform::MouseState& m) {
  MouseReading r;
  r.left = m.left;
  r.right = m.right;
  r.column = m.column == 0 ? 0 : std::clamp(m.column, mouse.left, mouse.right);
  r.row = m.row == 0 ? 0 : std::clamp(m.row, mouse.top, mouse.bottom);
  return r;
}

}  // namespace

void MouseInit(int& status, int& buttons) {
  mouse = MouseFlags{};
  if (!platform::Current().MousePresent()) {
    status = 0;
    buttons = 0;
    return;
  }
  mouse.present = true;
  status = -1;
  buttons = 2;
}

void MouseShow() {
  if (mouse.present && !mouse.visible) mouse.visible = true;
}

void MouseHide() {
  if (mouse.present && mouse.visible) mouse.visible = false;
}

void MouseCapture(bool on) {
  if (mouse.present) platform::Current().SetMouseReporting(on);
}

MouseReading MouseState() {
  if (!mouse.present) return {};
  if (MouseScriptEnded()) {
    // Every scripted event is seen once; after the last the buttons are up.
    MouseReading up = Clamp(platform::headless.mouse);
    up.left = up.right = false;
    return up;
  }
  return Clamp(platform::Current().Mouse());
}

void MouseLimits(int left, int top, int right, int bottom) {
  if (!mouse.present) return;
  mouse.left = std::min(left, right);
  mouse.right = std::max(left, right);
  mouse.top = std::min(top, bottom);
  mouse.bottom = std::max(top, bottom);
}

int ScanCodeOf(const std::string& key) {
  if (key.empty()) return 0;
  if (IsExtended(key)) return static_cast<unsigned char>(key[1]);
  return ScanOfCharacter(static_cast<unsigned char>(key[0]));
}

InputEvent PollInput() {
  platform::Backend& backend = platform::Current();
  InputEvent e;
  const std::string key = backend.PeekKey();
  const std::uint8_t shift = backend.ShiftState();
  if (!key.empty()) {
    e.key = true;
    e.scan = ScanCodeOf(key);
    e.character = IsExtended(key) ? 0 : static_cast<unsigned char>(key[0]);
    if (e.scan == 0 && e.character == 0) e.scan = 0x46;
    e.shift = shift;
    return e;
  }
  if (mouse.present && (shift & kShiftKeys) == 0) {
    const MouseReading m = MouseState();
    e.left = m.left;
    e.right = m.right;
    e.column = m.column;
    e.row = m.row;
  }
  return e;
}

InputEvent WaitInput() {
  platform::Backend& backend = platform::Current();
  backend.Present(platform::screen);
  for (;;) {
    if (platform::QuitRequested()) {
      InputEvent esc;
      esc.key = true;
      esc.scan = kEscScan;
      esc.character = kEscChar;
      return esc;
    }
    const InputEvent e = PollInput();
    if (e.key || e.left || e.right) return e;
    // Without a mouse only a key can end the wait: block for it.
    const bool mouse_can_arrive = mouse.present && !MouseScriptEnded();
    backend.WaitKey(mouse_can_arrive ? kSliceMs : -1);
  }
}

void WaitButtonsReleased() {
  if (!mouse.present) return;
  platform::Backend& backend = platform::Current();
  for (;;) {
    const MouseReading m = MouseState();
    if ((!m.left && !m.right) || platform::QuitRequested() || MouseScriptEnded()) return;
    backend.Sleep(kSliceMs);
  }
}

int HitTest(int count, std::span<const std::uint16_t> columns, std::span<const std::uint16_t> rows, int column,
            int row) {
  const int n = std::min<int>(count, static_cast<int>(std::min(columns.size(), rows.size())));
  for (int i = 0; i < n; ++i) {
    const int first_column = columns[i] >> 8, last_column = columns[i] & 0xFF;
    const int first_row = rows[i] >> 8, last_row = rows[i] & 0xFF;
    if (column >= first_column && column <= last_column && row >= first_row && row <= last_row) return i + 1;
  }
  return 0;
}

void ResetMouse() { mouse = MouseFlags{}; }

}  // namespace console
