// A dBASE III memo file built in memory; see memo_file.h.
#include "sample/memo_file.h"

namespace sample {

namespace {

constexpr std::uint8_t kEndOfMemo = 0x1A;
constexpr std::size_t kFieldWidth = 10;

// Byte i gets bits 8i to 8i+7, lowest first; the file must already hold its header block.
void PutNextFree(MemoFile& file, std::uint32_t block) {
  for (int i = 0; i < 4; ++i) file.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(block >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EmptyMemoFile() {
  // The bytes are given explicitly because MemoFile's default initializer calls this function and
  // would recurse without end.
  MemoFile file{std::vector<std::uint8_t>(kMemoBlock, 0)};
  PutNextFree(file, 1);
  return file.bytes;
}

std::string AddMemo(MemoFile& file, const std::string& text) {
  if (text.empty()) return std::string(kFieldWidth, ' ');
  // The size is a whole number of blocks between calls, so the quotient is the new memo's block
  // number.
  const auto first = static_cast<std::uint32_t>(file.bytes.size() / kMemoBlock);
  file.bytes.insert(file.bytes.end(), text.begin(), text.end());
  file.bytes.push_back(kEndOfMemo);
  file.bytes.push_back(kEndOfMemo);
  // Rounds up: 510 characters and two marks fill one block, 511 need two.
  const std::size_t blocks = (file.bytes.size() + kMemoBlock - 1) / kMemoBlock;
  file.bytes.resize(blocks * kMemoBlock, 0);
  PutNextFree(file, static_cast<std::uint32_t>(blocks));
  const std::string number = std::to_string(first);
  return std::string(kFieldWidth - number.size(), ' ') + number;
}

std::uint32_t NextFreeBlock(const MemoFile& file) {
  std::uint32_t block = 0;
  for (int i = 3; i >= 0; --i) block = (block << 8) | file.bytes[static_cast<std::size_t>(i)];
  return block;
}

}  // namespace sample
