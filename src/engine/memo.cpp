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
//
// dBASE IV memo file (.DBT): block 0 holds the next free block in bytes 0-3
// and the block size in bytes 20-21 (little-endian); a memo begins FF FF 08
// 00 followed by its length, these 8 bytes included (4 bytes,
// little-endian), then its text.
//
// FoxPro memo file (.FPT), numbers big-endian: block 0 holds the next free
// block in bytes 0-3 and the block size in bytes 6-7; a memo begins with
// its type (4 bytes: 1 text, 0 picture, 2 object) and the length of its
// data (4 bytes), then the data. FoxPro 2.x records hold the block number
// as text, Visual FoxPro records in 4 binary bytes (the data file hands
// them out as text, see field_text.h).
//
// Owns the per-slot state of open memo files (the table below). Memo texts
// are read through the block cache; memo_write.cpp appends new ones, to
// dBASE III memo files opened for writing only (MemoWritable). A file the
// system lets this program only read is opened for reading.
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

enum class MemoLayout { kDbase3, kDbase4, kFoxPro };

struct MemoFile {
  std::uint32_t nextFree = 0;  // blocks the file holds, counted from its size
  std::uint64_t size = 0;
  MemoLayout layout = MemoLayout::kDbase3;
  std::uint32_t blockSize = kBlockSize;  // of the dBASE IV and FoxPro layouts
  bool writable = true;
};

constexpr std::uint8_t kDbase4MemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kMemoHead = 8;  // dBASE IV and FoxPro: the bytes before a memo's text
constexpr std::size_t kDbase4BlockSizeAt = 20;
constexpr std::size_t kFoxBlockSizeAt = 6;
constexpr std::uint32_t kMostBlockSize = 0x10000;

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Reads `length` bytes at `offset` through the cache; fewer when the file
// ends first.
std::int16_t ReadMemoBytes(std::int16_t memo, const MemoFile& file, std::uint64_t offset, std::uint64_t length,
                           std::string& into) {
  into.clear();
  const std::uint64_t end = std::min(file.size, offset + length);
  while (offset < end) {
    std::uint8_t* data = nullptr;
    const std::int16_t code = pool::ReadBlock(memo, static_cast<std::uint32_t>(offset / kBlockSize), data);
    if (code != kOk) return code;
    const std::size_t at = offset % kBlockSize;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize - at, end - offset));
    into.append(reinterpret_cast<const char*>(data + at), n);
    offset += n;
  }
  return kOk;
}

// The layout of the memo file just opened, from its name and block 0.
std::int16_t LearnLayout(std::int16_t memo, const std::string& path, MemoFile& file) {
  std::string head;
  const std::int16_t code = ReadMemoBytes(memo, file, 0, kBlockSize, head);
  if (code != kOk || head.size() < kBlockSize) return code;
  const auto* h = reinterpret_cast<const std::uint8_t*>(head.data());
  if (EndsWith(path, ".FPT")) {
    file.layout = MemoLayout::kFoxPro;
    file.blockSize = static_cast<std::uint32_t>(h[kFoxBlockSizeAt] << 8 | h[kFoxBlockSizeAt + 1]);
    if (file.blockSize == 0) file.blockSize = 1;
    return kOk;
  }
  // dBASE III leaves the rest of block 0 as it was; a block size there
  // counts only when a memo is found where it says (see ReadDbase4Memo).
  const std::uint32_t size = dbf::Get16(h + kDbase4BlockSizeAt);
  if (size != 0 && size % 64 == 0 && size < kMostBlockSize) {
    file.layout = MemoLayout::kDbase4;
    file.blockSize = size;
  }
  return kOk;
}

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

// A FoxPro memo: its data, as long as its head says (cut where the file
// ends).
std::int16_t ReadFoxMemo(std::int16_t memo, const MemoFile& file, std::int64_t first, std::string& text) {
  const std::uint64_t at = static_cast<std::uint64_t>(first) * file.blockSize;
  if (at + kMemoHead > file.size) return kBadRecordNumber;
  std::string head;
  std::int16_t code = ReadMemoBytes(memo, file, at, kMemoHead, head);
  if (code != kOk) return code;
  const std::uint32_t length = Big32(reinterpret_cast<const std::uint8_t*>(head.data()) + 4);
  std::string data;
  code = ReadMemoBytes(memo, file, at + kMemoHead, length, data);
  if (code == kOk) text = std::move(data);
  return code;
}

// A dBASE IV memo, when block `first` begins with the dBASE IV mark: true,
// with `code` the outcome. False when it does not (the file is read as a
// dBASE III memo file then).
bool ReadDbase4Memo(std::int16_t memo, const MemoFile& file, std::int64_t first, std::string& text,
                    std::int16_t& code) {
  const std::uint64_t at = static_cast<std::uint64_t>(first) * file.blockSize;
  if (at + kMemoHead > file.size) return false;
  std::string head;
  code = ReadMemoBytes(memo, file, at, kMemoHead, head);
  if (code != kOk) return true;
  if (std::memcmp(head.data(), kDbase4MemoMark, sizeof kDbase4MemoMark) != 0) return false;
  const std::uint32_t length = dbf::Get32(reinterpret_cast<const std::uint8_t*>(head.data()) + 4);
  std::string data;
  if (length > kMemoHead) code = ReadMemoBytes(memo, file, at + kMemoHead, length - kMemoHead, data);
  if (code == kOk) text = std::move(data);
  return true;
}

}  // namespace

void NoteMemoGrown(std::int16_t memo, std::uint64_t size) {
  MemoFile& file = g_memo.slots[static_cast<std::size_t>(memo)];
  file.size = std::max(file.size, size);
  const std::uint64_t blocks = (file.size + kBlockSize - 1) / kBlockSize;
  file.nextFree = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFFu));
}

bool MemoOpenedForWriting(std::int16_t memo) { return g_memo.slots[static_cast<std::size_t>(memo)].writable; }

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
    MemoFile& file = g_memo.slots[static_cast<std::size_t>(slot)];
    file = MemoFile{};
    code = create ? CreateMemoFile(path, (mode & 3) == 2, s.fd) : OpenForUse(path, s.fd, file.writable);
    if (code == kOk) code = Files().Size(s.fd, file.size);
    if (code == kOk) code = LearnLayout(slot, path, file);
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
    if (first < 1) return kBadRecordNumber;
    if (file.layout == MemoLayout::kFoxPro) return ReadFoxMemo(memo, file, first, text);
    if (file.layout == MemoLayout::kDbase4 && ReadDbase4Memo(memo, file, first, text, code)) return code;
    if (first >= file.nextFree) return kBadRecordNumber;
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
