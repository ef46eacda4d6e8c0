// Index file layout: reading and checking the header of either layout,
// writing a new one, node geometry and the search inside one node. Pure
// functions on 512-byte blocks; nothing here touches a file.
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/index.h"
#include "engine/status.h"

namespace engine::ndx {

namespace {

// dBASE III header offsets.
constexpr int kRootAt = 0;
constexpr int kNextFreeAt = 4;
constexpr int kKeyLengthAt = 12;
constexpr int kKeysPerNodeAt = 14;
constexpr int kKeyTypeAt = 16;
constexpr int kEntrySizeAt = 18;
constexpr int kCloseByteAt = 22;
constexpr int kUniqueAt = 23;
constexpr int kExpressionAt = 24;

// dBASE II header offsets.
constexpr int kRoot2At = 2;
constexpr int kNextFree2At = 4;
constexpr int kKeyLength2At = 6;  // holds key length + 2
constexpr int kEntrySize2At = 7;
constexpr int kKeysPerNode2At = 8;
constexpr int kKeyType2At = 9;
constexpr int kExpression2At = 10;

constexpr std::uint8_t kUniqueByte = 0xFF;
constexpr int kNodeSpace = 509;  // keys per node = this div entry size

static_assert(kExpressionAt + kMaxExpression + 1 <= static_cast<int>(kBlockSize));

std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Store16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Store32(std::uint8_t* p, std::uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// The key expression starting at `at`: its terminator must lie within the
// first 101 bytes. False when it does not.
bool ReadExpression(const std::uint8_t* block, int at, std::string& expression) {
  const void* end = std::memchr(block + at, 0, kMaxExpression + 1);
  if (end == nullptr) return false;
  expression.assign(reinterpret_cast<const char*>(block + at),
                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (block + at)));
  return true;
}

bool ParseDbase3(const std::uint8_t* block, Header& h) {
  h.layout = 3;
  h.root = Load32(block + kRootAt);
  h.nextFree = Load32(block + kNextFreeAt);
  h.keyLength = Load16(block + kKeyLengthAt);
  h.keysPerNode = Load16(block + kKeysPerNodeAt);
  h.keyType = static_cast<std::int16_t>(Load16(block + kKeyTypeAt));
  h.entrySize = Load16(block + kEntrySizeAt);
  h.unique = block[kUniqueAt] != 0;
  if (!ReadExpression(block, kExpressionAt, h.expression)) return false;
  if (h.keyLength < 1 || h.keyLength > kMaxKeyLength) return false;
  if (h.entrySize < 9 || h.entrySize > 109) return false;
  if (h.entrySize < h.keyLength + 8 || h.entrySize > h.keyLength + 11) return false;
  if (h.keysPerNode != kNodeSpace / h.entrySize) return false;
  // A numeric key is read as eight bytes: any other length would read past it.
  if (h.keyType != 0 && h.keyLength != kNumericKeyLength) return false;
  return h.root >= 1 && h.root < h.nextFree;
}

// Numeric dBASE II keys (packed decimal) are not read: such a file is refused.
bool ParseDbase2(const std::uint8_t* block, Header& h) {
  h.layout = 2;
  h.root = Load16(block + kRoot2At);
  h.nextFree = Load16(block + kNextFree2At);
  h.keyLength = block[kKeyLength2At] - 2;
  h.entrySize = block[kEntrySize2At];
  h.keysPerNode = block[kKeysPerNode2At];
  h.keyType = block[kKeyType2At];
  h.unique = false;
  if (!ReadExpression(block, kExpression2At, h.expression)) return false;
  if (h.keyLength < 1 || h.keyLength > kMaxCreateKeyLength) return false;
  if (h.entrySize != h.keyLength + 4 && h.entrySize != h.keyLength + 5) return false;
  if (h.keysPerNode != kNodeSpace / h.entrySize) return false;
  if (h.keyType != 0) return false;
  return h.root >= 1 && h.root < h.nextFree;
}

}  // namespace

std::int16_t ParseHeader(const std::uint8_t* block, Header& header) {
  Header h;
  if (ParseDbase3(block, h)) {
    header = h;
    return kOk;
  }
  h = Header{};
  if (ParseDbase2(block, h)) {
    header = h;
    return kOk;
  }
  return kNotNdx;
}

void FormatHeader(const Header& h, std::uint8_t* block) {
  if (h.layout == 2) {
    block[kKeyLength2At] = static_cast<std::uint8_t>(h.keyLength + 2);
    block[kEntrySize2At] = static_cast<std::uint8_t>(h.entrySize);
    block[kKeysPerNode2At] = static_cast<std::uint8_t>(h.keysPerNode);
    block[kKeyType2At] = static_cast<std::uint8_t>(h.keyType);
    std::memcpy(block + kExpression2At, h.expression.data(), h.expression.size());
  } else {
    Store16(block + kKeyLengthAt, static_cast<std::uint32_t>(h.keyLength));
    Store16(block + kKeysPerNodeAt, static_cast<std::uint32_t>(h.keysPerNode));
    Store16(block + kKeyTypeAt, static_cast<std::uint16_t>(h.keyType));
    Store16(block + kEntrySizeAt, static_cast<std::uint32_t>(h.entrySize));
    block[kUniqueAt] = h.unique ? kUniqueByte : 0;
    std::memcpy(block + kExpressionAt, h.expression.data(), h.expression.size());
  }
  StoreHeaderCounts(h, block);
}

void StoreHeaderCounts(const Header& h, std::uint8_t* block) {
  if (h.layout == 2) {
    Store16(block + kRoot2At, h.root);
    Store16(block + kNextFree2At, h.nextFree);
    return;
  }
  Store32(block + kRootAt, h.root);
  Store32(block + kNextFreeAt, h.nextFree);
  block[kCloseByteAt] = 0;
}

std::int16_t NewHeader(std::int16_t indextype, std::int16_t unique, const std::string& keyexpr,
                       std::int16_t keylen, std::int16_t keytype, Header& h) {
  if (indextype != 2 && indextype != 3) return kBadFileType;
  if (keyexpr.size() > static_cast<std::size_t>(kMaxExpression)) return kKeyExpressionTooLong;
  if (keylen < 1 || keylen > kMaxCreateKeyLength) return kBadKeyLength;
  // Numeric keys of the dBASE II layout are a packed form this engine does not write.
  if (indextype == 2 && keytype != 0) return kBadFileType;
  h = Header{};
  h.layout = indextype;
  h.keyLength = keytype != 0 ? kNumericKeyLength : keylen;
  // A numeric index stores the caller's key-length argument as its key type.
  h.keyType = keytype != 0 ? keylen : 0;
  h.entrySize = indextype == 2 ? h.keyLength + 4 : EntrySizeFor(h.keyLength);
  h.keysPerNode = KeysPerNodeFor(h.entrySize);
  h.unique = (unique & 1) != 0;
  h.expression = keyexpr;
  h.root = 1;
  h.nextFree = 2;
  return kOk;
}

int EntrySizeFor(int keyLength) { return (keyLength + 8 + 3) / 4 * 4; }

int KeysPerNodeFor(int entrySize) { return kNodeSpace / entrySize; }

NodeLayout LayoutOf(const Header& h) {
  NodeLayout l;
  l.first = h.layout == 2 ? 1 : 4;
  l.pointerSize = h.layout == 2 ? 2 : 4;
  l.entrySize = h.entrySize;
  l.keyLength = h.keyLength;
  l.numeric = h.keyType != 0;
  l.leafMax = h.keysPerNode;
  l.interiorMax = h.keysPerNode;
  // A full interior node keeps its rightmost child number after its keys.
  if (l.first + l.interiorMax * l.entrySize + l.pointerSize > static_cast<int>(kBlockSize)) --l.interiorMax;
  return l;
}

double LoadNumber(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  return std::bit_cast<double>(bits);
}

void StoreNumber(std::uint8_t* p, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i, bits >>= 8) p[i] = static_cast<std::uint8_t>(bits);
}

namespace {

// The binary search of FindInNode over the keys at `keys`, `stride` bytes
// apart, with `below(stored)` telling whether a stored key lies before the
// position sought.
template <typename Below>
int FirstNotBelow(const std::uint8_t* keys, std::ptrdiff_t stride, int n, Below below) {
  int low = 0;
  int high = n;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (below(keys + mid * stride)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

}  // namespace

int FindInNode(const NodeLayout& l, const std::uint8_t* node, int n, const SearchKey& key, bool afterEqual) {
  const std::uint8_t* keys = KeyAt(l, node, 0);
  const std::ptrdiff_t stride = l.entrySize;
  if (l.numeric) {
    // A stored NaN compares as equal to anything, as in CompareKey.
    const double wanted = key.number;
    if (afterEqual) {
      return FirstNotBelow(keys, stride, n, [&](const std::uint8_t* k) { return !(LoadNumber(k) > wanted); });
    }
    return FirstNotBelow(keys, stride, n, [&](const std::uint8_t* k) { return LoadNumber(k) < wanted; });
  }
  const auto length = static_cast<std::size_t>(key.length);
  const std::uint8_t* wanted = key.bytes;
  if (afterEqual) {
    return FirstNotBelow(keys, stride, n, [&](const std::uint8_t* k) { return CompareBytes(k, wanted, length) <= 0; });
  }
  return FirstNotBelow(keys, stride, n, [&](const std::uint8_t* k) { return CompareBytes(k, wanted, length) < 0; });
}

}  // namespace engine::ndx
