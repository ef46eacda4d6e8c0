// Index files: the five index operations of the engine over the B+-tree
// described in index.h. Nodes come from the pool's block cache; the
// position of each open index (current leaf, entry, and the path of
// (block, entry) pairs from the root) survives between calls, which is what
// stepping to the next and previous entries rests on.
//
// Owns: the table of open indexes below, indexed by slot number. The path
// itself lives in reserved pool buffers, one to start with and one more for
// every 102 levels. Every block number, key count and child number read from
// a file is checked before use; a walk that goes deeper than the file has
// nodes has met a circle of child numbers and ends with 101. Nothing is
// written to an index whose nodes failed a check.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/index_seek.h"
#include "engine/interface.h"
#include "engine/number_text.h"
#include "engine/pool.h"
#include "engine/status.h"
#include "engine/write_access.h"

namespace engine {

namespace {

using ndx::Header;
using ndx::kBlockSize;
using ndx::NodeLayout;
using ndx::SearchKey;

constexpr int kBeforeFirst = -1;  // entry index of the before-first state
constexpr int kAfterLast = -2;    // entry index of the after-last state

// A path level: 4-byte block number and 1-byte entry index.
constexpr int kLevelBytes = 5;
constexpr int kLevelsPerBuffer = static_cast<int>(kBlockSize) / kLevelBytes;

// Low two bits of the open mode (0 opens an existing index).
constexpr std::int16_t kCreate = 1;
constexpr std::int16_t kCreateReplacing = 2;
constexpr std::int16_t kOpenEmptying = 3;
constexpr std::int16_t kCachingBit = 4;
constexpr std::int16_t kHighestMode = 7;

constexpr std::int16_t kFirst = -2;
constexpr std::int16_t kPrevious = -1;
constexpr std::int16_t kSeek = 0;
constexpr std::int16_t kNext = 1;
constexpr std::int16_t kLast = 2;
constexpr std::int16_t kSeekAfter = 3;

struct PathLevel {
  std::uint32_t block = 0;
  int entry = 0;
};

// One open index.
struct IndexFile {
  Header header;
  NodeLayout layout;
  std::uint32_t block = 0;          // current node (a leaf, or the root in either state)
  int entry = kBeforeFirst;         // entry index in it, or one of the two states
  int depth = 0;                    // levels on the path above the current node
  std::vector<std::uint8_t*> path;  // reserved path buffers
  std::uint32_t storedRoot = 0;     // the root and next free block the header on disk holds
  std::uint32_t storedNextFree = 0;
  bool writable = true;             // opened for writing; every change is refused when not
  bool damaged = false;             // the root failed the cheap check of the open
};

struct IndexTable {
  std::array<IndexFile, pool::kMaxSlots + 1> files;  // by slot number
  const char* lastDamage = nullptr;                  // where the last damaged node was found
};

IndexTable g_indexes;

// Every damage found is reported here, so that a debugger or test can see
// where it was found: 120, or 101 for child numbers that lead round.
std::int16_t Damaged(const char* where, std::int16_t code = kNotNdx) {
  g_indexes.lastDamage = where;
  return code;
}

// ---- Position and path ----------------------------------------------------

std::uint8_t* LevelBytes(IndexFile& f, int level) {
  return f.path[static_cast<std::size_t>(level / kLevelsPerBuffer)] +
         static_cast<std::ptrdiff_t>(level % kLevelsPerBuffer) * kLevelBytes;
}

PathLevel LevelAt(IndexFile& f, int level) {
  const std::uint8_t* p = LevelBytes(f, level);
  PathLevel l;
  l.block = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  l.entry = p[4];
  return l;
}

// Records (block, entry) below the levels already on the path. 101 when the
// pool has no buffer left for the path, or when the path would hold more
// nodes than the file has: only child numbers that lead round in a circle
// get there.
std::int16_t PushLevel(IndexFile& f, std::uint32_t block, int entry) {
  if (static_cast<std::uint32_t>(f.depth) >= f.header.nextFree) {
    return Damaged("path deeper than the file has nodes", kPoolDepleted);
  }
  const auto buffer = static_cast<std::size_t>(f.depth / kLevelsPerBuffer);
  if (buffer == f.path.size()) {
    f.path.reserve(buffer + 1);
    std::uint8_t* run = nullptr;
    const std::int16_t code = pool::ReserveRun(1, run);
    if (code != kOk) return code;
    f.path.push_back(run);
  }
  std::uint8_t* p = LevelBytes(f, f.depth);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(block >> (8 * i));
  p[4] = static_cast<std::uint8_t>(entry);
  ++f.depth;
  return kOk;
}

PathLevel PopLevel(IndexFile& f) { return LevelAt(f, --f.depth); }

// Gives back every path buffer but the first.
void TrimPath(IndexFile& f) {
  while (f.path.size() > 1) {
    pool::ReleaseRun(f.path.back());
    f.path.pop_back();
  }
}

// The position at the root in the before-first (or after-last) state.
void ResetPosition(IndexFile& f, bool afterLast) {
  f.depth = 0;
  f.block = f.header.root;
  f.entry = afterLast ? kAfterLast : kBeforeFirst;
  TrimPath(f);
}

// ---- Nodes ----------------------------------------------------------------

// A node read and checked: its key count fits, and it is a leaf or not.
struct NodeView {
  std::uint8_t* bytes = nullptr;  // valid until the next call into the cache
  int count = 0;
  bool leaf = true;
};

std::int16_t ReadNode(std::int16_t slot, const IndexFile& f, std::uint32_t block, NodeView& node) {
  if (block == 0 || block >= f.header.nextFree) return Damaged("node number outside the file");
  const std::int16_t code = pool::ReadBlock(slot, block, node.bytes);
  if (code != kOk) return code;
  node.count = ndx::KeyCount(node.bytes);
  node.leaf = ndx::IsLeaf(f.layout, node.bytes);
  if (node.count > (node.leaf ? f.layout.leafMax : f.layout.interiorMax)) return Damaged("key count too large");
  return kOk;
}

// Copies a whole node into the cache as block `block` and marks it written.
// The block's old bytes are not needed, so a block not in the cache (a new
// node past the end of the file, above all) is not read first.
std::int16_t WriteNode(std::int16_t slot, std::uint32_t block, const std::uint8_t* bytes) {
  std::uint8_t* data = nullptr;
  std::int16_t code = pool::NewBlock(slot, block, data);
  if (code != kOk) return code;
  std::memcpy(data, bytes, kBlockSize);
  return pool::WriteBlock(slot, block, data);
}

// Bytes a node of `count` keys uses: its entries and, in an interior node,
// the rightmost child number.
int UsedBytes(const NodeLayout& l, int count, bool leaf) {
  return l.first + count * l.entrySize + (leaf ? 0 : l.pointerSize);
}

// Zeroes everything after the used part of a node, up to `size` bytes.
void ClearTail(const NodeLayout& l, std::uint8_t* node, int count, bool leaf, int size) {
  const int used = UsedBytes(l, count, leaf);
  if (used < size) std::memset(node + used, 0, static_cast<std::size_t>(size - used));
}

// An entry's record number and key, copied out of a node.
struct EntryCopy {
  std::uint32_t recno = 0;
  std::uint8_t key[ndx::kMaxKeyLength + 3] = {};
};

EntryCopy CopyEntry(const NodeLayout& l, const std::uint8_t* node, int i) {
  EntryCopy e;
  e.recno = ndx::RecordAt(l, node, i);
  std::memcpy(e.key, ndx::KeyAt(l, node, i), static_cast<std::size_t>(l.keyLength));
  return e;
}

void PutEntry(const NodeLayout& l, std::uint8_t* node, int i, std::uint32_t child, const EntryCopy& e) {
  std::uint8_t* p = ndx::EntryAt(l, node, i);
  std::memset(p, 0, static_cast<std::size_t>(l.entrySize));
  ndx::StorePointer(l, p, child);
  ndx::StorePointer(l, p + l.pointerSize, e.recno);
  std::memcpy(p + 2 * l.pointerSize, e.key, static_cast<std::size_t>(l.keyLength));
}

// Keeps the child of entry i and clears its record number and key: the
// entry has become the rightmost child.
void MakeRightmost(const NodeLayout& l, std::uint8_t* node, int i) {
  std::memset(ndx::EntryAt(l, node, i) + l.pointerSize, 0, static_cast<std::size_t>(l.entrySize - l.pointerSize));
}

// ---- Search and stepping ----------------------------------------------------

// Starts again from the root and descends to the leaf where `key` belongs,
// taking in each node the first entry whose key is not less than the key
// (`afterEqual`: greater than it), or the rightmost child past the last.
// The position ends in that leaf on that entry (its key count when past the
// last).
std::int16_t Descend(std::int16_t slot, IndexFile& f, const SearchKey& key, bool afterEqual) {
  ResetPosition(f, false);
  std::uint32_t block = f.header.root;
  for (;;) {
    NodeView node;
    std::int16_t code = ReadNode(slot, f, block, node);
    if (code != kOk) return code;
    const int i = ndx::FindInNode(f.layout, node.bytes, node.count, key, afterEqual);
    if (node.leaf) {
      f.block = block;
      f.entry = i;
      return kOk;
    }
    const std::uint32_t child = ndx::ChildAt(f.layout, node.bytes, i);
    code = PushLevel(f, block, i);
    if (code != kOk) return code;
    block = child;
  }
}

// Nodes one step may visit in a sound tree: up to the root and down again.
std::uint64_t StepBudget(const IndexFile& f) { return 2 * static_cast<std::uint64_t>(f.header.nextFree) + 2; }

// Moves to the next entry; from the before-first state to the first one.
// Past the last entry: the after-last state and 123. `leafNode` receives
// the leaf it lands in.
std::int16_t StepForward(std::int16_t slot, IndexFile& f, NodeView& leafNode) {
  if (f.entry == kAfterLast) return kEndOfIndex;
  std::uint32_t block = f.block;
  int e = f.entry + 1;
  if (f.entry == kBeforeFirst) {
    ResetPosition(f, false);
    block = f.header.root;
    e = 0;
  }
  for (std::uint64_t budget = StepBudget(f); budget > 0; --budget) {
    NodeView node;
    std::int16_t code = ReadNode(slot, f, block, node);
    if (code != kOk) return code;
    if (node.leaf && e < node.count) {
      f.block = block;
      f.entry = e;
      leafNode = node;
      return kOk;
    }
    if (!node.leaf && e <= node.count) {
      const std::uint32_t child = ndx::ChildAt(f.layout, node.bytes, e);
      code = PushLevel(f, block, e);
      if (code != kOk) return code;
      block = child;
      e = 0;
      continue;
    }
    if (f.depth == 0) {
      ResetPosition(f, true);
      return kEndOfIndex;
    }
    const PathLevel up = PopLevel(f);
    block = up.block;
    e = up.entry + 1;
  }
  return Damaged("step went round", kPoolDepleted);
}

// Moves to the previous entry; from the after-last state to the last one.
// Before the first entry: the before-first state and 123. `leafNode`
// receives the leaf it lands in.
std::int16_t StepBackward(std::int16_t slot, IndexFile& f, NodeView& leafNode) {
  if (f.entry == kBeforeFirst) return kEndOfIndex;
  std::uint32_t block = f.block;
  int e = f.entry - 1;
  bool rightmost = false;  // take the node's last entry or child
  if (f.entry == kAfterLast) {
    ResetPosition(f, false);
    block = f.header.root;
    rightmost = true;
  }
  for (std::uint64_t budget = StepBudget(f); budget > 0; --budget) {
    NodeView node;
    std::int16_t code = ReadNode(slot, f, block, node);
    if (code != kOk) return code;
    if (rightmost) e = node.leaf ? node.count - 1 : node.count;
    if (node.leaf && e >= node.count) e = node.count - 1;
    if (node.leaf && e >= 0) {
      f.block = block;
      f.entry = e;
      leafNode = node;
      return kOk;
    }
    if (!node.leaf && e >= 0) {
      const std::uint32_t child = ndx::ChildAt(f.layout, node.bytes, e);
      code = PushLevel(f, block, e);
      if (code != kOk) return code;
      block = child;
      rightmost = true;
      continue;
    }
    if (f.depth == 0) {
      ResetPosition(f, false);
      return kEndOfIndex;
    }
    const PathLevel up = PopLevel(f);
    block = up.block;
    e = up.entry - 1;
    rightmost = false;
  }
  return Damaged("step went round", kPoolDepleted);
}

std::int16_t StepForward(std::int16_t slot, IndexFile& f) {
  NodeView leaf;
  return StepForward(slot, f, leaf);
}

// Positions on the first entry whose key is not less than `key`
// (`afterEqual`: greater). 0 when there is one, 123 (after-last) when not.
// In a sound tree only the rightmost leaf can hold nothing but smaller keys;
// a separator left above the highest key of its leaf sends the search on to
// the next leaf.
std::int16_t Locate(std::int16_t slot, IndexFile& f, const SearchKey& key, bool afterEqual) {
  std::int16_t code = Descend(slot, f, key, afterEqual);
  while (code == kOk) {
    NodeView node;
    code = ReadNode(slot, f, f.block, node);
    if (code != kOk) break;
    if (f.entry < node.count) {
      const int c = ndx::CompareKey(f.layout, ndx::KeyAt(f.layout, node.bytes, f.entry), key);
      if (c > 0 || (c == 0 && !afterEqual)) return kOk;
    }
    code = StepForward(slot, f);
  }
  return code;
}

// Whether the current entry's key equals `key` (over the key's length).
std::int16_t CurrentEquals(std::int16_t slot, IndexFile& f, const SearchKey& key, bool& equal) {
  NodeView node;
  const std::int16_t code = ReadNode(slot, f, f.block, node);
  if (code != kOk) return code;
  equal = f.entry >= 0 && f.entry < node.count &&
          ndx::CompareKey(f.layout, ndx::KeyAt(f.layout, node.bytes, f.entry), key) == 0;
  return kOk;
}

// ---- Keys and record numbers --------------------------------------------------

// The search key for `text`: a character key as given (at most the key
// length; `full` asks for exactly the key length, `pad` for zero bytes up to
// it), a numeric key converted from text. 0 or 125.
std::int16_t MakeKey(const IndexFile& f, const std::string& text, bool full, bool pad, SearchKey& key) {
  key.numeric = f.layout.numeric;
  if (key.numeric) {
    key.number = TextToNumber(text);
    return kOk;
  }
  const auto length = static_cast<int>(text.size());
  if (length > f.layout.keyLength || (full && length != f.layout.keyLength)) return kBadKeyLength;
  std::memset(key.bytes, 0, sizeof key.bytes);
  std::memcpy(key.bytes, text.data(), text.size());
  key.length = pad ? f.layout.keyLength : length;
  return kOk;
}

// The key as stored in an entry.
EntryCopy StoredKey(const NodeLayout& l, const SearchKey& key, std::uint32_t recno) {
  EntryCopy e;
  e.recno = recno;
  if (l.numeric) {
    ndx::StoreNumber(e.key, key.number);
  } else {
    std::memcpy(e.key, key.bytes, static_cast<std::size_t>(l.keyLength));
  }
  return e;
}

// A record number argument as the file stores it: dropped fraction, and
// false when it is negative or does not fit the layout's field.
bool RecordNumber(const NodeLayout& l, double value, std::uint32_t& recno) {
  std::int64_t whole = 0;
  const std::int64_t highest = l.pointerSize == 2 ? 0xFFFF : 0x7FFFFFFF;
  if (!ToWholeNumber(value, whole) || whole < 0 || whole > highest) return false;
  recno = static_cast<std::uint32_t>(whole);
  return true;
}

// ---- Adding -------------------------------------------------------------------

// Inserts `entry` with `child` at position i of a node held in a work
// buffer of two blocks (so that one entry too many fits), with the node's
// count going to n + 1. In an interior node the entries from i on move up
// together with the rightmost child, and `right` becomes the child of the
// entry after the new one.
void InsertInWork(const NodeLayout& l, std::uint8_t* work, int n, int i, bool leaf, std::uint32_t child,
                  const EntryCopy& entry, std::uint32_t right) {
  const int moved = (n - i) * l.entrySize + (leaf ? 0 : l.pointerSize);
  std::memmove(ndx::EntryAt(l, work, i + 1), ndx::EntryAt(l, work, i), static_cast<std::size_t>(moved));
  PutEntry(l, work, i, child, entry);
  if (!leaf) ndx::StorePointer(l, ndx::EntryAt(l, work, i + 1), right);
  work[0] = static_cast<std::uint8_t>(n + 1);
}

// What a split hands to the parent: the separator (the old node's new last
// key) and the new node's block number.
struct SplitResult {
  EntryCopy separator;
  std::uint32_t sibling = 0;
};

// Splits the overfull node `block` held in `work` (max + 1 entries): the old
// node keeps the first max div 2 + 1 entries of it, the rest go to a new
// node at the next free block. In an interior node the kept last entry
// stops being a keyed entry and its child becomes the rightmost child.
std::int16_t SplitNode(std::int16_t slot, IndexFile& f, std::uint32_t block, std::uint8_t* work, bool leaf,
                       SplitResult& result) {
  const NodeLayout& l = f.layout;
  const int total = work[0];
  const int max = leaf ? l.leafMax : l.interiorMax;
  const int keep = max / 2 + 1;
  std::uint8_t sibling[kBlockSize] = {};
  const int moved = (total - keep) * l.entrySize + (leaf ? 0 : l.pointerSize);
  std::memcpy(ndx::EntryAt(l, sibling, 0), ndx::EntryAt(l, work, keep), static_cast<std::size_t>(moved));
  sibling[0] = static_cast<std::uint8_t>(total - keep);

  result.separator = CopyEntry(l, work, keep - 1);
  int kept = keep;
  if (!leaf) {
    MakeRightmost(l, work, keep - 1);
    kept = keep - 1;
  }
  work[0] = static_cast<std::uint8_t>(kept);
  ClearTail(l, work, kept, leaf, static_cast<int>(kBlockSize));

  result.sibling = f.header.nextFree++;
  std::int16_t code = WriteNode(slot, block, work);
  if (code == kOk) code = WriteNode(slot, result.sibling, sibling);
  return code;
}

// A new root above the old one after it split: one keyed entry pointing to
// the old root and the new sibling as its rightmost child.
std::int16_t GrowRoot(std::int16_t slot, IndexFile& f, const SplitResult& split) {
  const NodeLayout& l = f.layout;
  std::uint8_t root[kBlockSize] = {};
  PutEntry(l, root, 0, f.header.root, split.separator);
  ndx::StorePointer(l, ndx::EntryAt(l, root, 1), split.sibling);
  root[0] = 1;
  const std::uint32_t block = f.header.nextFree++;
  f.header.root = block;
  return WriteNode(slot, block, root);
}

// Inserts the entry at the current position (a leaf, found by Descend with
// the path to it) and splits full nodes on the way up.
std::int16_t InsertAtPosition(std::int16_t slot, IndexFile& f, const EntryCopy& entry) {
  const NodeLayout& l = f.layout;
  NodeView node;
  std::int16_t code = ReadNode(slot, f, f.block, node);
  if (code != kOk) return code;
  if (node.count < l.leafMax) {
    // The common case: room in the leaf, changed in place in the cache.
    InsertInWork(l, node.bytes, node.count, f.entry, true, 0, entry, 0);
    return pool::WriteBlock(slot, f.block, node.bytes);
  }
  std::uint8_t work[2 * kBlockSize] = {};
  std::memcpy(work, node.bytes, kBlockSize);
  InsertInWork(l, work, node.count, f.entry, true, 0, entry, 0);
  std::uint32_t block = f.block;
  bool leaf = true;
  for (;;) {
    SplitResult split;
    code = SplitNode(slot, f, block, work, leaf, split);
    if (code != kOk) return code;
    if (f.depth == 0) return GrowRoot(slot, f, split);
    const PathLevel parent = PopLevel(f);
    code = ReadNode(slot, f, parent.block, node);
    if (code != kOk) return code;
    if (node.leaf || parent.entry > node.count) return Damaged("path no longer matches its node");
    const std::uint32_t oldBlock = block;
    block = parent.block;
    leaf = false;
    if (node.count < l.interiorMax) {
      InsertInWork(l, node.bytes, node.count, parent.entry, false, oldBlock, split.separator, split.sibling);
      return pool::WriteBlock(slot, block, node.bytes);
    }
    std::memset(work, 0, sizeof work);
    std::memcpy(work, node.bytes, kBlockSize);
    InsertInWork(l, work, node.count, parent.entry, false, oldBlock, split.separator, split.sibling);
  }
}

// ---- Deleting -------------------------------------------------------------------

// Puts `separator` into the nearest ancestor above path level `level` whose
// path entry is a keyed entry (not the rightmost child): the subtree below
// it has a new highest key.
std::int16_t ReplaceSeparator(std::int16_t slot, IndexFile& f, int level, const EntryCopy& separator) {
  for (int k = level - 1; k >= 0; --k) {
    const PathLevel up = LevelAt(f, k);
    NodeView node;
    std::int16_t code = ReadNode(slot, f, up.block, node);
    if (code != kOk) return code;
    if (up.entry >= node.count) continue;
    PutEntry(f.layout, node.bytes, up.entry, ndx::ChildAt(f.layout, node.bytes, up.entry), separator);
    return pool::WriteBlock(slot, up.block, node.bytes);
  }
  return kOk;
}

// Points the parent of the node at path level `level` (or the root) to
// `child` instead.
std::int16_t Bypass(std::int16_t slot, IndexFile& f, int level, std::uint32_t child) {
  if (level == 0) {
    f.header.root = child;
    return kOk;
  }
  const PathLevel up = LevelAt(f, level - 1);
  NodeView node;
  const std::int16_t code = ReadNode(slot, f, up.block, node);
  if (code != kOk) return code;
  ndx::StorePointer(f.layout, ndx::EntryAt(f.layout, node.bytes, up.entry), child);
  return pool::WriteBlock(slot, up.block, node.bytes);
}

// The interior node at path level `level` loses the child its path entry
// points to (that child's subtree is now empty). A lost rightmost child is
// replaced by the last keyed entry's child, whose key becomes the separator
// to repair further up; a node left with one child is bypassed.
std::int16_t RemoveChild(std::int16_t slot, IndexFile& f, int level) {
  const NodeLayout& l = f.layout;
  const PathLevel at = LevelAt(f, level);
  NodeView node;
  std::int16_t code = ReadNode(slot, f, at.block, node);
  if (code != kOk) return code;
  const int n = node.count;
  if (node.leaf || at.entry > n) return Damaged("path no longer matches its node");
  if (n == 0) {
    // A node whose only child went: it is empty itself.
    if (level > 0) return RemoveChild(slot, f, level - 1);
    std::memset(node.bytes, 0, kBlockSize);
    return pool::WriteBlock(slot, at.block, node.bytes);
  }
  bool newSeparator = false;
  EntryCopy separator;
  if (at.entry < n) {
    const int moved = (n - at.entry - 1) * l.entrySize + l.pointerSize;
    std::memmove(ndx::EntryAt(l, node.bytes, at.entry), ndx::EntryAt(l, node.bytes, at.entry + 1),
                 static_cast<std::size_t>(moved));
  } else {
    separator = CopyEntry(l, node.bytes, n - 1);
    MakeRightmost(l, node.bytes, n - 1);
    newSeparator = true;
  }
  node.bytes[0] = static_cast<std::uint8_t>(n - 1);
  ClearTail(l, node.bytes, n - 1, false, static_cast<int>(kBlockSize));
  const std::uint32_t onlyChild = ndx::ChildAt(l, node.bytes, 0);
  code = pool::WriteBlock(slot, at.block, node.bytes);
  if (code == kOk && newSeparator) code = ReplaceSeparator(slot, f, level, separator);
  if (code == kOk && n - 1 == 0) code = Bypass(slot, f, level, onlyChild);
  return code;
}

// Removes the entry at the current position from its leaf and repairs the
// separators above it; nodes are never merged.
std::int16_t RemoveAtPosition(std::int16_t slot, IndexFile& f) {
  const NodeLayout& l = f.layout;
  NodeView node;
  std::int16_t code = ReadNode(slot, f, f.block, node);
  if (code != kOk) return code;
  const int n = node.count;
  const int e = f.entry;
  std::memmove(ndx::EntryAt(l, node.bytes, e), ndx::EntryAt(l, node.bytes, e + 1),
               static_cast<std::size_t>((n - e - 1) * l.entrySize));
  node.bytes[0] = static_cast<std::uint8_t>(n - 1);
  ClearTail(l, node.bytes, n - 1, true, static_cast<int>(kBlockSize));
  EntryCopy last;
  if (n > 1) last = CopyEntry(l, node.bytes, n - 2);
  code = pool::WriteBlock(slot, f.block, node.bytes);
  if (code != kOk || f.depth == 0) return code;
  if (n > 1) return e == n - 1 ? ReplaceSeparator(slot, f, f.depth, last) : kOk;
  return RemoveChild(slot, f, f.depth - 1);
}

// ---- Opening and closing ------------------------------------------------------------

IndexFile& FileOf(std::int16_t slot) { return g_indexes.files[static_cast<std::size_t>(slot)]; }

void ForgetFile(std::int16_t slot) {
  IndexFile& f = FileOf(slot);
  for (std::uint8_t* run : f.path) pool::ReleaseRun(run);
  f = IndexFile{};
}

// Creates the file and writes its header and an empty root node.
std::int16_t CreateIndexFile(std::int16_t slot, const std::string& path, bool exclusive, const Header& h) {
  pool::Slot& s = pool::SlotAt(slot);
  int fd = -1;
  std::int16_t code = Files().Create(path, exclusive, fd);
  if (code != kOk) return code;
  s.fd = fd;
  std::uint8_t blocks[2 * kBlockSize] = {};
  ndx::FormatHeader(h, blocks);
  return Files().Write(fd, 0, blocks, sizeof blocks);
}

// The cheap check of an index just opened, on its root alone: no more keys
// than fit, and, for an interior node, every child inside the file, none
// of them the root itself and none twice. `damaged` tells whether it failed.
std::int16_t CheckRoot(std::int16_t slot, const Header& h, bool& damaged) {
  const NodeLayout l = ndx::LayoutOf(h);
  std::uint8_t* block = nullptr;
  const std::int16_t code = pool::ReadBlock(slot, h.root, block);
  if (code != kOk) return code;
  const int n = ndx::KeyCount(block);
  const bool leaf = ndx::IsLeaf(l, block);
  damaged = n > (leaf ? l.leafMax : l.interiorMax);
  std::vector<std::uint32_t> children;
  for (int i = 0; !leaf && !damaged && i <= n; ++i) {
    const std::uint32_t child = ndx::ChildAt(l, block, i);
    damaged = child == 0 || child >= h.nextFree || child == h.root ||
              std::find(children.begin(), children.end(), child) != children.end();
    children.push_back(child);
  }
  if (damaged) Damaged("root fails the check at open");
  return kOk;
}

// Opens the file and checks its header; the file must hold every block
// below the next free one.
std::int16_t OpenExistingFile(std::int16_t slot, const std::string& path, std::int16_t unique, Header& h) {
  pool::Slot& s = pool::SlotAt(slot);
  int fd = -1;
  std::int16_t code = OpenForUse(path, fd, FileOf(slot).writable);
  if (code != kOk) return code;
  s.fd = fd;
  std::uint8_t* block = nullptr;
  code = pool::ReadBlock(slot, 0, block);
  if (code != kOk) return code;
  if (ndx::ParseHeader(block, h) != kOk) return Damaged("header fails its checks");
  std::uint64_t size = 0;
  code = Files().Size(fd, size);
  if (code != kOk) return code;
  if (size < static_cast<std::uint64_t>(h.nextFree) * kBlockSize) return Damaged("file shorter than its header says");
  if (h.layout == 2) h.unique = (unique & 1) != 0;
  return CheckRoot(slot, h, FileOf(slot).damaged);
}

// Removes every key: one empty root node at block 1, the file cut after it.
std::int16_t EmptyIndex(std::int16_t slot, IndexFile& f) {
  pool::Slot& s = pool::SlotAt(slot);
  pool::DropSlot(slot);
  std::int16_t code = Files().Truncate(s.fd, 2 * kBlockSize);
  if (code != kOk) return code;
  std::uint8_t empty[kBlockSize] = {};
  code = WriteNode(slot, 1, empty);
  if (code != kOk) return code;
  f.header.root = 1;
  f.header.nextFree = 2;
  s.changed = true;
  ResetPosition(f, false);
  return kOk;
}

// Undoes a failed open: buffers, file (deleted when it was being created),
// slot.
void AbandonOpen(std::int16_t slot, const std::string& path, bool created) {
  pool::Slot& s = pool::SlotAt(slot);
  pool::DropSlot(slot);
  ForgetFile(slot);
  if (s.fd >= 0) Files().Close(s.fd);
  if (created && s.fd >= 0) Files().Remove(path);
  pool::ReleaseSlot(slot);
}

std::int16_t OpenIndexFile(std::int16_t& index, const std::string& name, std::int16_t& indextype,
                           std::int16_t& unique, std::string& keyexpr, std::int16_t& keylen, std::int16_t& keytype,
                           std::int16_t mode) {
  std::int16_t code = pool::EnsurePool();
  if (code != kOk) return code;
  std::string path;
  code = NormaliseFileName(name, ".NDX", path);
  if (code != kOk) return code;
  if (mode < 0 || mode > kHighestMode) return kBadMode;
  const std::int16_t action = mode & 3;
  const bool creating = action == kCreate || action == kCreateReplacing;
  Header h;
  if (creating) {
    code = ndx::NewHeader(indextype, unique, keyexpr, keylen, keytype, h);
    if (code != kOk) return code;
    if (action == kCreate) {
      bool exists = false;
      code = Files().Exists(path, exists);
      if (code != kOk) return code;
      if (exists) return kFileExists;
    }
  }
  std::int16_t slot = 0;
  code = pool::TakeSlot(pool::Kind::kIndex, slot);
  if (code != kOk) return code;
  index = slot;
  pool::SlotAt(slot).caching = (mode & kCachingBit) != 0;
  IndexFile& f = FileOf(slot);
  f = IndexFile{};
  code = Guarded([&]() -> std::int16_t {
    std::uint8_t* run = nullptr;
    std::int16_t step = pool::ReserveRun(1, run);
    if (step != kOk) return step;
    f.path.push_back(run);
    step = creating ? CreateIndexFile(slot, path, action == kCreate, h) : OpenExistingFile(slot, path, unique, h);
    if (step != kOk) return step;
    f.header = h;
    f.storedRoot = h.root;
    f.storedNextFree = h.nextFree;
    f.layout = ndx::LayoutOf(h);
    ResetPosition(f, false);
    if (action == kOpenEmptying && !f.writable) return kAccessDenied;
    return action == kOpenEmptying ? EmptyIndex(slot, f) : kOk;
  });
  if (code != kOk) {
    AbandonOpen(slot, path, creating);
    index = 0;
    return code;
  }
  if (!creating) {
    indextype = static_cast<std::int16_t>(h.layout);
    unique = h.unique ? -1 : 0;
    keyexpr = h.expression;
    keylen = static_cast<std::int16_t>(h.keyLength);
    keytype = h.keyType;
  }
  return kOk;
}

// The root and next free block into block 0 (through the cache) when the
// index was changed.
std::int16_t StoreChangedHeader(std::int16_t index) {
  if (!pool::SlotAt(index).changed) return kOk;
  std::uint8_t* block = nullptr;
  const std::int16_t code = pool::ReadBlock(index, 0, block);
  if (code != kOk) return code;
  IndexFile& f = FileOf(index);
  ndx::StoreHeaderCounts(f.header, block);
  f.storedRoot = f.header.root;
  f.storedNextFree = f.header.nextFree;
  return pool::WriteBlock(index, 0, block);
}

std::int16_t CloseIndexFile(std::int16_t& index) {
  std::int16_t code = pool::CheckHandle(index, pool::Kind::kIndex);
  if (code != kOk) return code;
  pool::Slot& s = pool::SlotAt(index);
  code = StoreChangedHeader(index);
  if (code != kOk) return code;
  // A failed write-back leaves the index open, so that closing can be tried again.
  code = pool::FlushSlot(index, true);
  if (code != kOk) return code;
  const int fd = s.fd;
  ForgetFile(index);
  pool::ReleaseSlot(index);
  index = 0;
  return Files().Close(fd);
}

// ---- The operations' bodies ------------------------------------------------------

std::int16_t AddKeyTo(std::int16_t slot, const std::string& text, double number) {
  IndexFile& f = FileOf(slot);
  if (!f.writable) return kAccessDenied;
  SearchKey key;
  std::int16_t code = MakeKey(f, text, true, false, key);
  if (code != kOk) return code;
  std::uint32_t recno = 0;
  if (!RecordNumber(f.layout, number, recno)) return kBadRecordNumber;
  if (f.header.unique) {
    code = Locate(slot, f, key, false);
    bool equal = false;
    if (code == kOk) code = CurrentEquals(slot, f, key, equal);
    if (code == kOk && equal) code = kDuplicateKey;
    if (code != kOk && code != kEndOfIndex) return code;
  }
  // After every equal key, before the first greater one.
  code = Descend(slot, f, key, true);
  if (code != kOk) return code;
  pool::SlotAt(slot).changed = true;
  return InsertAtPosition(slot, f, StoredKey(f.layout, key, recno));
}

std::int16_t DeleteKeyFrom(std::int16_t slot, const std::string& text, double number) {
  IndexFile& f = FileOf(slot);
  if (!f.writable) return kAccessDenied;
  SearchKey key;
  std::int16_t code = MakeKey(f, text, true, false, key);
  if (code != kOk) return code;
  std::uint32_t recno = 0;
  if (!RecordNumber(f.layout, number, recno)) return kKeyNotFound;
  code = Locate(slot, f, key, false);
  for (;;) {
    if (code == kEndOfIndex) return kKeyNotFound;
    if (code != kOk) return code;
    bool equal = false;
    code = CurrentEquals(slot, f, key, equal);
    if (code != kOk) return code;
    if (!equal) return kKeyNotFound;
    NodeView node;
    code = ReadNode(slot, f, f.block, node);
    if (code != kOk) return code;
    if (ndx::RecordAt(f.layout, node.bytes, f.entry) == recno) break;
    code = StepForward(slot, f);
  }
  pool::SlotAt(slot).changed = true;
  return RemoveAtPosition(slot, f);
}

// The key (a character key as its bytes, a numeric key in the number-to-text
// form) and record number of entry `entry` of a leaf just read.
std::int16_t ReturnEntry(const IndexFile& f, const NodeView& leaf, int entry, std::string& key, double& recno) {
  if (entry < 0 || entry >= leaf.count) return kEndOfIndex;
  const std::uint8_t* stored = ndx::KeyAt(f.layout, leaf.bytes, entry);
  const std::uint32_t number = ndx::RecordAt(f.layout, leaf.bytes, entry);
  if (f.layout.numeric) {
    NumberToText(ndx::LoadNumber(stored), key);
  } else {
    key.assign(reinterpret_cast<const char*>(stored), static_cast<std::size_t>(f.layout.keyLength));
  }
  recno = number;
  return kOk;
}

// The current entry's key and record number.
std::int16_t ReturnCurrent(std::int16_t slot, IndexFile& f, std::string& key, double& recno) {
  NodeView node;
  const std::int16_t code = ReadNode(slot, f, f.block, node);
  if (code != kOk) return code;
  return ReturnEntry(f, node, f.entry, key, recno);
}

// Next (or previous) entry and its key and record number. A long run of
// steps mostly stays inside one leaf: the current leaf is looked up once
// and the neighbouring entry taken from it; only at the leaf's edge does the
// step go up the path.
std::int16_t StepAndReturn(std::int16_t slot, IndexFile& f, bool forward, std::string& key, double& recno) {
  NodeView node;
  if (f.entry >= 0 && ReadNode(slot, f, f.block, node) == kOk && node.leaf) {
    const int next = forward ? f.entry + 1 : f.entry - 1;
    if (next >= 0 && next < node.count) {
      f.entry = next;
      return ReturnEntry(f, node, next, key, recno);
    }
  }
  const std::int16_t code = forward ? StepForward(slot, f, node) : StepBackward(slot, f, node);
  if (code != kOk) return code;
  return ReturnEntry(f, node, f.entry, key, recno);
}

std::int16_t SeekIn(std::int16_t slot, std::string& text, double& recno, std::int16_t op) {
  IndexFile& f = FileOf(slot);
  if ((op == kSeek || op == kSeekAfter) && text.empty()) op = kFirst;
  std::int16_t code = kOk;
  switch (op) {
    case kFirst:
      ResetPosition(f, false);
      return StepAndReturn(slot, f, true, text, recno);
    case kPrevious:
      return StepAndReturn(slot, f, false, text, recno);
    case kNext:
      return StepAndReturn(slot, f, true, text, recno);
    case kLast:
      ResetPosition(f, true);
      return StepAndReturn(slot, f, false, text, recno);
    case kSeek: {
      SearchKey key;
      code = MakeKey(f, text, false, false, key);
      if (code == kOk) code = Locate(slot, f, key, false);
      bool equal = false;
      if (code == kOk) code = CurrentEquals(slot, f, key, equal);
      if (code == kOk && !equal) return kKeyNotFound;
      break;
    }
    case kSeekAfter: {
      SearchKey key;
      code = MakeKey(f, text, false, true, key);
      if (code == kOk) code = Locate(slot, f, key, true);
      break;
    }
    default:
      return kBadMode;
  }
  if (code == kOk) code = ReturnCurrent(slot, f, text, recno);
  return code;
}

// The quick form of next and previous for the common case: the neighbouring
// entry lies in the current leaf, which is still the block the index used
// last, and the key fits the caller's string as it is (nothing to allocate,
// nothing to convert). False, with nothing changed, when any of that does
// not hold; the full step then runs.
bool StepInsideLeaf(std::int16_t index, bool forward, std::string& key, double& recno) {
  if (pool::CheckHandle(index, pool::Kind::kIndex) != kOk) return false;
  IndexFile& f = FileOf(index);
  const NodeLayout& l = f.layout;
  if (f.entry < 0 || l.numeric || key.capacity() < static_cast<std::size_t>(l.keyLength)) return false;
  const int next = forward ? f.entry + 1 : f.entry - 1;
  const std::uint8_t* node = pool::RecentBlock(index, f.block);
  if (node == nullptr || next < 0 || next >= ndx::KeyCount(node) || ndx::KeyCount(node) > l.leafMax ||
      !ndx::IsLeaf(l, node)) {
    return false;
  }
  f.entry = next;
  // The capacity suffices: resizing allocates nothing.
  const auto length = static_cast<std::size_t>(l.keyLength);
  if (key.size() != length) key.resize(length);
  std::memcpy(key.data(), ndx::KeyAt(l, node, next), length);
  recno = ndx::RecordAt(l, node, next);
  return true;
}

// Runs an index operation on a checked handle; a failure other than the
// ordinary 122 and 123 puts the position back to the start.
template <typename Body>
std::int16_t WithIndex(std::int16_t index, Body body) {
  std::int16_t code = pool::CheckHandle(index, pool::Kind::kIndex);
  if (code != kOk) return code;
  code = Guarded([&] { return body(index); });
  if (code != kOk && code != kKeyNotFound && code != kEndOfIndex) ResetPosition(FileOf(index), false);
  return code;
}

}  // namespace

void OpenIndex(std::int16_t& index, std::int16_t& status, const std::string& name, std::int16_t& indextype,
               std::int16_t& unique, std::string& keyexpr, std::int16_t& keylen, std::int16_t& keytype,
               const std::int16_t& mode) {
  status = Guarded([&] { return OpenIndexFile(index, name, indextype, unique, keyexpr, keylen, keytype, mode); });
}

void CloseIndex(std::int16_t& index, std::int16_t& status) { status = CloseIndexFile(index); }

void SeekAtOrAfter(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno) {
  status = WithIndex(index, [&](std::int16_t slot) {
    IndexFile& f = FileOf(slot);
    SearchKey wanted;
    std::int16_t code = MakeKey(f, key, false, false, wanted);
    if (code == kOk) code = Locate(slot, f, wanted, false);
    if (code == kOk) code = ReturnCurrent(slot, f, key, recno);
    return code;
  });
}

void SeekBefore(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno) {
  status = WithIndex(index, [&](std::int16_t slot) {
    IndexFile& f = FileOf(slot);
    SearchKey wanted;
    std::int16_t code = MakeKey(f, key, false, false, wanted);
    if (code != kOk) return code;
    // Past every key Locate leaves the position after the last entry.
    code = Locate(slot, f, wanted, false);
    if (code != kOk && code != kEndOfIndex) return code;
    return StepAndReturn(slot, f, false, key, recno);
  });
}

void AddKey(const std::int16_t& index, std::int16_t& status, const std::string& key, const double& recno) {
  status = WithIndex(index, [&](std::int16_t slot) {
    const std::int16_t code = AddKeyTo(slot, key, recno);
    ResetPosition(FileOf(slot), false);
    return code;
  });
}

void DeleteKey(const std::int16_t& index, std::int16_t& status, const std::string& key, const double& recno) {
  status = WithIndex(index, [&](std::int16_t slot) {
    const std::int16_t code = DeleteKeyFrom(slot, key, recno);
    ResetPosition(FileOf(slot), false);
    return code;
  });
}

void SeekIndex(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno,
               const std::int16_t& op) {
  if ((op == kNext || op == kPrevious) && StepInsideLeaf(index, op == kNext, key, recno)) {
    status = kOk;
    return;
  }
  status = WithIndex(index, [&](std::int16_t slot) { return SeekIn(slot, key, recno, op); });
}

std::int16_t WriteIndexChanges(std::int16_t index, bool& wrote) {
  wrote = false;
  std::int16_t code = pool::CheckHandle(index, pool::Kind::kIndex);
  if (code != kOk) return code;
  const pool::Slot& s = pool::SlotAt(index);
  // Without caching the nodes went to the file as they changed.
  wrote = s.changed && !s.caching;
  if (pool::HasChangedBlocks(index)) {
    wrote = true;
    code = pool::FlushSlot(index, false);
    if (code != kOk) return code;
  }
  const IndexFile& f = FileOf(index);
  if (f.header.root == f.storedRoot && f.header.nextFree == f.storedNextFree) return kOk;
  wrote = true;
  code = StoreChangedHeader(index);
  if (code == kOk) code = pool::FlushSlot(index, false);
  return code;
}

const char* LastIndexDamage() { return g_indexes.lastDamage; }

void ResetIndexesForTests() { g_indexes = IndexTable{}; }

std::int16_t ndx::OpenIndexGeometry(std::int16_t handle, Header& header, NodeLayout& layout) {
  const std::int16_t code = pool::CheckHandle(handle, pool::Kind::kIndex);
  if (code != kOk) return code;
  header = FileOf(handle).header;
  layout = FileOf(handle).layout;
  return kOk;
}

std::int16_t IndexLooksDamaged(std::int16_t handle, bool& damaged) {
  const std::int16_t code = pool::CheckHandle(handle, pool::Kind::kIndex);
  if (code == kOk) damaged = FileOf(handle).damaged;
  return code;
}

std::int16_t IndexWritable(std::int16_t index, bool& writable) {
  const std::int16_t code = pool::CheckHandle(index, pool::Kind::kIndex);
  if (code == kOk) writable = FileOf(index).writable;
  return code;
}

}  // namespace engine
