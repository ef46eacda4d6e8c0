// The environment of the programs: the system clock, environment
// variables, the command interpreter for the DOS shell and the open-file
// limit asked for by DBFILES.
#pragma once

#include <string>

#include "platform/backend.h"

namespace platform {

// Today's date and the time of day from the system clock (local time).
DateTime SystemNow();

// The value of an environment variable, empty when it is not set.
std::string Env(const char* name);

// The command interpreter for the DOS shell: COMSPEC when it names an
// executable Linux path (a value with a backslash or a drive letter is a
// DOS leftover and ignored; a bare name is looked up in PATH), else SHELL
// the same way, else /bin/sh.
std::string ShellProgram();
// The first executable file `name` in the folders of PATH (an empty entry
// is the current folder), or empty when there is none.
std::string ProgramOnPath(const std::string& name);

// DBFILES: a value from 6 to 255 is used; anything else, or none, gives 0
// (keep the process's current limit).
int DbfilesValue(const std::string& text);
// Raises the process's open-file limit to `files` when it is lower (never
// above the hard limit); 0 leaves it alone. Returns false when the system
// refused.
bool RaiseFileLimit(int files);

}  // namespace platform
