// The program-wide table of hooks.
#include "shell/hooks.h"

namespace shell {

Hooks hooks;

void ResetHooks() { hooks = Hooks{}; }

void SetCommand(Command command, Handler handler) { hooks.commands[static_cast<int>(command)] = handler; }

}  // namespace shell
