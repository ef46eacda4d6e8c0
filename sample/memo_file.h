// Building a dBASE III memo file (.DBT) in memory. The engine only reads
// memo files, so the sample writes its own:
//
//   block 0      bytes 0-3: the next free block number (little-endian),
//                the rest of the block zero
//   block n ...  a memo text starting at a block boundary, ended by two
//                0x1A bytes, the rest of its last block zero
//
// Blocks are 512 bytes. A record's memo field holds the number of the
// memo's first block, right-aligned in 10 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

constexpr std::size_t kMemoBlock = 512;

// The header block of a memo file that holds no memo yet (next free block 1).
std::vector<std::uint8_t> EmptyMemoFile();

struct MemoFile {
  std::vector<std::uint8_t> bytes = EmptyMemoFile();
};

// Appends a memo text (which must not hold 0x1A) and returns the memo
// field's value: its first block number in 10 characters. An empty text is
// stored nowhere and gives 10 blanks.
std::string AddMemo(MemoFile& file, const std::string& text);

// The number of the next free block, as block 0 records it.
std::uint32_t NextFreeBlock(const MemoFile& file);

}  // namespace sample
