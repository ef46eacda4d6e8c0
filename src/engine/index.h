// The dBASE III index file (.NDX): a B+-tree of 512-byte nodes whose keys
// are the values of a key expression, each paired with a record number.
// This header describes the file layout and the pure node helpers; the
// operations themselves (OpenIndex, CloseIndex, AddKey, DeleteKey,
// SeekIndex) are declared in engine.h.
//
// Header, block 0 (dBASE III; numbers little-endian):
//
//   OFFSET SIZE  MEANING
//   0      4     root node's block number (less than the next free block)
//   4      4     next free block number: where the next new node goes
//   8      4     reserved: zero on create, otherwise kept
//   12     2     key length in bytes: 1..101 on open, 1..100 on create, 8 numeric
//   14     2     keys per node: 509 div entry size
//   16     2     key type: 0 character, any other value numeric
//   18     2     entry size: key length + 8 rounded up to 4 (open: + 8 .. + 11)
//   20     2     reserved: zero on create
//   22     1     reserved: written as 0 at close
//   23     1     unique flag: 0 duplicates allowed, 0xFF (any non-zero) unique
//   24     <=488 key expression, zero-terminated, at most 100 characters
//
// Node, any other block (dBASE III):
//
//   OFFSET SIZE  MEANING
//   0      1     number of keys n (bytes 1..3 are zero in nodes we create)
//   4      ...   entries, entry-size bytes each:
//                  +0 4  child block number (0 in a leaf)
//                  +4 4  record number (interior: the separator's record number)
//                  +8 kl key, then padding up to the entry size
//
// A leaf holds n entries in ascending key order, equal keys oldest first. An
// interior node holds n keyed entries, each the highest key (with its record
// number) of the subtree below its child, and one more child number in the
// child field of entry n: the rightmost child, holding the keys above.
//
// dBASE II layout (read and updated, never created by the program): header
// bytes 2-3 root, 4-5 next free block, 6 key length + 2, 7 entry size (key
// length + 4 or + 5), 8 keys per node (509 div entry size), 9 key type, key
// expression from byte 10; nodes hold the key count in byte 0 and entries
// from byte 1 made of a 2-byte child, a 2-byte record number and the key.
// The unique flag of such a file is not stored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine::ndx {

constexpr std::size_t kBlockSize = 512;
constexpr int kMaxExpression = 100;     // characters of key expression
constexpr int kMaxKeyLength = 101;      // accepted on open; 100 on create
constexpr int kMaxCreateKeyLength = 100;
constexpr int kNumericKeyLength = 8;    // an IEEE double

// What the header says, in either layout.
struct Header {
  int layout = 3;                 // 3 dBASE III, 2 dBASE II
  std::uint32_t root = 1;
  std::uint32_t nextFree = 2;
  int keyLength = 0;
  int entrySize = 0;
  int keysPerNode = 0;
  std::int16_t keyType = 0;       // as stored; 0 character
  bool unique = false;            // dBASE II: not stored, given by the caller
  std::string expression;
};

// Where things are in a node of a given layout, and how many keys fit.
struct NodeLayout {
  int first = 4;        // offset of entry 0
  int pointerSize = 4;  // width of the child and record-number fields
  int entrySize = 0;
  int keyLength = 0;
  int leafMax = 0;      // keys a leaf can hold
  int interiorMax = 0;  // keys an interior node can hold (its rightmost child must fit too)
  bool numeric = false;
};

// Checks block 0 as a dBASE III header, then as a dBASE II one, and fills
// `header` from the first that passes. 0, or 120 when neither does.
std::int16_t ParseHeader(const std::uint8_t* block, Header& header);

// The header of a new index from OpenIndex's create arguments (layout,
// unique flag, key expression, key length, key type), with root 1 and next
// free block 2. 0, or 103 layout, 121 key expression, 125 key length.
std::int16_t NewHeader(std::int16_t indextype, std::int16_t unique, const std::string& keyexpr,
                       std::int16_t keylen, std::int16_t keytype, Header& header);

// Writes a new header for `header` into a zeroed block 0.
void FormatHeader(const Header& header, std::uint8_t* block);

// Stores the root, the next free block and (dBASE III) byte 22 into an
// existing block 0, keeping every other byte.
void StoreHeaderCounts(const Header& header, std::uint8_t* block);

NodeLayout LayoutOf(const Header& header);

// Entry size and keys per node of a new dBASE III index with this key length.
int EntrySizeFor(int keyLength);
int KeysPerNodeFor(int entrySize);

// ---- Node fields --------------------------------------------------------

inline std::uint32_t LoadPointer(const NodeLayout& l, const std::uint8_t* p) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
  if (l.pointerSize == 4) v |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return v;
}

inline void StorePointer(const NodeLayout& l, std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  if (l.pointerSize == 4) {
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
  }
}

inline int KeyCount(const std::uint8_t* node) { return node[0]; }
inline std::uint8_t* EntryAt(const NodeLayout& l, std::uint8_t* node, int i) {
  return node + l.first + static_cast<std::ptrdiff_t>(i) * l.entrySize;
}
inline const std::uint8_t* EntryAt(const NodeLayout& l, const std::uint8_t* node, int i) {
  return node + l.first + static_cast<std::ptrdiff_t>(i) * l.entrySize;
}
inline std::uint32_t ChildAt(const NodeLayout& l, const std::uint8_t* node, int i) {
  return LoadPointer(l, EntryAt(l, node, i));
}
inline std::uint32_t RecordAt(const NodeLayout& l, const std::uint8_t* node, int i) {
  return LoadPointer(l, EntryAt(l, node, i) + l.pointerSize);
}
inline const std::uint8_t* KeyAt(const NodeLayout& l, const std::uint8_t* node, int i) {
  return EntryAt(l, node, i) + 2 * l.pointerSize;
}
// A leaf's first child field is 0 (an empty leaf included).
inline bool IsLeaf(const NodeLayout& l, const std::uint8_t* node) { return ChildAt(l, node, 0) == 0; }

// ---- Keys ---------------------------------------------------------------

// A key to search for: character bytes compared over `length` bytes only
// (so a shorter key matches every key that begins with it), or a number.
struct SearchKey {
  std::uint8_t bytes[kMaxKeyLength + 3] = {};
  int length = 0;
  double number = 0;
  bool numeric = false;
};

double LoadNumber(const std::uint8_t* p);
void StoreNumber(std::uint8_t* p, double value);

// <0, 0, >0 as the n bytes at `a` are below, equal to or above those at
// `b`, compared as unsigned bytes. Keys are short, so this works eight bytes
// at a time in registers rather than calling the library.
inline int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  }
  for (; n > 0; ++a, ++b, --n) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// <0, 0, >0 as the stored key is below, equal to or above the search key.
inline int CompareKey(const NodeLayout& l, const std::uint8_t* stored, const SearchKey& key) {
  if (l.numeric) {
    const double v = LoadNumber(stored);
    return v < key.number ? -1 : (v > key.number ? 1 : 0);
  }
  return CompareBytes(stored, key.bytes, static_cast<std::size_t>(key.length));
}

// The first entry of the node's n keys whose key is not less than `key`
// (`afterEqual`: greater than `key`); n when there is none.
int FindInNode(const NodeLayout& l, const std::uint8_t* node, int n, const SearchKey& key, bool afterEqual);

// The header and node layout of the open index `handle`. 0 or 104.
std::int16_t OpenIndexGeometry(std::int16_t handle, Header& header, NodeLayout& layout);

}  // namespace engine::ndx

namespace engine {

// Walks the whole tree of the open index `handle` and checks its invariants:
// 1. every child number lies between 1 and the next free block, and no node
//    is reached twice;
// 2. no node holds more keys than fit, and no node but the root is empty;
// 3. keys ascend within each node and from leaf to leaf in key order (equal
//    keys allowed);
// 4. each separator equals the highest key (and its record number) of the
//    subtree below its child, and the keys of the rightmost subtree are not
//    below the node's last separator.
// 0 with `problem` empty when they hold; otherwise 120 (or the error of a
// block read, or 104 for a bad handle) and `problem` says what broke where.
// `shape` receives the counts of what was walked. Reads only and leaves the
// position alone. Used by tests and debugging tools.
struct TreeShape {
  std::uint32_t entries = 0;  // keys in leaves
  std::uint32_t nodes = 0;
  int levels = 0;             // the deepest leaf's level, the root being level 1
};
std::int16_t CheckIndexTree(std::int16_t handle, std::string& problem, TreeShape& shape);

// Writes what changed in the open index `handle` while it stays open: first
// every changed node still cached, then the header when its root or next
// free block is not the one on disk. `wrote` tells whether anything reached
// the file since it was opened or last written this way (a file without
// caching: whenever it was changed), so that the caller knows whether to
// sync it. For committing changes (commit.cpp). 0, 104 or the error of a
// block read or write (blocks that failed stay changed, for a later try).
std::int16_t WriteIndexChanges(std::int16_t handle, bool& wrote);

// Whether the open index `handle` failed the cheap check of its open: a
// root holding more keys than fit, or an interior root with a child outside
// the file, the root itself or the same child twice. Such an index opens
// all the same (every walk of it ends with a status, never a hang) and is
// to be rebuilt. 0 or 104.
std::int16_t IndexLooksDamaged(std::int16_t handle, bool& damaged);

// Where the last damaged node or header was found ("key count too large",
// ...), or nullptr; for tests and debugging.
const char* LastIndexDamage();

// Forgets every open index (tests only, together with the pool's reset).
void ResetIndexesForTests();

}  // namespace engine
