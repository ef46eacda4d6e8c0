// Row 25: the prompt line with its key hints, the error line for engine
// status codes, the rule that keeps a message there until the user has
// pressed a key (the message-pending flag in shell::state), the program's
// key read that applies that rule, and the small notice box.
#pragma once

#include <string>

namespace shell {

// Prompt modes by the screen that uses them.
enum PromptMode : int {
  kPromptBlank = 0,        // closing a pull-down; clearing after a message
  kPromptMain = 1,         // main screen
  kPromptPickField = 4,    // field pick list
  kPromptAnyKey = 5,       // printing labels and letters
  kPromptPrinting = 6,     // report printing
  kPromptMoveField = 7,    // Move Field
  kPromptPickFile = 8,     // record form, letter chooser
  kPromptContinue = 9,     // DISPLAY RECORD view, index check
  kPromptEditor = 10,      // editor on a letter, label or column file
  kPromptPickFunction = 12,  // editor's function pick list
  kPromptBlankRecord = 13,   // blank record refused (beeps, pauses up to 2 s)
  kPromptEditHelp = 14,      // editor on the help file
};

// Colours of row 25: light grey on blue, bright white on blue.
constexpr int kPromptLow = 0x17;
constexpr int kPromptHigh = 0x1F;

// Clears row 25 (light grey on blue) and writes the key hints of `mode`
// from column 1. Does nothing at all while a message is pending. Modes
// without hints only clear the line. After mode 1 the printer's colours are
// light grey on black.
void ShowPrompt(int mode);

// The error line for an engine status: "ERROR: " bright, then the status as
// a number, a blank and the engine's text for it, padded or cut to 73
// characters. Sets the message-pending flag and beeps; does not pause.
void ShowError(int status);
// The error line's text after "ERROR: ", without the padding.
std::string ErrorMessage(int status);

// A row-25 notice: clears row 25, writes `text` in bright white on blue
// from column 1, sets the message-pending flag and beeps. A pause, where the
// notice wants one, is the caller's.
void ShowNotice(const std::string& text);
// A hint the user reads in passing: `text` over row 25 in bright white on
// blue, no beep, kept whole as a message is (the message-pending flag);
// the next key read by GetKey puts back what it covered.
void ShowHint(const std::string& text);
// The same with "ERROR: " in bright white before `message` in light grey.
void ShowErrorNotice(const std::string& message);

// The program's key read: waits for a key and returns its text; `code` is
// the code of its last byte. When a message is pending, the flag goes off
// and row 25 is blanked.
void GetKey(std::string& key, int& code);
std::string GetKey();

// A two-line pop-up for a moment: snapshot of `snapshot_bytes` (at least
// 3000), shadowed framed box with interior columns 20-45 and rows 10-11,
// `heading` blinking red on grey on row 10 at `heading_column`, `text`
// yellow on grey on row 11 at `text_column`; pauses up to 1 second (a key
// ends it early and stays waiting), then restores the screen.
void NoticeBox(const std::string& heading, int heading_column, const std::string& text, int text_column,
               int snapshot_bytes = 3000);

}  // namespace shell
