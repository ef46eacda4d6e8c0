// The main screen's key loop and the dispatch of menu commands.
#pragma once

#include <string>

namespace shell {

// Reads keys on the main screen until the program ends or a re-open is
// asked for: Enter, F1, F7, F8, F10 and the browse cursor keys act; other
// keys are ignored. A quit request (terminal gone, SIGTERM) runs the exit
// procedure.
void MainLoop();

// Runs the command whose current item text is `chosen` (nothing when no
// item has it), then shows the main prompt.
void Dispatch(const std::string& chosen);

}  // namespace shell
