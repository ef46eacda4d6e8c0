// The memory pool: one block of 512-byte buffers holding the pool's own
// tables, reserved runs (data-file headers, index paths) and the block cache
// shared by every open file, plus the table of file slots that handles name.
//
// Owns: the pool state below (buffers, their state and block tables, slots,
// clock position). The pool is created by the first engine call and lives
// until the program ends; only ResetPoolForTests forgets it.
//
// Buffer table, one entry per buffer:
//   owner       file slot whose block the buffer holds (0 = none)
//   changed     must be written back before the buffer is reused
//   referenced  used since the clock last passed (second chance)
//   reserved    part of a reserved run, never taken by the cache
//   run         for the first buffer of a reserved run: the run's length
//   block       file block held (32 bits wide; kNoBlock = none)
#include "engine/pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/fileio.h"
#include "engine/number_text.h"
#include "engine/status.h"

namespace engine::pool {

namespace {

constexpr char kSignature[4] = {'P', 'O', 'O', 'L'};
constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr int kMaxRun = 256;                 // longest reserved run
constexpr long kDefaultPoolKb = 64;
constexpr long kMinPoolKb = 8;
constexpr long kAllFreePoolKb = 65536;       // DBPOOL at or above this: as much as is free
constexpr long kLargestPoolKb = 65536;       // ... which is never more than 64 MB here
constexpr int kDefaultFiles = 20;            // the usual process limit: 15 engine slots
constexpr int kMinFiles = 6;
constexpr int kMaxFiles = 255;
constexpr int kStandardHandles = 5;
constexpr std::size_t kPoolHeaderBytes = 32;  // signature, address, end, counts, clock, table offsets
constexpr std::size_t kSlotBytes = 20;
constexpr std::size_t kBufferEntryBytes = 6;  // 16-bit state + 32-bit block number
constexpr int kMaxReadAhead = 32;             // blocks read at once by a sequential reader

static_assert(kDefaultFiles - kStandardHandles == 15);
static_assert(kMaxFiles - kStandardHandles == kMaxSlots);

struct Buffer {
  std::int16_t owner = 0;
  bool changed = false;
  bool referenced = false;
  bool reserved = false;
  std::uint16_t run = 0;
  std::uint32_t block = kNoBlock;
};

// Per slot: the buffer used last, and the read-ahead state of a reader
// that moves forward block by block: the run it is on (the block after the
// last one read and the window last read) and the block after its last
// stray read, a read outside the run. A stray read leaves the run alone, so
// that a walk through an index leaf by leaf keeps its window when it reads
// an interior node kept elsewhere in the file; two neighbouring stray reads
// start a new run.
struct SlotCache {
  int current = -1;
  std::uint32_t nextSequential = kNoBlock;
  int window = 1;
  std::uint32_t nextStray = kNoBlock;
};

// Which buffer holds block b of slot s: open addressing with linear
// probing over a table at least twice as large as the pool, keyed by
// s << 32 | b (never all ones, since slots stay below 0xFFFF).
class BlockIndex {
 public:
  void Reset(std::size_t buffers) {
    std::size_t capacity = 16;
    while (capacity < 2 * buffers) capacity *= 2;
    keys_.assign(capacity, kEmpty);
    values_.assign(capacity, -1);
    mask_ = capacity - 1;
  }
  int Find(std::uint64_t key) const {
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == kEmpty) return -1;
    }
  }
  void Insert(std::uint64_t key, int value) {
    std::size_t i = Home(key);
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
    keys_[i] = key;
    values_[i] = value;
  }
  // Removes `key`, moving later entries of its probe run back into the gap.
  void Erase(std::uint64_t key) {
    std::size_t gap = Home(key);
    while (keys_[gap] != key) {
      if (keys_[gap] == kEmpty) return;
      gap = (gap + 1) & mask_;
    }
    for (std::size_t next = (gap + 1) & mask_; keys_[next] != kEmpty; next = (next + 1) & mask_) {
      const std::size_t home = Home(keys_[next]);
      // The entry may fill the gap unless its home lies after the gap.
      const bool movable = gap <= next ? (home <= gap || home > next) : (home <= gap && home > next);
      if (!movable) continue;
      keys_[gap] = keys_[next];
      values_[gap] = values_[next];
      gap = next;
    }
    keys_[gap] = kEmpty;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~0ull;
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  std::vector<std::uint64_t> keys_;
  std::vector<int> values_;
  std::size_t mask_ = 0;
};

struct PoolState {
  bool created = false;
  std::unique_ptr<std::uint8_t[]> memory;
  int ownBuffers = 0;  // the first buffers, taken by the pool's header, tables and slots
  std::vector<Buffer> buffers;
  std::vector<Slot> slots;
  std::vector<SlotCache> slotCache;
  BlockIndex where;
  int clock = 0;
};

PoolState g_pool;

std::uint64_t Key(std::int16_t slot, std::uint32_t block) {
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(slot)) << 32) | block;
}

std::uint8_t* BufferBytes(int i) { return g_pool.memory.get() + static_cast<std::size_t>(i) * kBlockSize; }

int BufferTotal() { return static_cast<int>(g_pool.buffers.size()); }

// ---- Environment --------------------------------------------------------

// The variable's value read as a number with the engine's text-to-number
// rule (blanks anywhere skipped; reading stops at the first byte that
// cannot continue the number; no digits give 0), the fraction dropped.
// `found` is false for an unset or empty variable.
long EnvironmentNumber(const char* variable, bool& found) {
  const char* text = std::getenv(variable);
  found = text != nullptr && text[0] != '\0';
  if (!found) return 0;
  constexpr double kLimit = static_cast<double>(1L << 40);
  const double value = TextToNumber(text);
  if (!(value > -kLimit)) return -(1L << 40);  // NaN counts as very small
  return value < kLimit ? static_cast<long>(value) : 1L << 40;
}

// Memory the pool may take, in kilobytes: what the system has free less the
// DBHEAP kilobytes left to the program's own use.
long AvailableKb() {
  bool found = false;
  const long heapKb = std::max(0L, EnvironmentNumber("DBHEAP", found));
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kLargestPoolKb;
  const long freeKb = pages / 1024 * pageSize + pages % 1024 * pageSize / 1024;
  return std::max(0L, freeKb - heapKb);
}

long PoolKb() {
  bool found = false;
  long wanted = EnvironmentNumber("DBPOOL", found);
  if (!found) wanted = kDefaultPoolKb;
  if (wanted >= kAllFreePoolKb) wanted = kLargestPoolKb;
  return std::max(kMinPoolKb, std::min(wanted, AvailableKb()));
}

// DBFILES from 6 to 255 sets the number of operating-system handles (and
// the engine gets that many less the five standard ones); anything else
// keeps the process's limit and the usual 15 slots.
int FilesWanted() {
  bool found = false;
  const long files = EnvironmentNumber("DBFILES", found);
  if (!found || files < kMinFiles || files > kMaxFiles) return 0;
  return static_cast<int>(files);
}

void RaiseHandleLimit(int files) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const auto wanted = static_cast<rlim_t>(files);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// ---- Creation -----------------------------------------------------------

// Takes `kb` kilobytes, or failing that the largest amount down to 8 KB.
std::int16_t AllocatePool(long kb, std::size_t& bytes) {
  for (long size = kb; size >= kMinPoolKb; size = size > kMinPoolKb ? std::max(kMinPoolKb, size / 2) : 0) {
    bytes = static_cast<std::size_t>(size) * 1024;
    g_pool.memory.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (g_pool.memory) return kOk;
  }
  return kNoMemory;
}

std::int16_t CreatePool() {
  const int files = FilesWanted();
  const int slotCount = files != 0 ? files - kStandardHandles : kDefaultFiles - kStandardHandles;
  std::size_t bytes = 0;
  if (AllocatePool(PoolKb(), bytes) != kOk) return kPoolDamaged;
  const int bufferCount = static_cast<int>(bytes / kBlockSize);
  const std::size_t ownBytes =
      kPoolHeaderBytes + kBufferEntryBytes * static_cast<std::size_t>(bufferCount) + kSlotBytes * slotCount;
  const int ownBuffers = static_cast<int>((ownBytes + kBlockSize - 1) / kBlockSize);
  if (ownBuffers >= bufferCount) {
    g_pool.memory.reset();
    return kPoolDamaged;
  }
  if (files != 0) RaiseHandleLimit(files);
  g_pool.buffers.assign(static_cast<std::size_t>(bufferCount), Buffer{});
  g_pool.slots.assign(static_cast<std::size_t>(slotCount), Slot{});
  g_pool.slotCache.assign(static_cast<std::size_t>(slotCount), SlotCache{});
  g_pool.where.Reset(static_cast<std::size_t>(bufferCount));
  g_pool.ownBuffers = ownBuffers;
  for (int i = 0; i < ownBuffers; ++i) g_pool.buffers[static_cast<std::size_t>(i)].reserved = true;
  g_pool.buffers[0].run = static_cast<std::uint16_t>(ownBuffers);
  std::memset(g_pool.memory.get(), 0, static_cast<std::size_t>(ownBuffers) * kBlockSize);
  std::memcpy(g_pool.memory.get(), kSignature, sizeof kSignature);
  g_pool.clock = ownBuffers;
  g_pool.created = true;
  return kOk;
}

// ---- Buffers ------------------------------------------------------------

Slot* SlotOf(std::int16_t slot) {
  if (slot < 1 || slot > static_cast<int>(g_pool.slots.size())) return nullptr;
  return &g_pool.slots[static_cast<std::size_t>(slot - 1)];
}

// Forgets what buffer i holds (its bytes are not written).
void Forget(int i) {
  Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
  if (b.owner != 0) g_pool.where.Erase(Key(b.owner, b.block));
  b.owner = 0;
  b.block = kNoBlock;
  b.changed = false;
  b.referenced = false;
}

// How many of `length` bytes at `offset` of the slot's file are written:
// none of those at or past its write end.
std::size_t BytesToWrite(const Slot& slot, std::uint64_t offset, std::size_t length) {
  if (offset >= slot.writeEnd) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, slot.writeEnd - offset));
}

// Writes buffers [from, from + count) back where changed, one write per run
// of neighbouring buffers that hold neighbouring blocks of one file.
std::int16_t WriteBack(int from, int count) {
  std::int16_t first = kOk;
  for (int i = from; i < from + count;) {
    Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
    if (!b.changed || b.owner == 0) {
      ++i;
      continue;
    }
    int n = 1;
    while (i + n < from + count) {
      const Buffer& next = g_pool.buffers[static_cast<std::size_t>(i + n)];
      if (!next.changed || next.owner != b.owner || next.block != b.block + static_cast<std::uint32_t>(n)) break;
      ++n;
    }
    const Slot* slot = SlotOf(b.owner);
    std::int16_t code = slot == nullptr || slot->fd < 0 ? kBadBuffer : kOk;
    if (code == kOk) {
      const std::uint64_t offset = static_cast<std::uint64_t>(b.block) * kBlockSize;
      const std::size_t length = BytesToWrite(*slot, offset, static_cast<std::size_t>(n) * kBlockSize);
      if (length > 0) code = Files().Write(slot->fd, offset, BufferBytes(i), length);
    }
    if (code == kOk) {
      for (int k = 0; k < n; ++k) g_pool.buffers[static_cast<std::size_t>(i + k)].changed = false;
    } else if (first == kOk) {
      first = code;
    }
    i += n;
  }
  return first;
}

// The clock sweep: finds `count` neighbouring buffers that are neither
// reserved nor referenced, clearing referenced bits as it passes (second
// chance). Two full sweeps without a run give 101.
std::int16_t SweepForRun(int count, int& first) {
  const int total = BufferTotal();
  if (count > total - g_pool.ownBuffers) return kTooManySegments;
  int run = 0;
  int pos = g_pool.clock;
  for (int step = 0; step < 2 * total + count; ++step, ++pos) {
    if (pos >= total) {
      pos = 0;
      run = 0;
    }
    Buffer& b = g_pool.buffers[static_cast<std::size_t>(pos)];
    if (b.reserved || b.referenced) {
      b.referenced = false;
      run = 0;
      continue;
    }
    if (++run == count) {
      first = pos - count + 1;
      return kOk;
    }
  }
  return kPoolDepleted;
}

// Takes `count` neighbouring buffers for `slot`: their changed blocks are
// written back to their own files first, then they are given the blocks
// from `block` on and marked referenced. A block of the range that stays
// cached in a buffer outside the run keeps that buffer (its bytes may be
// newer than the file's); its place in the run is left free, and what a
// read puts there is not kept.
std::int16_t TakeBuffers(std::int16_t slot, std::uint32_t block, int count, int& first) {
  std::int16_t code = SweepForRun(count, first);
  if (code == kOk) code = WriteBack(first, count);
  if (code != kOk) return code;
  for (int k = 0; k < count; ++k) Forget(first + k);
  for (int k = 0; k < count; ++k) {
    const std::uint32_t number = block + static_cast<std::uint32_t>(k);
    if (k > 0 && g_pool.where.Find(Key(slot, number)) >= 0) continue;
    const int i = first + k;
    Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
    b.owner = slot;
    b.block = number;
    b.referenced = true;
    g_pool.where.Insert(Key(slot, number), i);
  }
  g_pool.clock = (first + count) % BufferTotal();
  return kOk;
}

bool Holds(int i, std::int16_t slot, std::uint32_t block) {
  if (i < 0 || i >= BufferTotal()) return false;
  const Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
  return b.owner == slot && b.block == block;
}

// The buffer holding `block` of `slot`, or -1. A sequential reader finds its
// next block in the buffer after the last one it used (read-ahead fills
// neighbouring buffers).
int FindBuffer(std::int16_t slot, std::uint32_t block) {
  const int current = g_pool.slotCache[static_cast<std::size_t>(slot - 1)].current;
  if (Holds(current, slot, block)) return current;
  if (Holds(current + 1, slot, block)) return current + 1;
  return g_pool.where.Find(Key(slot, block));
}

// Whether a miss of `block` continues the forward run: it is the block
// after the last one read, or lies a little beyond it with every block in
// between cached (the reader passed over them).
bool ContinuesRun(std::int16_t slot, const SlotCache& cache, std::uint32_t block) {
  if (cache.nextSequential == kNoBlock || block < cache.nextSequential ||
      block - cache.nextSequential > static_cast<std::uint32_t>(cache.window)) {
    return false;
  }
  for (std::uint32_t between = cache.nextSequential; between < block; ++between) {
    if (g_pool.where.Find(Key(slot, between)) < 0) return false;
  }
  return true;
}

// How many blocks to read on a miss of `block`: one for a stray read, or
// for a reader on a forward run a doubling window of at most a quarter of
// the cache, read in one go over any blocks of it that are already cached
// (an index's interior nodes among its leaves). `run` tells which.
int ReadAheadLength(std::int16_t slot, std::uint32_t block, bool& run) {
  SlotCache& cache = g_pool.slotCache[static_cast<std::size_t>(slot - 1)];
  run = ContinuesRun(slot, cache, block);
  if (!run && block != cache.nextStray) return 1;
  if (!run) {
    // The stray read before this one was the start of a new run.
    run = true;
    cache.window = 1;
  }
  const int cacheable = BufferTotal() - g_pool.ownBuffers;
  int n = std::min({cache.window * 2, kMaxReadAhead, std::max(1, cacheable / 4)});
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), kNoBlock - block));
}

// Reads blocks from `block` on into newly taken buffers; blocks past the end
// of the file are not kept (the first one always is, zero-filled).
std::int16_t LoadBlocks(std::int16_t slot, std::uint32_t block, int& buffer) {
  const Slot& s = g_pool.slots[static_cast<std::size_t>(slot - 1)];
  bool run = false;
  int count = ReadAheadLength(slot, block, run);
  std::int16_t code = TakeBuffers(slot, block, count, buffer);
  if (code != kOk && count > 1) {
    count = 1;
    code = TakeBuffers(slot, block, count, buffer);
  }
  if (code != kOk) return code;
  const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
  std::size_t got = 0;
  code = Files().Read(s.fd, static_cast<std::uint64_t>(block) * kBlockSize, BufferBytes(buffer), bytes, got);
  if (code != kOk) {
    for (int k = 0; k < count; ++k) Forget(buffer + k);
    return code;
  }
  std::memset(BufferBytes(buffer) + got, 0, bytes - got);
  const int keep = std::max(1, static_cast<int>((got + kBlockSize - 1) / kBlockSize));
  for (int k = keep; k < count; ++k) Forget(buffer + k);
  SlotCache& cache = g_pool.slotCache[static_cast<std::size_t>(slot - 1)];
  const std::uint32_t next = block + static_cast<std::uint32_t>(keep);
  if (run) {
    cache.window = count;
    cache.nextSequential = next;
    cache.nextStray = kNoBlock;
  } else {
    cache.nextStray = next;
  }
  return kOk;
}

// The buffer index of `data`, or -1 when it is not the start of a buffer.
int BufferIndexOf(const std::uint8_t* data) {
  if (!g_pool.created || data == nullptr) return -1;
  const std::uint8_t* base = g_pool.memory.get();
  const std::uint8_t* end = base + g_pool.buffers.size() * kBlockSize;
  if (data < base || data >= end) return -1;
  const auto offset = static_cast<std::size_t>(data - base);
  if (offset % kBlockSize != 0) return -1;
  return static_cast<int>(offset / kBlockSize);
}

bool ValidFileSlot(std::int16_t slot) {
  const Slot* s = g_pool.created ? SlotOf(slot) : nullptr;
  return s != nullptr && s->kind != Kind::kFree && s->fd >= 0;
}

}  // namespace

std::int16_t EnsurePool() {
  if (g_pool.created) {
    if (std::memcmp(g_pool.memory.get(), kSignature, sizeof kSignature) == 0) return kOk;
    g_pool = PoolState{};
    return kPoolDamaged;
  }
  return CreatePool();
}

int SlotCount() { return static_cast<int>(g_pool.slots.size()); }

int BufferCount() { return BufferTotal(); }

std::int16_t TakeSlot(Kind kind, std::int16_t& slot) {
  for (std::size_t i = 0; i < g_pool.slots.size(); ++i) {
    if (g_pool.slots[i].kind != Kind::kFree) continue;
    g_pool.slots[i] = Slot{};
    g_pool.slots[i].kind = kind;
    g_pool.slotCache[i] = SlotCache{};
    slot = static_cast<std::int16_t>(i + 1);
    return kOk;
  }
  return kTooManyOpenFiles;
}

void ReleaseSlot(std::int16_t slot) {
  if (SlotOf(slot) == nullptr) return;
  DropSlot(slot);
  g_pool.slots[static_cast<std::size_t>(slot - 1)] = Slot{};
  g_pool.slotCache[static_cast<std::size_t>(slot - 1)] = SlotCache{};
}

std::int16_t CheckHandle(std::int16_t handle, Kind kind) {
  const std::int16_t code = EnsurePool();
  if (code != kOk) return code;
  const Slot* s = SlotOf(handle);
  if (s == nullptr || s->kind != kind || s->fd < 0) return kBadHandle;
  return kOk;
}

Slot& SlotAt(std::int16_t handle) { return g_pool.slots[static_cast<std::size_t>(handle - 1)]; }

std::int16_t ReserveRun(int count, std::uint8_t*& first) {
  if (!g_pool.created) return kPoolDamaged;
  if (count < 1 || count > kMaxRun || count > BufferTotal()) return kTooManySegments;
  int run = 0;
  for (int i = BufferTotal() - 1; i >= 0; --i) {
    run = g_pool.buffers[static_cast<std::size_t>(i)].reserved ? 0 : run + 1;
    if (run < count) continue;
    const std::int16_t code = WriteBack(i, count);
    if (code != kOk) return code;
    for (int k = 0; k < count; ++k) {
      Forget(i + k);
      g_pool.buffers[static_cast<std::size_t>(i + k)].reserved = true;
    }
    g_pool.buffers[static_cast<std::size_t>(i)].run = static_cast<std::uint16_t>(count);
    first = BufferBytes(i);
    std::memset(first, 0, static_cast<std::size_t>(count) * kBlockSize);
    return kOk;
  }
  return kPoolDepleted;
}

std::int16_t ReleaseRun(std::uint8_t* first) {
  const int i = BufferIndexOf(first);
  if (i < g_pool.ownBuffers) return kPoolDepleted;
  Buffer& head = g_pool.buffers[static_cast<std::size_t>(i)];
  if (!head.reserved || head.run == 0) return kPoolDepleted;
  const int count = head.run;
  for (int k = 0; k < count; ++k) g_pool.buffers[static_cast<std::size_t>(i + k)] = Buffer{};
  return kOk;
}

std::uint8_t* RecentBlock(std::int16_t slot, std::uint32_t block) {
  if (slot < 1 || slot > static_cast<int>(g_pool.slotCache.size())) return nullptr;
  const int current = g_pool.slotCache[static_cast<std::size_t>(slot - 1)].current;
  if (current < 0) return nullptr;
  Buffer& b = g_pool.buffers[static_cast<std::size_t>(current)];
  // Only an open slot owns buffers: releasing a slot drops its blocks.
  if (b.owner != slot || b.block != block) return nullptr;
  b.referenced = true;
  return BufferBytes(current);
}

std::int16_t ReadBlock(std::int16_t slot, std::uint32_t block, std::uint8_t*& data) {
  data = RecentBlock(slot, block);
  if (data != nullptr) return kOk;
  if (!ValidFileSlot(slot)) return kBadHandle;
  if (block == kNoBlock) return kBadRecordNumber;
  int buffer = FindBuffer(slot, block);
  if (buffer < 0) {
    const std::int16_t code = LoadBlocks(slot, block, buffer);
    if (code != kOk) return code;
  }
  g_pool.buffers[static_cast<std::size_t>(buffer)].referenced = true;
  g_pool.slotCache[static_cast<std::size_t>(slot - 1)].current = buffer;
  data = BufferBytes(buffer);
  return kOk;
}

std::int16_t NewBlock(std::int16_t slot, std::uint32_t block, std::uint8_t*& data) {
  if (!ValidFileSlot(slot)) return kBadHandle;
  if (block == kNoBlock) return kBadRecordNumber;
  int buffer = FindBuffer(slot, block);
  if (buffer < 0) {
    const std::int16_t code = TakeBuffers(slot, block, 1, buffer);
    if (code != kOk) return code;
    std::memset(BufferBytes(buffer), 0, kBlockSize);
  }
  g_pool.buffers[static_cast<std::size_t>(buffer)].referenced = true;
  g_pool.slotCache[static_cast<std::size_t>(slot - 1)].current = buffer;
  data = BufferBytes(buffer);
  return kOk;
}

std::int16_t WriteBlock(std::int16_t slot, std::uint32_t block, std::uint8_t* data) {
  if (!ValidFileSlot(slot)) return kBadHandle;
  const int i = BufferIndexOf(data);
  if (i < 0) return kBadBuffer;
  Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
  if (b.reserved || b.owner != slot || b.block != block) return kBadBuffer;
  const Slot& s = g_pool.slots[static_cast<std::size_t>(slot - 1)];
  if (s.caching) {
    b.changed = true;
    return kOk;
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * kBlockSize;
  const std::size_t length = BytesToWrite(s, offset, kBlockSize);
  const std::int16_t code = length > 0 ? Files().Write(s.fd, offset, data, length) : kOk;
  // A block that did not reach the file must not be served from the cache.
  if (code != kOk) Forget(i);
  return code;
}

std::int16_t FlushSlot(std::int16_t slot, bool release) {
  if (!ValidFileSlot(slot)) return kBadHandle;
  std::int16_t first = kOk;
  for (int i = g_pool.ownBuffers; i < BufferTotal();) {
    if (g_pool.buffers[static_cast<std::size_t>(i)].owner != slot) {
      ++i;
      continue;
    }
    int n = 1;
    while (i + n < BufferTotal() && g_pool.buffers[static_cast<std::size_t>(i + n)].owner == slot) ++n;
    const std::int16_t code = WriteBack(i, n);
    if (first == kOk) first = code;
    if (release) {
      // Blocks whose write failed stay cached, so that a later close can retry.
      for (int k = i; k < i + n; ++k) {
        if (!g_pool.buffers[static_cast<std::size_t>(k)].changed) Forget(k);
      }
    }
    i += n;
  }
  return first;
}

bool HasChangedBlocks(std::int16_t slot) {
  if (!ValidFileSlot(slot)) return false;
  for (int i = g_pool.ownBuffers; i < BufferTotal(); ++i) {
    const Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
    if (b.owner == slot && b.changed) return true;
  }
  return false;
}

void UpdateCached(std::int16_t slot, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
  if (!ValidFileSlot(slot) || length == 0) return;
  const std::uint64_t last = (offset + length - 1) / kBlockSize;
  for (std::uint64_t block = offset / kBlockSize; block <= last && block < kNoBlock; ++block) {
    const int i = g_pool.where.Find(Key(slot, static_cast<std::uint32_t>(block)));
    if (i < 0) continue;
    const std::uint64_t start = std::max(offset, block * kBlockSize);
    const std::uint64_t end = std::min(offset + length, (block + 1) * kBlockSize);
    std::memcpy(BufferBytes(i) + (start - block * kBlockSize), bytes + (start - offset), end - start);
  }
}

void DropSlot(std::int16_t slot) {
  if (!g_pool.created || SlotOf(slot) == nullptr) return;
  for (int i = g_pool.ownBuffers; i < BufferTotal(); ++i) {
    if (g_pool.buffers[static_cast<std::size_t>(i)].owner == slot) Forget(i);
  }
}

void DropBlocksFrom(std::int16_t slot, std::uint32_t block) {
  if (!g_pool.created || SlotOf(slot) == nullptr) return;
  for (int i = g_pool.ownBuffers; i < BufferTotal(); ++i) {
    const Buffer& b = g_pool.buffers[static_cast<std::size_t>(i)];
    if (b.owner == slot && b.block >= block) Forget(i);
  }
}

void ResetPoolForTests() { g_pool = PoolState{}; }

}  // namespace engine::pool
