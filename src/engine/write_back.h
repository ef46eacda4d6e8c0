// Writing every changed cached block of every open file back to disk while
// the files stay open: done before the program hands the terminal to a
// command interpreter, so that what the user does there sees the files as
// the program has changed them. Kept outside the twenty operations.
#pragma once

#include <cstdint>

namespace engine {

// Writes back the changed cached blocks of every open data, index and memo
// file and keeps them cached. `status` receives 0, or the first failure's
// code (the other files are still written back).
void WriteBackCachedBlocks(std::int16_t& status);

}  // namespace engine
