// The terminal backend: shows the cell model on a Linux terminal and reads
// its keys. Raw mode, the alternate screen, one write per refresh with only
// the cells that changed, signals turned into flags the key loop acts on.
//
// Settings from the environment: RAVEL_BLINK=on (bit 7 blinks instead of
// brightening the background), RAVEL_COLORS=truecolor or COLORTERM
// truecolor/24bit (exact VGA colours), RAVEL_CHARSET=ascii (lines as + - |
// and blocks as #), RAVEL_ESCDELAY (milliseconds before a lone Esc counts),
// RAVEL_MOUSE=off.
//
// Use from a program's main:
//   std::string message;
//   if (!platform::StartTerminal(message)) { print message; return 1; }
//   ... run; the key loop ends when platform::QuitRequested() ...
//   platform::StopTerminal();   // the last screen's text stays visible
#pragma once

#include <string>

namespace platform {

// Whether standard input and output are both terminals; when not, `message`
// says why the program cannot run.
bool CheckTerminal(std::string& message);

// Enters raw mode and the alternate screen, installs the signal handlers
// and makes the terminal backend current. False with `message` when the
// terminal cannot be used (nothing changed then).
bool StartTerminal(std::string& message);

// Restores the terminal (main screen, cooked mode, cursor shown, mouse off)
// and then writes the text of the screen model's rows, down to the last one
// that is not blank, as plain lines, so that what the program showed last
// (a fatal message, say) stays on the terminal as it did under DOS. The
// headless backend is current again afterwards.
void StopTerminal();

}  // namespace platform
