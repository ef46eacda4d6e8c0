// The bulk index builder (see index_build.h).
//
// Every key is held in its sort form: bytes whose plain byte order is the
// index's key order (a character key as it is; a number as its double with
// the sign bit turned so that the bits ascend with the value). A run is the
// keys collected in memory: their sort forms and record numbers in one
// array, and beside it an array of (first eight bytes, item) pairs that is
// sorted; equal keys keep the order they came in. A run that outgrows the
// budget is written, sorted, to the scratch file, and the tree is then fed
// from a merge of the runs; equal keys of different runs come from the
// earlier run first.
//
// The tree is written bottom up: leaves in key order, each full, and on
// every level above one node being filled with children and the node
// finished just before it held back, so that a last node with a single
// child can take one from it. Nodes are numbered in the order they are
// written, so the file is written front to back in large writes; block 0,
// the header, comes last.
//
// Owns: the one build under way (g_build below).
#include "engine/index_build.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/data.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/interface.h"
#include "engine/number_text.h"
#include "engine/replace_file.h"
#include "engine/status.h"

namespace engine {

namespace {

using ndx::kBlockSize;
using ndx::NodeLayout;

constexpr std::size_t kDefaultBudget = 64u << 20;
constexpr std::size_t kWriteBytes = 1u << 20;       // one write of nodes or of a run
constexpr std::size_t kMergeReadBytes = 256u << 10;  // one read of a run while merging
constexpr std::size_t kSampleEvery = 64;             // run items per sample kept for lookups
constexpr std::size_t kMinimumRun = 1024;
constexpr int kFilterProbes = 3;
constexpr std::size_t kMostSortThreads = 8;
constexpr std::size_t kLeastPerSortThread = 32u << 10;  // run entries a sorting thread is worth
constexpr std::size_t kPrefetchAhead = 16;             // entries ahead whose items are fetched early
constexpr int kRecnoBytes = 4;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// A sorted run in the scratch file, and for a unique index what tells
// whether a key is in it without reading it all: a filter of a byte's bits
// a key that says "surely not" for all but a few keys that are not there,
// and every kSampleEvery-th sort form, which tells which stretch of the
// run to read for the rest.
struct Run {
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> filter;
  std::vector<std::uint8_t> samples;
};

struct SortEntry {
  std::uint64_t prefix = 0;  // the sort form's first eight bytes, big-endian
  std::uint32_t item = 0;
};

// A child waiting for its parent: its block and the highest entry below it.
struct Child {
  std::uint32_t block = 0;
  std::uint32_t recno = 0;
  std::uint8_t key[ndx::kMaxKeyLength + 3] = {};
};

// One level above the leaves: the node being filled and the one finished
// before it.
struct Level {
  std::vector<Child> filling;
  std::vector<Child> held;
  std::uint32_t written = 0;
};

struct TreeWriter {
  std::uint8_t leaf[kBlockSize] = {};
  int leafCount = 0;
  Child leafHigh;
  std::vector<Level> levels;
  std::vector<std::uint8_t> out;  // nodes not yet written, from block outFirst on
  std::uint32_t outFirst = 1;
  std::uint32_t nextFree = 1;
  std::uint32_t leaves = 0;
};

struct IndexBuild {
  bool active = false;
  bool written = false;
  ndx::Header header;
  NodeLayout layout;
  std::uint8_t headerBlock[kBlockSize] = {};  // block 0 as the new file gets it
  ReplacementFile index;
  int sortLength = 0;  // bytes of a sort form
  int stride = 0;      // bytes of an item: sort form and record number
  std::size_t runLimit = 0;
  // The run in memory.
  std::vector<std::uint8_t> items;
  std::vector<SortEntry> order;
  std::vector<std::uint32_t> seen;  // unique index: open-addressing table of items + 1
  std::vector<SortEntry> spare;  // where sorted pieces are merged to, with several cores
  // Sorting while the keys come, when their number was announced: the run
  // is planned in pieces ending at `pieceEnds`; each piece but the last is
  // handed to a thread of its own as soon as it is full (`started` of them
  // so far, `sortedEarly` telling which ones a thread took).
  std::vector<std::size_t> pieceEnds;
  std::size_t started = 0;
  std::vector<bool> sortedEarly;
  std::vector<std::thread> sorters;
  // The runs already in the scratch file.
  std::string scratchName;
  int scratch = -1;
  std::uint64_t scratchEnd = 0;
  std::vector<Run> runs;
};

void JoinSorters(IndexBuild& b);

struct BuildState {
  IndexBuild build;
  std::size_t budget = kDefaultBudget;
  unsigned cores = 0;  // the cores a build may use; 0: the machine's
  ~BuildState() { JoinSorters(build); }
};

BuildState g_builds;

// ---- Sort forms -------------------------------------------------------------

std::uint64_t SortBits(double value) {
  if (value == 0) value = 0;  // minus zero is zero
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

double NumberOf(std::uint64_t bits) {
  return std::bit_cast<double>((bits & kSignBit) != 0 ? bits & ~kSignBit : ~bits);
}

void StoreBigEndian(std::uint8_t* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

std::uint64_t LoadBigEndian(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | (i < n ? p[i] : 0);
  return v;
}

void StoreRecno(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, kRecnoBytes); }
std::uint32_t LoadRecno(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, kRecnoBytes);
  return v;
}

// The sort form of key text `text`. 0 or 125.
std::int16_t SortForm(const IndexBuild& b, const std::string& text, std::uint8_t* form) {
  if (b.layout.numeric) {
    StoreBigEndian(form, SortBits(TextToNumber(text)));
    return kOk;
  }
  if (text.size() != static_cast<std::size_t>(b.layout.keyLength)) return kBadKeyLength;
  std::memcpy(form, text.data(), text.size());
  return kOk;
}

// The key as an index entry stores it.
void StoredKey(const IndexBuild& b, const std::uint8_t* form, std::uint8_t* key) {
  if (b.layout.numeric) {
    ndx::StoreNumber(key, NumberOf(LoadBigEndian(form, 8)));
  } else {
    std::memcpy(key, form, static_cast<std::size_t>(b.layout.keyLength));
  }
}

const std::uint8_t* ItemAt(const IndexBuild& b, std::uint32_t item) {
  return b.items.data() + static_cast<std::size_t>(item) * static_cast<std::size_t>(b.stride);
}

// ---- Keys already added to a unique index -------------------------------------

std::uint64_t HashOf(const std::uint8_t* form, int n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < n; ++i) h = (h ^ form[i]) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

// The slot of `form` in the table: the one holding it, or the empty one
// where it would go.
std::size_t SeenSlot(const IndexBuild& b, const std::uint8_t* form) {
  const std::size_t mask = b.seen.size() - 1;
  for (std::size_t at = HashOf(form, b.sortLength) & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = b.seen[at];
    if (held == 0 || std::memcmp(ItemAt(b, held - 1), form, static_cast<std::size_t>(b.sortLength)) == 0) return at;
  }
}

void GrowSeen(IndexBuild& b) {
  std::vector<std::uint32_t> old;
  old.swap(b.seen);
  b.seen.assign(std::max<std::size_t>(1024, old.size() * 2), 0);
  for (const std::uint32_t held : old) {
    if (held != 0) b.seen[SeenSlot(b, ItemAt(b, held - 1))] = held;
  }
}

// The filter bits of a key with hash `hash` in a filter of `bits` bits,
// given one at a time to `use`; false as soon as `use` returns false.
template <typename Use>
bool ForFilterBits(std::uint64_t hash, std::uint64_t bits, Use use) {
  const std::uint64_t step = (hash >> 32) | 1;
  for (int i = 0; i < kFilterProbes; ++i) {
    if (!use((hash + static_cast<std::uint64_t>(i) * step) % bits)) return false;
  }
  return true;
}

void AddToFilter(Run& run, std::uint64_t hash) {
  const std::uint64_t bits = run.filter.size() * 64;
  ForFilterBits(hash, bits, [&run](std::uint64_t bit) {
    run.filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    return true;
  });
}

bool MayHold(const Run& run, std::uint64_t hash) {
  const std::uint64_t bits = run.filter.size() * 64;
  return ForFilterBits(hash, bits,
                       [&run](std::uint64_t bit) { return (run.filter[bit / 64] >> (bit % 64) & 1) != 0; });
}

// Whether `form` is in a run of the scratch file: unless the filter rules
// it out, the samples tell which stretch of the run could hold it, and
// that stretch is read.
std::int16_t InRun(const IndexBuild& b, const Run& run, const std::uint8_t* form, bool& found) {
  found = false;
  const auto n = static_cast<std::size_t>(b.sortLength);
  if (!MayHold(run, HashOf(form, b.sortLength))) return kOk;
  const std::size_t samples = run.samples.size() / n;
  std::size_t low = 0;
  std::size_t high = samples;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (std::memcmp(run.samples.data() + mid * n, form, n) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) return kOk;
  const std::uint64_t first = (low - 1) * kSampleEvery;
  const std::uint64_t count = std::min<std::uint64_t>(kSampleEvery, run.count - first);
  std::vector<std::uint8_t> stretch(static_cast<std::size_t>(count) * static_cast<std::size_t>(b.stride));
  std::size_t got = 0;
  const std::int16_t code = Files().Read(b.scratch, run.offset + first * static_cast<std::uint64_t>(b.stride),
                                         stretch.data(), stretch.size(), got);
  if (code != kOk) return code;
  if (got != stretch.size()) return kReadFault;
  for (std::size_t i = 0; i < count && !found; ++i) {
    found = std::memcmp(stretch.data() + i * static_cast<std::size_t>(b.stride), form, n) == 0;
  }
  return kOk;
}

// Whether a unique index has the key already: in this run or an earlier one.
std::int16_t AlreadyAdded(IndexBuild& b, const std::uint8_t* form, bool& found) {
  if (b.seen.empty() || (b.order.size() + 1) * 2 > b.seen.size()) GrowSeen(b);
  found = b.seen[SeenSlot(b, form)] != 0;
  for (const Run& run : b.runs) {
    if (found) break;
    const std::int16_t code = InRun(b, run, form, found);
    if (code != kOk) return code;
  }
  return kOk;
}

// ---- Memory ------------------------------------------------------------------

// Asks the system to back the `bytes` at `data`, not yet touched, with
// large pages: a build's arrays, filled once from one end to the other,
// then take a few hundred page faults instead of one for every 4 KB. Only
// a hint.
void AdviseLargePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

template <typename T>
void ReserveLarge(std::vector<T>& v, std::size_t count) {
  v.reserve(count);
  AdviseLargePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

// ---- Runs ------------------------------------------------------------------

// The run's order: by sort form, equal ones by arrival (the order of the
// items). Ties on the prefix are settled by the rest of the key. As every
// item is distinct, any correct sort gives the same order.
bool Before(const IndexBuild& b, const SortEntry& x, const SortEntry& y) {
  if (x.prefix != y.prefix) return x.prefix < y.prefix;
  if (b.sortLength > 8) {
    const int c = std::memcmp(ItemAt(b, x.item) + 8, ItemAt(b, y.item) + 8, static_cast<std::size_t>(b.sortLength) - 8);
    if (c != 0) return c < 0;
  }
  return x.item < y.item;
}

// How many pieces a run of `entries` is sorted in, one per core (a power
// of two, for merging them in pairs): 1 on a machine of one core and for a
// run too small to gain from more.
unsigned Cores() { return g_builds.cores != 0 ? g_builds.cores : std::thread::hardware_concurrency(); }

std::size_t PiecesFor(std::size_t entries) {
  const std::size_t cores = std::min<std::size_t>(kMostSortThreads, Cores());
  std::size_t pieces = 1;
  while (pieces * 2 <= cores && entries / (pieces * 2) >= kLeastPerSortThread) pieces *= 2;
  return pieces;
}

// Runs work(0) ... work(count - 1), each on a thread of its own but the
// first, which runs on this one; a thread that cannot be started leaves its
// work to this one too.
template <typename Work>
void OnThreads(std::size_t count, const Work& work) {
  std::vector<std::thread> helpers;
  std::vector<std::size_t> left;
  for (std::size_t t = 1; t < count; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      left.push_back(t);
    }
  }
  work(std::size_t{0});
  for (const std::size_t t : left) work(t);
  for (std::thread& helper : helpers) helper.join();
}

// How many entries of sorted `a` come before the k-th of the merge of a
// and b (b sorted too; no entry of one equals one of the other).
std::size_t TakenFromFirst(const IndexBuild& b, const SortEntry* a, std::size_t na, const SortEntry* other,
                           std::size_t nb, std::size_t k) {
  std::size_t low = k > nb ? k - nb : 0;
  std::size_t high = std::min(k, na);
  while (low < high) {
    const std::size_t i = (low + high) / 2;
    if (Before(b, a[i], other[k - i - 1])) {
      low = i + 1;
    } else {
      high = i;
    }
  }
  return low;
}

// Merges sorted `a` and `other` into `out` in `parts` stretches of equal
// length, each on a thread.
void MergePair(const IndexBuild& b, const SortEntry* a, std::size_t na, const SortEntry* other, std::size_t nb,
               SortEntry* out, std::size_t parts) {
  const auto less = [&b](const SortEntry& x, const SortEntry& y) { return Before(b, x, y); };
  OnThreads(parts, [&](std::size_t t) {
    const std::size_t k0 = (na + nb) * t / parts;
    const std::size_t k1 = (na + nb) * (t + 1) / parts;
    const std::size_t i0 = TakenFromFirst(b, a, na, other, nb, k0);
    const std::size_t i1 = TakenFromFirst(b, a, na, other, nb, k1);
    std::merge(a + i0, a + i1, other + (k0 - i0), other + (k1 - i1), out + k0, less);
  });
}

// Waits for the threads sorting pieces of the run; none is left running.
void JoinSorters(IndexBuild& b) {
  for (std::thread& sorter : b.sorters) sorter.join();
  b.sorters.clear();
}

void SortPiece(IndexBuild& b, std::size_t first, std::size_t last) {
  SortEntry* const order = b.order.data();
  std::sort(order + first, order + last, [&b](const SortEntry& x, const SortEntry& y) { return Before(b, x, y); });
}

// After an entry joined the run: a planned piece that is now full goes to
// a thread to be sorted while the keys keep coming (the last piece waits
// for the end). The arrays were reserved for the whole plan, so they do
// not move while the thread reads them.
void SortFullPiece(IndexBuild& b) {
  if (b.started + 1 >= b.pieceEnds.size() || b.order.size() != b.pieceEnds[b.started]) return;
  const std::size_t first = b.started == 0 ? 0 : b.pieceEnds[b.started - 1];
  const std::size_t last = b.pieceEnds[b.started];
  try {
    b.sorters.emplace_back(SortPiece, std::ref(b), first, last);
    b.sortedEarly[b.started] = true;
  } catch (const std::system_error&) {
    b.sortedEarly[b.started] = false;  // sorted with the last piece
  }
  ++b.started;
}

// Sorts the run. With several cores its pieces are sorted each on a
// thread (those already sorted while the keys came are waited for), then
// merged in pairs through a second array of entries, every merge shared
// among the threads, until one piece is left.
void SortRun(IndexBuild& b) {
  JoinSorters(b);
  const std::size_t entries = b.order.size();
  std::vector<std::size_t> bounds = {0};
  std::vector<bool> sorted;
  for (std::size_t p = 0; p < b.started; ++p) {
    bounds.push_back(b.pieceEnds[p]);
    sorted.push_back(b.sortedEarly[p]);
  }
  const std::size_t rest_from = bounds.back();
  const std::size_t rest_pieces = b.started > 0 ? 1 : PiecesFor(entries);
  for (std::size_t p = 1; p <= rest_pieces; ++p) {
    bounds.push_back(rest_from + (entries - rest_from) * p / rest_pieces);
    sorted.push_back(false);
  }
  std::vector<std::size_t> unsorted;
  for (std::size_t p = 0; p < sorted.size(); ++p) {
    if (!sorted[p]) unsorted.push_back(p);
  }
  OnThreads(unsorted.size(), [&](std::size_t u) { SortPiece(b, bounds[unsorted[u]], bounds[unsorted[u] + 1]); });
  if (bounds.size() <= 2) return;
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(kMostSortThreads, Cores()));
  ReserveLarge(b.spare, entries);
  b.spare.resize(entries);
  while (bounds.size() > 2) {
    const std::size_t pieces = bounds.size() - 1;
    const std::size_t pairs = pieces / 2;
    std::vector<std::size_t> next = {0};
    for (std::size_t q = 0; q < pairs; ++q) {
      const std::size_t first = bounds[2 * q], middle = bounds[2 * q + 1], last = bounds[2 * q + 2];
      MergePair(b, b.order.data() + first, middle - first, b.order.data() + middle, last - middle,
                b.spare.data() + first, std::max<std::size_t>(1, threads / pairs));
      next.push_back(last);
    }
    if (pieces % 2 == 1) {
      std::copy(b.order.begin() + static_cast<std::ptrdiff_t>(bounds[pieces - 1]), b.order.end(),
                b.spare.begin() + static_cast<std::ptrdiff_t>(bounds[pieces - 1]));
      next.push_back(entries);
    }
    b.order.swap(b.spare);
    bounds = std::move(next);
  }
}

// Gives `visit` the items of the sorted run in order; stops at the first
// status `visit` returns that is not 0, and returns it.
template <typename Visit>
std::int16_t ForEachInOrder(const IndexBuild& b, Visit visit) {
  const SortEntry* const order = b.order.data();
  for (std::size_t i = 0; i < b.order.size(); ++i) {
    if (i + kPrefetchAhead < b.order.size()) __builtin_prefetch(ItemAt(b, order[i + kPrefetchAhead].item));
    const std::int16_t code = visit(ItemAt(b, order[i].item));
    if (code != kOk) return code;
  }
  return kOk;
}

void ClearRun(IndexBuild& b) {
  JoinSorters(b);
  b.pieceEnds.clear();
  b.started = 0;
  b.items.clear();
  b.order.clear();
  std::fill(b.seen.begin(), b.seen.end(), 0u);
}

// Writes the run in memory, sorted, to the end of the scratch file.
std::int16_t SpillRun(IndexBuild& b) {
  std::int16_t code = kOk;
  if (b.scratch < 0) {
    b.scratchName = TemporaryName(b.index.path, '#');
    code = Files().Create(b.scratchName, false, b.scratch);
    if (code != kOk) {
      b.scratchName.clear();
      return code;
    }
  }
  SortRun(b);
  Run run;
  run.offset = b.scratchEnd;
  run.count = b.order.size();
  if (b.header.unique) run.filter.assign((run.count * 8 + 63) / 64, 0);
  const auto stride = static_cast<std::size_t>(b.stride);
  const auto n = static_cast<std::size_t>(b.sortLength);
  std::vector<std::uint8_t> out;
  out.reserve(kWriteBytes + stride);
  std::size_t i = 0;
  code = ForEachInOrder(b, [&](const std::uint8_t* item) {
    if (b.header.unique) {
      AddToFilter(run, HashOf(item, b.sortLength));
      if (i % kSampleEvery == 0) run.samples.insert(run.samples.end(), item, item + n);
    }
    out.insert(out.end(), item, item + stride);
    ++i;
    if (out.size() < kWriteBytes && i < b.order.size()) return kOk;
    const std::int16_t written = Files().Write(b.scratch, b.scratchEnd, out.data(), out.size());
    b.scratchEnd += out.size();
    out.clear();
    return written;
  });
  if (code != kOk) return code;
  b.runs.push_back(std::move(run));
  ClearRun(b);
  return kOk;
}

// ---- Writing the tree ------------------------------------------------------

std::int16_t FlushNodes(const IndexBuild& b, TreeWriter& w) {
  if (w.out.empty()) return kOk;
  const std::int16_t code =
      Files().Write(b.index.fd, static_cast<std::uint64_t>(w.outFirst) * kBlockSize, w.out.data(), w.out.size());
  w.out.clear();
  w.outFirst = w.nextFree;
  return code;
}

// Appends a node to the file; `block` receives its number.
std::int16_t AppendNode(const IndexBuild& b, TreeWriter& w, const std::uint8_t* node, std::uint32_t& block) {
  const std::uint32_t highest = b.layout.pointerSize == 2 ? 0xFFFF : 0xFFFFFFFF;
  if (w.nextFree == highest) return kTooManySegments;
  block = w.nextFree++;
  w.out.insert(w.out.end(), node, node + kBlockSize);
  return w.out.size() >= kWriteBytes ? FlushNodes(b, w) : kOk;
}

std::int16_t PushChild(const IndexBuild& b, TreeWriter& w, std::size_t level, const Child& child);

// Writes an interior node over `children` (two or more) and hands it to the
// level above.
std::int16_t WriteInterior(const IndexBuild& b, TreeWriter& w, std::size_t level, const std::vector<Child>& children) {
  const NodeLayout& l = b.layout;
  std::uint8_t node[kBlockSize] = {};
  const int keys = static_cast<int>(children.size()) - 1;
  for (int i = 0; i < keys; ++i) {
    std::uint8_t* e = ndx::EntryAt(l, node, i);
    const Child& c = children[static_cast<std::size_t>(i)];
    ndx::StorePointer(l, e, c.block);
    ndx::StorePointer(l, e + l.pointerSize, c.recno);
    std::memcpy(e + 2 * l.pointerSize, c.key, static_cast<std::size_t>(l.keyLength));
  }
  ndx::StorePointer(l, ndx::EntryAt(l, node, keys), children.back().block);
  node[0] = static_cast<std::uint8_t>(keys);
  Child up = children.back();
  const std::int16_t code = AppendNode(b, w, node, up.block);
  if (code != kOk) return code;
  ++w.levels[level].written;
  return PushChild(b, w, level + 1, up);
}

// Gives `child` to the node being filled on `level`. A full node is
// finished when the next child comes: it is held back, and the one held
// before it is written.
std::int16_t PushChild(const IndexBuild& b, TreeWriter& w, std::size_t level, const Child& child) {
  if (w.levels.size() == level) w.levels.emplace_back();
  Level& lv = w.levels[level];
  const auto most = static_cast<std::size_t>(b.layout.interiorMax) + 1;
  if (lv.filling.size() == most) {
    std::vector<Child> finished;
    finished.swap(lv.filling);
    if (!lv.held.empty()) {
      std::vector<Child> older;
      older.swap(lv.held);
      const std::int16_t code = WriteInterior(b, w, level, older);
      if (code != kOk) return code;
    }
    w.levels[level].held.swap(finished);
  }
  w.levels[level].filling.push_back(child);
  return kOk;
}

std::int16_t WriteLeaf(const IndexBuild& b, TreeWriter& w) {
  w.leaf[0] = static_cast<std::uint8_t>(w.leafCount);
  Child up = w.leafHigh;
  std::int16_t code = AppendNode(b, w, w.leaf, up.block);
  std::memset(w.leaf, 0, sizeof w.leaf);
  w.leafCount = 0;
  ++w.leaves;
  if (code == kOk) code = PushChild(b, w, 0, up);
  return code;
}

std::int16_t AddToLeaf(const IndexBuild& b, TreeWriter& w, const std::uint8_t* form, std::uint32_t recno) {
  const NodeLayout& l = b.layout;
  std::uint8_t* e = ndx::EntryAt(l, w.leaf, w.leafCount);
  ndx::StorePointer(l, e + l.pointerSize, recno);
  StoredKey(b, form, e + 2 * l.pointerSize);
  w.leafHigh.recno = recno;
  std::memcpy(w.leafHigh.key, e + 2 * l.pointerSize, static_cast<std::size_t>(l.keyLength));
  return ++w.leafCount == l.leafMax ? WriteLeaf(b, w) : kOk;
}

// Writes what the levels still hold, from the leaves up; the root is the
// single node of the highest level. `root` receives its block.
std::int16_t CloseTree(const IndexBuild& b, TreeWriter& w, std::uint32_t& root) {
  if (w.leafCount > 0 || w.leaves == 0) {
    const std::int16_t code = WriteLeaf(b, w);
    if (code != kOk) return code;
  }
  for (std::size_t level = 0;; ++level) {
    Level& lv = w.levels[level];
    if (lv.written == 0 && lv.held.empty() && lv.filling.size() == 1) {
      root = lv.filling.front().block;
      return FlushNodes(b, w);
    }
    // A last node of one child takes the held node's last child.
    if (lv.filling.size() == 1 && !lv.held.empty()) {
      lv.filling.insert(lv.filling.begin(), lv.held.back());
      lv.held.pop_back();
    }
    std::vector<Child> held;
    held.swap(lv.held);
    std::vector<Child> filling;
    filling.swap(lv.filling);
    std::int16_t code = held.empty() ? kOk : WriteInterior(b, w, level, held);
    if (code == kOk) code = WriteInterior(b, w, level, filling);
    if (code != kOk) return code;
  }
}

// ---- Feeding the tree ------------------------------------------------------

// One run of the scratch file being read while the runs are merged.
struct RunReader {
  std::uint64_t next = 0;  // file offset of the next unread item
  std::uint64_t left = 0;  // items not yet read into the buffer
  std::vector<std::uint8_t> buffer;
  std::size_t at = 0;  // offset of the current item in the buffer
};

std::int16_t Refill(const IndexBuild& b, RunReader& r) {
  const auto stride = static_cast<std::uint64_t>(b.stride);
  const std::uint64_t items = std::min<std::uint64_t>(r.left, std::max<std::uint64_t>(1, kMergeReadBytes / stride));
  r.buffer.resize(static_cast<std::size_t>(items * stride));
  r.at = 0;
  std::size_t got = 0;
  const std::int16_t code = Files().Read(b.scratch, r.next, r.buffer.data(), r.buffer.size(), got);
  if (code != kOk) return code;
  if (got != r.buffer.size()) return kReadFault;
  r.next += items * stride;
  r.left -= items;
  return kOk;
}

bool Exhausted(const RunReader& r) { return r.at >= r.buffer.size() && r.left == 0; }

std::int16_t MergeRuns(const IndexBuild& b, TreeWriter& w) {
  std::vector<RunReader> readers(b.runs.size());
  for (std::size_t i = 0; i < b.runs.size(); ++i) {
    readers[i].next = b.runs[i].offset;
    readers[i].left = b.runs[i].count;
    if (readers[i].left == 0) continue;
    const std::int16_t code = Refill(b, readers[i]);
    if (code != kOk) return code;
  }
  const auto n = static_cast<std::size_t>(b.sortLength);
  // The smallest current item on top; of equal ones the earlier run's.
  auto later = [&](std::size_t x, std::size_t y) {
    const int c = std::memcmp(readers[x].buffer.data() + readers[x].at, readers[y].buffer.data() + readers[y].at, n);
    return c != 0 ? c > 0 : x > y;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (!Exhausted(readers[i])) heap.push(i);
  }
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    RunReader& r = readers[i];
    const std::uint8_t* item = r.buffer.data() + r.at;
    std::int16_t code = AddToLeaf(b, w, item, LoadRecno(item + n));
    if (code != kOk) return code;
    r.at += static_cast<std::size_t>(b.stride);
    if (r.at >= r.buffer.size() && r.left > 0) {
      code = Refill(b, r);
      if (code != kOk) return code;
    }
    if (!Exhausted(r)) heap.push(i);
  }
  return kOk;
}

std::int16_t FeedTree(IndexBuild& b, TreeWriter& w) {
  if (!b.runs.empty()) {
    if (!b.order.empty()) {
      const std::int16_t code = SpillRun(b);
      if (code != kOk) return code;
    }
    return MergeRuns(b, w);
  }
  SortRun(b);
  const auto n = static_cast<std::size_t>(b.sortLength);
  return ForEachInOrder(b, [&](const std::uint8_t* item) { return AddToLeaf(b, w, item, LoadRecno(item + n)); });
}

// ---- Starting and ending -------------------------------------------------------

void Abandon(IndexBuild& b) {
  JoinSorters(b);
  if (b.scratch >= 0) Files().Close(b.scratch);
  if (!b.scratchName.empty()) Files().Remove(b.scratchName);
  if (b.index.fd >= 0 || !b.index.temp.empty()) DiscardReplacement(b.index);
  b = IndexBuild{};
}

// Reads block 0 of the existing index at `path`: its header for the new
// tree, and its bytes, which the new file keeps.
std::int16_t ReadOldHeader(const std::string& path, std::int16_t unique, IndexBuild& b) {
  int fd = -1;
  std::int16_t code = Files().Open(path, fd);
  if (code != kOk) return code;
  std::size_t got = 0;
  code = Files().Read(fd, 0, b.headerBlock, kBlockSize, got);
  if (code == kOk && ndx::ParseHeader(b.headerBlock, b.header) != kOk) code = kNotNdx;
  const std::int16_t closed = Files().Close(fd);
  if (code != kOk) return code;
  if (b.header.layout == 2) b.header.unique = (unique & 1) != 0;
  return closed;
}

std::int16_t Start(const std::string& name, std::int16_t& indextype, std::int16_t& unique, std::string& keyexpr,
                   std::int16_t& keylen, std::int16_t& keytype, std::int16_t mode) {
  Abandon(g_builds.build);
  IndexBuild& b = g_builds.build;
  std::string path;
  std::int16_t code = NormaliseFileName(name, ".NDX", path);
  if (code != kOk) return code;
  if (mode == kBuildAgain) {
    code = ReadOldHeader(path, unique, b);
  } else if (mode == kBuildNew || mode == kBuildReplacing) {
    code = ndx::NewHeader(indextype, unique, keyexpr, keylen, keytype, b.header);
    if (code == kOk) ndx::FormatHeader(b.header, b.headerBlock);
    bool exists = false;
    if (code == kOk) code = Files().Exists(path, exists);
    if (code == kOk && exists && mode == kBuildNew) code = kFileExists;
    bool data = false;
    if (code == kOk && exists) code = HoldsADataFile(path, data);
    if (code == kOk && data) code = kNotNdx;
  } else {
    code = kBadMode;
  }
  if (code == kOk) code = CreateReplacement(path, b.index);
  if (code != kOk) {
    Abandon(b);
    return code;
  }
  b.layout = ndx::LayoutOf(b.header);
  b.sortLength = b.layout.numeric ? ndx::kNumericKeyLength : b.layout.keyLength;
  b.stride = b.sortLength + kRecnoBytes;
  // With several cores a run's entries are merged into a second array.
  const std::size_t spare = Cores() > 1 ? sizeof(SortEntry) : 0;
  const std::size_t perItem = static_cast<std::size_t>(b.stride) + sizeof(SortEntry) + spare +
                              (b.header.unique ? 2 * sizeof(std::uint32_t) : 0);
  b.runLimit = std::max(kMinimumRun, g_builds.budget / perItem);
  b.active = true;
  if (mode == kBuildAgain) {
    indextype = static_cast<std::int16_t>(b.header.layout);
    unique = b.header.unique ? -1 : 0;
    keyexpr = b.header.expression;
    keylen = static_cast<std::int16_t>(b.header.keyLength);
    keytype = b.header.keyType;
  }
  return kOk;
}

// Makes room in the run's arrays for `entries` in all, never past the run
// limit, so that a full run takes no more memory than the budget allows.
void ReserveEntries(IndexBuild& b, std::size_t entries) {
  const std::size_t room = std::min(b.runLimit, entries);
  if (room <= b.order.capacity()) return;
  ReserveLarge(b.order, room);
  ReserveLarge(b.items, room * static_cast<std::size_t>(b.stride));
}

// Grows the run's arrays as a vector would.
void ReserveRoom(IndexBuild& b) {
  if (b.order.size() < b.order.capacity()) return;
  ReserveEntries(b, std::max<std::size_t>(kMinimumRun, 2 * b.order.capacity()));
}

std::int16_t Add(const std::string& text, double number) {
  IndexBuild& b = g_builds.build;
  if (!b.active || b.written) return kBadHandle;
  std::int64_t whole = 0;
  const std::int64_t highest = b.layout.pointerSize == 2 ? 0xFFFF : 0x7FFFFFFF;
  if (!ToWholeNumber(number, whole) || whole < 0 || whole > highest) return kBadRecordNumber;
  std::uint8_t form[ndx::kMaxKeyLength + 3] = {};
  std::int16_t code = SortForm(b, text, form);
  if (code != kOk) return code;
  if (b.header.unique) {
    bool found = false;
    code = AlreadyAdded(b, form, found);
    if (code != kOk) return code;
    if (found) return kDuplicateKey;
  }
  if (b.order.size() == b.runLimit) {
    code = SpillRun(b);
    if (code != kOk) return code;
  }
  if (b.order.size() == b.order.capacity()) JoinSorters(b);  // the arrays are about to move
  ReserveRoom(b);
  const auto item = static_cast<std::uint32_t>(b.order.size());
  const auto n = static_cast<std::size_t>(b.sortLength);
  b.items.insert(b.items.end(), form, form + n);
  b.items.resize(b.items.size() + kRecnoBytes);
  StoreRecno(b.items.data() + b.items.size() - kRecnoBytes, static_cast<std::uint32_t>(whole));
  b.order.push_back({LoadBigEndian(form, b.sortLength), item});
  if (b.header.unique) b.seen[SeenSlot(b, form)] = item + 1;
  SortFullPiece(b);
  return kOk;
}

std::int16_t Write() {
  IndexBuild& b = g_builds.build;
  if (!b.active || b.written) return kBadHandle;
  TreeWriter w;
  std::uint32_t root = 0;
  std::int16_t code = FeedTree(b, w);
  if (code == kOk) code = CloseTree(b, w, root);
  if (code == kOk) {
    b.header.root = root;
    b.header.nextFree = w.nextFree;
    ndx::StoreHeaderCounts(b.header, b.headerBlock);
    code = Files().Write(b.index.fd, 0, b.headerBlock, kBlockSize);
  }
  if (code == kOk) code = Files().Sync(b.index.fd);
  if (code != kOk) return code;
  // The runs are no longer needed; their memory neither.
  if (b.scratch >= 0) Files().Close(b.scratch);
  if (!b.scratchName.empty()) Files().Remove(b.scratchName);
  b.scratch = -1;
  b.scratchName.clear();
  b.items = {};
  b.order = {};
  b.spare = {};
  b.seen = {};
  b.runs = {};
  b.written = true;
  return kOk;
}

std::int16_t PutInPlace() {
  IndexBuild& b = g_builds.build;
  if (!b.active || !b.written) return kBadHandle;
  const std::int16_t code = PutReplacementInPlace(b.index, false);
  if (code != kOk) return code;
  b = IndexBuild{};
  return kOk;
}

// Runs a step of the build; a failure abandons it.
template <typename Work>
std::int16_t Step(Work step) {
  const std::int16_t code = Guarded(step);
  if (code != kOk) Abandon(g_builds.build);
  return code;
}

}  // namespace

std::int16_t HoldsAnIndex(const std::string& path, bool& index) {
  index = false;
  int fd = -1;
  std::int16_t code = Files().OpenForReading(path, fd);
  if (code != kOk) return code;
  std::uint8_t block[kBlockSize] = {};
  std::size_t got = 0;
  code = Files().Read(fd, 0, block, kBlockSize, got);
  Files().Close(fd);
  ndx::Header header;
  index = code == kOk && got == kBlockSize && ndx::ParseHeader(block, header) == kOk;
  return code;
}

std::int16_t HoldsADataFile(const std::string& path, bool& data) {
  data = false;
  int fd = -1;
  std::int16_t code = Files().OpenForReading(path, fd);
  if (code != kOk) return code;
  std::vector<std::uint8_t> start(dbf::kMaxHeader3);
  std::size_t got = 0;
  code = Files().Read(fd, 0, start.data(), start.size(), got);
  Files().Close(fd);
  if (code != kOk || got < dbf::kHeader3Fixed) return code;
  const bool dbase2 = start[0] == 2;
  if (!dbase2 && dbf::VersionOf(start[0]).family == dbf::Family::kUnknown) return kOk;
  const std::size_t header = dbase2 ? dbf::kHeader2Size : dbf::Get16(start.data() + 8);
  const std::size_t length = dbf::Get16(start.data() + (dbase2 ? 6 : 10));
  const std::size_t first = dbase2 ? dbf::kHeader2Fixed : dbf::kHeader3Fixed;
  const std::size_t step = dbase2 ? dbf::kDescriptor2Size : dbf::kDescriptor3Size;
  for (std::size_t at = first; length > 0 && at < std::min(header, got); at += step) {
    if (start[at] == dbf::kTerminator) {
      data = true;
      break;
    }
  }
  return kOk;
}

void StartIndexBuild(std::int16_t& status, const std::string& name, std::int16_t& indextype,
                     std::int16_t& unique, std::string& keyexpr, std::int16_t& keylen, std::int16_t& keytype,
                     const std::int16_t& mode) {
  status = Step([&] { return Start(name, indextype, unique, keyexpr, keylen, keytype, mode); });
}

void AddBuildKey(std::int16_t& status, const std::string& key, const double& recno) {
  status = Guarded([&] { return Add(key, recno); });
  // A refused key leaves the build as it was; anything else ends it.
  if (status != kOk && status != kDuplicateKey && status != kBadKeyLength && status != kBadRecordNumber &&
      status != kBadHandle) {
    Abandon(g_builds.build);
  }
}

void ExpectBuildKeys(const double& count) {
  IndexBuild& b = g_builds.build;
  if (!b.active || b.written || !(count > 0)) return;
  const double most = static_cast<double>(b.runLimit);
  // Memory that cannot be had now is asked for again, a step at a time, as the keys come.
  Guarded([&] {
    const std::size_t planned = std::min(b.runLimit, b.order.size() + static_cast<std::size_t>(std::min(count, most)));
    ReserveEntries(b, planned);
    // With the room for every key of the run taken, its pieces can be
    // sorted as they fill.
    const std::size_t pieces = PiecesFor(planned);
    if (b.order.empty() && b.pieceEnds.empty() && pieces > 1 && b.order.capacity() >= planned &&
        b.items.capacity() >= planned * static_cast<std::size_t>(b.stride)) {
      for (std::size_t p = 1; p <= pieces; ++p) b.pieceEnds.push_back(planned * p / pieces);
      b.sortedEarly.assign(pieces, false);
    }
    return kOk;
  });
}

void WriteBuiltIndex(std::int16_t& status) { status = Step(Write); }

void PutBuiltIndexInPlace(std::int16_t& status) { status = Step(PutInPlace); }

void FinishIndexBuild(std::int16_t& status) {
  WriteBuiltIndex(status);
  if (status == kOk) PutBuiltIndexInPlace(status);
}

void AbandonIndexBuild() { Abandon(g_builds.build); }

void SetIndexBuildMemoryForTests(std::size_t bytes) { g_builds.budget = bytes == 0 ? kDefaultBudget : bytes; }

void SetIndexBuildCoresForTests(unsigned cores) { g_builds.cores = cores; }

}  // namespace engine
