// Memo-file operations: OpenMemo, CloseMemo, ReadMemo.
//
// dBASE III memo file (.DBT), a sequence of 512-byte blocks:
//
//   BLOCK  MEANING
//   0      header: bytes 0-3 the next free block (little-endian), the rest zero
//   1..    memo texts: each starts at the beginning of a block and ends at the
//          first 0x1A after it, running on through the following blocks
//
// A record's memo field holds the number of its memo's first block as text.
// Owns the per-slot state of open memo files (the table below). Memo texts
// are read through the block cache; memo_write.cpp appends new ones.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/interface.h"
#include "engine/memo_file.h"
#include "engine/number_text.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {

namespace {

using pool::kBlockSize;
using pool::Kind;

constexpr std::int16_t kMaxMemoMode = 6;

struct MemoFile {
  std::uint32_t nextFree = 0;  // blocks the file holds, counted from its size
  std::uint64_t size = 0;
};

struct MemoFiles {
  std::vector<MemoFile> slots = std::vector<MemoFile>(pool::kMaxSlots + 1);
};

MemoFiles g_memo;

// A new memo file: block 0 alone, naming block 1 as the next free one.
std::int16_t CreateMemoFile(const std::string& path, bool replace, int& fd) {
  std::int16_t code = Files().Create(path, !replace, fd);
  if (code != kOk) return code;
  std::uint8_t header[kBlockSize] = {};
  dbf::Put32(header, 1);
  code = Files().Write(fd, 0, header, sizeof header);
  if (code != kOk) {
    Files().Close(fd);
    Files().Remove(path);
    fd = -1;
  }
  return code;
}

// The memo field's text as a block number: 0 when it is blank or not a
// number.
std::int64_t MemoBlock(const std::string& text) {
  std::int64_t block = 0;
  if (!ToWholeNumber(TextToNumber(text), block)) return 0;
  return block;
}

}  // namespace

void NoteMemoGrown(std::int16_t memo, std::uint64_t size) {
  MemoFile& file = g_memo.slots[static_cast<std::size_t>(memo)];
  file.size = std::max(file.size, size);
  const std::uint64_t blocks = (file.size + kBlockSize - 1) / kBlockSize;
  file.nextFree = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFFu));
}

void OpenMemo(std::int16_t& memo, std::int16_t& status, const std::string& name, const std::int16_t& mode) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::EnsurePool();
    std::string path;
    if (code == kOk) code = NormaliseFileName(name, ".DBT", path);
    if (code == kOk && (mode < 0 || mode > kMaxMemoMode)) code = kBadMode;
    std::int16_t slot = 0;
    if (code == kOk) code = pool::TakeSlot(Kind::kMemo, slot);
    if (code != kOk) return code;
    memo = slot;
    pool::Slot& s = pool::SlotAt(slot);
    const bool create = (mode & 3) != 0;
    code = create ? CreateMemoFile(path, (mode & 3) == 2, s.fd) : Files().Open(path, s.fd);
    MemoFile& file = g_memo.slots[static_cast<std::size_t>(slot)];
    file = MemoFile{};
    if (code == kOk) code = Files().Size(s.fd, file.size);
    if (code != kOk) {
      if (s.fd >= 0) Files().Close(s.fd);
      pool::ReleaseSlot(slot);
      memo = 0;
      return code;
    }
    NoteMemoGrown(slot, file.size);
    s.caching = (mode & 4) != 0;
    return kOk;
  });
}

void CloseMemo(std::int16_t& memo, std::int16_t& status, const std::int16_t& mode) {
  (void)mode;  // block 0 has nothing to write: WriteMemo writes it with each text
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(memo, Kind::kMemo);
    if (code != kOk) return code;
    pool::Slot& slot = pool::SlotAt(memo);
    code = pool::FlushSlot(memo, true);
    const std::int16_t closed = Files().Close(slot.fd);
    g_memo.slots[static_cast<std::size_t>(memo)] = MemoFile{};
    pool::ReleaseSlot(memo);
    memo = 0;
    return code != kOk ? code : closed;
  });
}

void ReadMemo(const std::int16_t& memo, std::int16_t& status, const std::string& block, std::string& text) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(memo, Kind::kMemo);
    if (code != kOk) return code;
    const MemoFile& file = g_memo.slots[static_cast<std::size_t>(memo)];
    const std::int64_t first = MemoBlock(block);
    if (first < 1 || first >= file.nextFree) return kBadRecordNumber;
    std::string memoText;
    for (auto n = static_cast<std::uint32_t>(first); n < file.nextFree; ++n) {
      std::uint8_t* data = nullptr;
      code = pool::ReadBlock(memo, n, data);
      if (code != kOk) return code;
      // The last block may hold less than 512 bytes of the file.
      const std::uint64_t start = static_cast<std::uint64_t>(n) * kBlockSize;
      const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, file.size - start));
      const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, dbf::kEndOfFile, held));
      const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - data) : held;
      memoText.append(reinterpret_cast<const char*>(data), length);
      if (end != nullptr) break;
    }
    text = std::move(memoText);
    return kOk;
  });
}

}  // namespace engine
