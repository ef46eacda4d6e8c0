// What the program gives the engine: a file system that finds DOS names
// the way DOS would (case-insensitively, drive letters mapped, backslashes
// as separators) on top of the plain POSIX one, and the platform's clock
// (the fixed one in tests) for header dates and DATE()/TIME().
#pragma once

#include "engine/fileio.h"

namespace shell {

// The DOS-name file system (one program-wide instance).
engine::FileSystem& DosFiles();

// Makes the engine use DosFiles() and the current backend's clock.
void ConnectEngine();

}  // namespace shell
