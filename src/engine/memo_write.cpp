// Appending memo texts to dBASE III memo files; see memo_write.h.
//
// Format notes (block 0 of a memo file):
//
//   OFFSET  SIZE  MEANING
//   0       4     next free block, little-endian
//   6       2     FoxPro (.FPT): block length, big-endian; zero in dBASE III
//   20      2     dBASE IV: block length, little-endian; zero in dBASE III
//
// A dBASE III text starts at the beginning of its first block and ends with
// 0x1A 0x1A; the reader stops at the first 0x1A.
#include "engine/memo_write.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/data.h"
#include "engine/fileio.h"
#include "engine/interface.h"
#include "engine/memo_file.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

using pool::kBlockSize;
using pool::Kind;

constexpr std::size_t kFoxProBlockLength = 6;
constexpr std::size_t kDbaseFourBlockLength = 20;
constexpr std::size_t kBlockFieldWidth = 10;
constexpr std::uint64_t kMaxBlocks = 0xFFFFFFFFu;

using Header = std::array<std::uint8_t, kBlockSize>;

struct MemoWrites {
  std::vector<std::int16_t> unsynced;  // memo handles written since the last commit
};

MemoWrites g_writes;

std::int16_t ReadHeader(int fd, Header& header, std::size_t& got) {
  header.fill(0);
  return Files().Read(fd, 0, header.data(), header.size(), got);
}

bool IsDbaseThree(const Header& header, std::size_t got) {
  const bool whole = got == kBlockSize;
  const bool foxpro = header[kFoxProBlockLength] != 0 || header[kFoxProBlockLength + 1] != 0;
  const bool dbase4 = header[kDbaseFourBlockLength] != 0 || header[kDbaseFourBlockLength + 1] != 0;
  return whole && !foxpro && !dbase4;
}

// The text's blocks: the text, 0x1A 0x1A, zeros to the end of the block.
std::vector<std::uint8_t> TextBlocks(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(dbf::kEndOfFile);
  bytes.push_back(dbf::kEndOfFile);
  bytes.resize((bytes.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
  return bytes;
}

std::string BlockField(std::uint64_t block) {
  std::string digits = std::to_string(block);
  return std::string(kBlockFieldWidth - std::min(kBlockFieldWidth, digits.size()), ' ') + digits;
}

std::int16_t Append(std::int16_t memo, const std::string& text, std::string& block) {
  if (text.find(static_cast<char>(dbf::kEndOfFile)) != std::string::npos) return kBadBuffer;
  const int fd = pool::SlotAt(memo).fd;
  Header header;
  std::size_t got = 0;
  std::uint64_t size = 0;
  std::int16_t code = ReadHeader(fd, header, got);
  if (code == kOk) code = Files().Size(fd, size);
  if (code != kOk) return code;
  if (!IsDbaseThree(header, got)) return kBadFileState;
  // The next free block: never before the end of what the file holds.
  const std::uint64_t first =
      std::max<std::uint64_t>({dbf::Get32(header.data()), (size + kBlockSize - 1) / kBlockSize, 1});
  const std::vector<std::uint8_t> blocks = TextBlocks(text);
  const std::uint64_t next = first + blocks.size() / kBlockSize;
  if (next > kMaxBlocks) return kBadRecordNumber;
  code = Files().Write(fd, first * kBlockSize, blocks.data(), blocks.size());
  if (code != kOk) return code;
  pool::UpdateCached(memo, first * kBlockSize, blocks.data(), blocks.size());
  NoteMemoGrown(memo, next * kBlockSize);
  std::uint8_t nextFree[4];
  dbf::Put32(nextFree, static_cast<std::uint32_t>(next));
  code = Files().Write(fd, 0, nextFree, sizeof nextFree);
  if (std::find(g_writes.unsynced.begin(), g_writes.unsynced.end(), memo) == g_writes.unsynced.end()) {
    g_writes.unsynced.push_back(memo);
  }
  if (code != kOk) return code;
  pool::UpdateCached(memo, 0, nextFree, sizeof nextFree);
  block = BlockField(first);
  return kOk;
}

}  // namespace

void MemoWritable(const std::int16_t& memo, std::int16_t& status, bool& writable) {
  writable = false;
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(memo, Kind::kMemo);
    if (code != kOk) return code;
    Header header;
    std::size_t got = 0;
    code = ReadHeader(pool::SlotAt(memo).fd, header, got);
    if (code == kOk) writable = IsDbaseThree(header, got) && MemoOpenedForWriting(memo);
    return code;
  });
}

void WriteMemo(const std::int16_t& memo, std::int16_t& status, const std::string& text, std::string& block) {
  status = Guarded([&]() -> std::int16_t {
    const std::int16_t code = pool::CheckHandle(memo, Kind::kMemo);
    return code != kOk ? code : Append(memo, text, block);
  });
}

std::int16_t SyncWrittenMemos() {
  while (!g_writes.unsynced.empty()) {
    const std::int16_t memo = g_writes.unsynced.back();
    // A memo file closed since it was written has been written back whole.
    if (pool::CheckHandle(memo, Kind::kMemo) == kOk) {
      const std::int16_t code = Files().Sync(pool::SlotAt(memo).fd);
      if (code != kOk) return code;
    }
    g_writes.unsynced.pop_back();
  }
  return kOk;
}

}  // namespace engine
