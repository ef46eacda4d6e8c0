// The small interface between the cell model and the machine: show the
// cells and cursor, keys, the clock, pauses, the bell and tones, the mouse,
// and running a command interpreter. Two backends: the terminal (see
// terminal.h) and the headless one below, which every UI test uses.
//
// Program code reaches the current backend through Current(). It is the
// program-wide headless backend until the program installs the terminal
// with SetBackend (terminal.h StartTerminal does that).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace platform {

// A calendar date and time of day.
struct DateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Mouse state in text cells: buttons as the layer last saw them, pointer
// column and row from 1 (0 while unknown).
struct MouseState {
  bool left = false;
  bool right = false;
  int column = 0;
  int row = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the model: every cell and the cursor.
  virtual void Present(const Screen& s) = 0;
  // Shows one step of a drawing that is meant to be seen growing (the
  // opening window); may wait a few milliseconds. Headless: nothing.
  virtual void PresentStep(const Screen& s) = 0;

  // The text of the first waiting key, left waiting; empty when none.
  virtual std::string PeekKey() = 0;
  // Removes and returns the first waiting key, waiting for one if needed.
  // When the program has been asked to quit (QuitRequested), returns Esc
  // at once so that every modal loop unwinds.
  virtual std::string ReadKey() = 0;
  // Waits until a key is waiting or `milliseconds` have passed (negative:
  // no limit); true when a key is waiting (it stays waiting). Returns false
  // early when the program has been asked to quit.
  virtual bool WaitKey(int milliseconds) = 0;
  // The BIOS shift-state byte (bit 2 Ctrl, bit 3 Alt, bits 0-1 Shift);
  // 0 where it cannot be known.
  virtual std::uint8_t ShiftState() = 0;

  // Today's date and the time of day.
  virtual DateTime Now() = 0;
  // Milliseconds on a clock that never goes back (for timing waits).
  virtual std::int64_t Milliseconds() = 0;
  // Waits `milliseconds` (headless: advances the virtual clock at once).
  virtual void Sleep(int milliseconds) = 0;

  // The speaker's short beep (the terminal bell).
  virtual void Bell() = 0;
  // A tone of `hertz` (0 = rest) lasting `milliseconds`.
  virtual void Tone(int hertz, int milliseconds) = 0;

  // Whether a mouse can be used at all.
  virtual bool MousePresent() = 0;
  // Mouse reporting on (a screen that reads the mouse) or off.
  virtual void SetMouseReporting(bool on) = 0;
  // The mouse state after every event that has arrived so far.
  virtual MouseState Mouse() = 0;

  // Runs `program` interactively with no arguments, after printing `banner`
  // as a normal line in the colours of `banner_attribute` (the terminal's
  // own colours come back after it); the screen is shown again afterwards.
  // Returns 0, or the DOS error number of a program that could not be
  // started (2 when it does not exist, 5 when it may not be run, 31
  // otherwise).
  virtual int RunShell(const std::string& program, const std::string& banner, std::uint8_t banner_attribute) = 0;
};

// The backend in use.
Backend& Current();
// Installs a backend; nullptr goes back to the program-wide headless one.
void SetBackend(Backend* backend);

// The quit request: set by SIGHUP, SIGTERM and SIGINT (and by a headless
// script that has run out of keys); the key loop tests it and runs the
// exit procedure.
bool QuitRequested();
void RequestQuit();
void ClearQuitRequest();

// ---------------------------------------------------------------------------
// Headless backend: keys from a script, virtual time starting at a fixed
// date and time, bells, tones and shell runs recorded. Nothing is shown;
// tests read the cells back with TextAt / AttrAt (screen.h).

struct HeadlessState {
  std::deque<std::string> keys;        // waiting keys, first = next
  DateTime start{1995, 6, 15, 10, 30, 0, 0};  // the clock at virtual 0
  std::int64_t elapsed_ms = 0;         // virtual time passed
  int bells = 0;
  struct ToneRecord { int hertz; int milliseconds; };
  std::vector<ToneRecord> tones;
  int presents = 0;                    // how often the model was shown
  std::uint8_t shift_state = 0;
  bool mouse_present = false;
  bool mouse_reporting = false;
  std::deque<MouseState> mouse_events; // each Mouse() call takes one
  MouseState mouse;                    // the last state reported
  std::vector<std::string> shell_runs; // programs RunShell was asked for
  int shell_result = 0;                // what RunShell answers
  int reads_without_keys = 0;          // ReadKey calls after the script ended
};

extern HeadlessState headless;

// Empties the script and the records, sets the clock back to its default
// start, clears the quit request and makes the headless backend current.
void ResetHeadless();

// Appends keys to the script. `keys` is a run of key texts: every byte is
// one key, except byte 0, which takes the next byte with it as an extended
// key ("ab\0;" is a, b, F1 -- build it as std::string_view with a length or
// with the keys.h constants).
void ScriptKeys(std::string_view keys);
// Appends one key text exactly as given (one or two bytes).
void ScriptKey(std::string_view key);
// Sets the fixed start of the clock (virtual time continues from it).
void SetHeadlessClock(const DateTime& start);

// The headless backend itself (Current() after ResetHeadless()).
Backend& HeadlessBackend();

// Date arithmetic shared by the clocks: `start` advanced by `ms`.
DateTime AddMilliseconds(const DateTime& start, std::int64_t ms);

}  // namespace platform
