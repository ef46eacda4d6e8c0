// What the memo reader (memo.cpp) and the memo writer (memo_write.cpp) share
// of an open memo file: the writer tells the reader where the file now ends,
// so that a memo just appended can be read back in the same run.
#pragma once

#include <cstdint>

namespace engine {

// Memo file `memo` (an open memo slot) now holds `size` bytes: its blocks
// up to the end of the file can be read.
void NoteMemoGrown(std::int16_t memo, std::uint64_t size);

// Whether memo file `memo` (an open memo slot) was opened for writing: the
// system may let this program only read it.
bool MemoOpenedForWriting(std::int16_t memo);

}  // namespace engine
