// The current-backend pointer, the quit request and the headless backend.
#include "platform/backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

// Holds the pointer through which the program reaches its backend, and a backend that needs no
// terminal: it takes input from the shared `headless` record and counts or logs output there.
// Tests fill the record directly or through the Script functions and read it back afterwards. The
// backend object has no fields of its own, so replacing the record in ResetHeadless resets it
// completely. Virtual time advances through Sleep, Tone and timed waits.
HeadlessState headless;

namespace {

// Written from signal handlers, so a lock-free atomic flag.
volatile std::sig_atomic_t quit_requested = 0;

// A script that ran out of keys answers Esc with a quit request; a program
// that keeps reading after that many is stuck, and the test run ends.
constexpr int kReadsAfterScriptEnd = 10000;

class Headless final : public Backend {
 public:
  void Present(const Screen&) override { ++headless.presents; }
  void PresentStep(const Screen&) override {}

  std::string PeekKey() override { return headless.keys.empty() ? std::string() : headless.keys.front(); }

  std::string ReadKey() override {
    if (headless.keys.empty()) return OutOfKeys();
    std::string key = headless.keys.front();
    headless.keys.pop_front();
    return key;
  }

  bool WaitKey(int milliseconds) override {
    if (!headless.keys.empty()) return true;
    // With no key scripted, none can arrive during the wait, so a timed wait adds its full length
    // to the virtual clock and returns at once. A negative wait would never end, so it raises the
    // quit request through OutOfKeys and drops the Esc.
    if (milliseconds < 0) {
      OutOfKeys();
    } else {
      headless.elapsed_ms += milliseconds;
    }
    return false;
  }

  std::uint8_t ShiftState() override { return headless.shift_state; }

  DateTime Now() override { return AddMilliseconds(headless.start, headless.elapsed_ms); }
  std::int64_t Milliseconds() override { return headless.elapsed_ms; }
  void Sleep(int milliseconds) override {
    if (milliseconds > 0) headless.elapsed_ms += milliseconds;
  }

  void Bell() override { ++headless.bells; }
  void Tone(int hertz, int milliseconds) override {
    headless.tones.push_back({hertz, milliseconds});
    Sleep(milliseconds);
  }

  bool MousePresent() override { return headless.mouse_present; }
  void SetMouseReporting(bool on) override { headless.mouse_reporting = on; }
  MouseState Mouse() override {
    // Once the queue is empty the last state repeats, so a button left pressed by the final event
    // stays pressed.
    if (!headless.mouse_events.empty()) {
      headless.mouse = headless.mouse_events.front();
      headless.mouse_events.pop_front();
    }
    return headless.mouse;
  }

  int RunShell(const std::string& program, const std::string&, std::uint8_t) override {
    headless.shell_runs.push_back(program);
    return headless.shell_result;
  }

 private:
  static std::string OutOfKeys() {
    RequestQuit();
    if (++headless.reads_without_keys > kReadsAfterScriptEnd) {
      std::fputs("headless: the program keeps reading keys after its script ended\n", stderr);
      std::abort();
    }
    return "\x1b";
  }
};

Headless headless_backend;
// Never null, because SetBackend turns nullptr into the headless backend. The pointer does not own
// its target, so an installed backend must stay alive until another replaces it.
Backend* current = &headless_backend;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

Backend& Current() { return *current; }
void SetBackend(Backend* backend) { current = backend ? backend : &headless_backend; }
Backend& HeadlessBackend() { return headless_backend; }

bool QuitRequested() { return quit_requested != 0; }
void RequestQuit() { quit_requested = 1; }
void ClearQuitRequest() { quit_requested = 0; }

void ResetHeadless() {
  headless = HeadlessState{};
  ClearQuitRequest();
  SetBackend(nullptr);
}

void ScriptKeys(std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A zero byte at the very end has no partner and is queued alone as a one-byte key.
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      ScriptKey(keys.substr(i, 2));
      ++i;
    } else {
      ScriptKey(keys.substr(i, 1));
    }
  }
}

void ScriptKey(std::string_view key) { headless.keys.emplace_back(key); }

void SetHeadlessClock(const DateTime& start) {
  headless.start = start;
  headless.elapsed_ms = 0;
}

// Carries from the smallest unit upwards: 23:59:58.00 plus 2500 ms gives 50 hundredths, second 60
// becomes 0, minute 60 becomes 0, and hour 24 becomes 0 with one day carried. `ms` must not be
// negative, since the remainders and the day loop only handle moving forward.
DateTime AddMilliseconds(const DateTime& start, std::int64_t ms) {
  DateTime t = start;
  std::int64_t total = t.hundredths * 10 + ms;
  t.hundredths = static_cast<int>((total % 1000) / 10);
  std::int64_t seconds = t.second + total / 1000;
  t.second = static_cast<int>(seconds % 60);
  std::int64_t minutes = t.minute + seconds / 60;
  t.minute = static_cast<int>(minutes % 60);
  std::int64_t hours = t.hour + minutes / 60;
  t.hour = static_cast<int>(hours % 24);
  for (std::int64_t days = hours / 24; days > 0; --days) {
    if (++t.day > DaysInMonth(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  return t;
}

}  // namespace platform
