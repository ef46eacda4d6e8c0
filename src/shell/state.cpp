// The program-wide state and settings record.
#include "shell/state.h"

namespace shell {

ProgramState state;
Settings settings;

void ResetState() { state = ProgramState{}; }

void ResetSettings() { settings = Settings{}; }

}  // namespace shell
