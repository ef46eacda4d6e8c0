// The dBASE data file (.DBF): layout facts shared by the data-file
// operations (data.cpp) and the routine that writes new files (create.cpp).
// The operations themselves are declared in engine.h.
//
// dBASE III header (numbers little-endian):
//
//   OFFSET SIZE  MEANING
//   0      1     version: with bits 7 and 4 cleared it is 3; bit 7 = a memo file belongs to it
//   1      3     date of last update: year - 1900, month, day
//   4      4     record count
//   8      2     header length: more than 32, at most 4130; records start here
//   10     2     record length, deletion flag included: at most 4096
//   12     2     reserved, kept as read
//   14     1     change mark: set while a change is on its way to the disk
//                (the "incomplete transaction" byte of later versions; see commit.h)
//   15     17    reserved, kept as read
//   32     32*n  field descriptors, at most 128
//   32+32n 1     0x0D terminator, inside the header length
//
// dBASE III field descriptor:
//
//   OFFSET SIZE  MEANING
//   0      11    name, upper case, zero-padded (compared up to the first zero byte)
//   11     1     type letter C N L D M (lower case accepted)
//   12     4     data address: bytes 12-13 hold the field offset while open, written back as read
//   16     1     width
//   17     1     decimal places
//   18     14    reserved, kept as read
//
// dBASE II header (read and updated, never created), 521 bytes:
//
//   OFFSET SIZE  MEANING
//   0      1     version 2
//   1      2     record count (at most 65535)
//   3      3     date of last update: month, day, year - 1900
//   6      2     record length (at most 1024)
//   8      16*n  field descriptors, at most 32: name 11, type C N L 1, width 1, address 2, decimals 1
//   8+16n  1     0x0D terminator
//
// Later members of the family keep the dBASE III layout of 32-byte
// descriptors (the version byte tells them apart; see VersionOf):
//
//   dBASE IV  (0x7B, 0x8B; SQL tables 0x43, 0x63, 0x8E, 0xCB): memo in a
//             dBASE IV .DBT; header byte 28 bit 0 = a production index (.MDX)
//   FoxPro    (0xF5, 0xFB): memo in an .FPT, 10-character pointers
//   Visual FoxPro (0x30, 0x31, 0x32): 263 bytes after the field list (kept
//             as read); memo in an .FPT, 4-byte binary pointers; byte 28
//             bit 0 = a .CDX, bit 1 = a memo file. Descriptor byte 18 holds
//             the field's flags: bit 0 a system field (hidden, as the
//             _NullFlags field of type 0 is), bit 1 may be null
//   Binary types (little-endian): I 4-byte integer, B 8-byte double, Y
//             8-byte integer of ten-thousandths, T 4-byte Julian day and
//             4-byte milliseconds since midnight
//   dBASE 7   (0x04, 0x8C): 48-byte descriptors, refused
//
// Records (both layouts): byte 0 the deletion flag (blank live, "*"
// deleted; any other byte is kept as it is), then the fields in descriptor
// order, each exactly its width. Record n (from 1) starts at header length
// + (n - 1) * record length. One byte 0x1A follows the last record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::dbf {

constexpr std::uint8_t kVersion3 = 0x03;
constexpr std::uint8_t kVersion2 = 0x02;
constexpr std::uint8_t kMemoBit = 0x80;
constexpr std::uint8_t kVersionIgnoredBits = 0x90;  // bits 7 and 4

constexpr std::size_t kHeader3Fixed = 32;
constexpr std::size_t kDescriptor3Size = 32;
constexpr std::size_t kMaxHeader3 = 4130;
constexpr std::size_t kMaxRecord3 = 4096;
constexpr int kMaxFields3 = 128;

constexpr std::size_t kHeader2Size = 521;
constexpr std::size_t kHeader2Fixed = 8;
constexpr std::size_t kDescriptor2Size = 16;
constexpr std::size_t kMaxRecord2 = 1024;
constexpr int kMaxFields2 = 32;
constexpr std::uint32_t kMaxCount2 = 65535;

constexpr int kHeaderBuffers3 = 9;  // 4608 bytes: room for the largest dBASE III header
constexpr int kHeaderBuffers2 = 2;

constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kFieldNameMax = 10;

constexpr std::size_t kChangeMark = 14;  // dBASE III header byte
constexpr std::size_t kEncryptedMark = 15;  // dBASE IV: the records are encrypted
constexpr std::size_t kTableFlags = 28;  // dBASE IV and FoxPro: bit 0 a production index
constexpr std::uint8_t kProductionIndexBit = 0x01;
constexpr std::uint8_t kFoxMemoBit = 0x02;  // Visual FoxPro: a memo file belongs to it
constexpr std::size_t kFoxArea = 263;       // Visual FoxPro: bytes after the field list
constexpr std::size_t kMaxFoxHeader = kMaxHeader3 + kFoxArea;
constexpr std::size_t kFieldFlags = 18;     // Visual FoxPro descriptor byte
constexpr std::uint8_t kSystemField = 0x01;
constexpr std::uint8_t kNullableField = 0x02;
constexpr std::uint8_t kAutoIncrementField = 0x08;  // Visual FoxPro: the file numbers new records

// The members of the family by their version byte.
enum class Family { kUnknown, kDbase2, kDbase3, kDbase4, kFoxPro, kVisualFoxPro, kDbase7 };

struct VersionFacts {
  Family family = Family::kUnknown;
  bool written = false;    // this engine changes files of the version
  bool memo = false;       // the version byte says a memo file belongs to it
  const char* name = "";   // for the user: "a dBASE IV SQL table"
};

struct VersionEntry {
  std::uint8_t byte;
  VersionFacts facts;
};

constexpr VersionEntry kVersions[] = {
    {0x02, {Family::kDbase2, true, false, "a dBASE II table"}},
    {0x7B, {Family::kDbase4, true, true, "a dBASE IV table"}},
    {0x8B, {Family::kDbase4, true, true, "a dBASE IV table"}},
    {0x43, {Family::kDbase4, false, false, "a dBASE IV SQL table"}},
    {0x63, {Family::kDbase4, false, false, "a dBASE IV SQL system table"}},
    {0x8E, {Family::kDbase4, false, false, "a dBASE IV SQL table"}},
    {0xCB, {Family::kDbase4, false, true, "a dBASE IV SQL table"}},
    {0xF5, {Family::kFoxPro, true, true, "a FoxPro table"}},
    {0xFB, {Family::kFoxPro, true, false, "a FoxBASE table"}},
    {0x30, {Family::kVisualFoxPro, true, false, "a Visual FoxPro table"}},
    {0x31, {Family::kVisualFoxPro, true, false, "a Visual FoxPro table"}},
    {0x32, {Family::kVisualFoxPro, true, false, "a Visual FoxPro table"}},
    {0x04, {Family::kDbase7, false, false, "a dBASE 7 table"}},
    {0x8C, {Family::kDbase7, false, true, "a dBASE 7 table"}},
};

// What the version byte says: dBASE III for every byte that is 3 with bits
// 7 and 4 cleared (bit 7 the memo flag), the table above for the others.
constexpr VersionFacts VersionOf(std::uint8_t byte) {
  if ((byte & ~kVersionIgnoredBits) == kVersion3) return {Family::kDbase3, true, (byte & kMemoBit) != 0, "a dBASE III table"};
  for (const VersionEntry& entry : kVersions) {
    if (entry.byte == byte) return entry.facts;
  }
  return {};
}

// Whether the family keeps FoxPro's memo file (.FPT) and the area after
// the field list.
constexpr bool IsFox(Family family) { return family == Family::kFoxPro || family == Family::kVisualFoxPro; }

static_assert(kHeader3Fixed + kMaxFields3 * kDescriptor3Size + 2 == kMaxHeader3);
static_assert(kHeaderBuffers3 * 512 >= kMaxHeader3 && kHeaderBuffers2 * 512 >= kHeader2Size);

inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace engine::dbf

namespace engine {

// Which check refused the last data file that failed to open with 115.
const char* LastDataDamage();

// ---- For committing changes (commit.cpp), outside the twenty operations ----

// What the commit keeps for an open data file: reset at every open.
struct ChangeState {
  bool begun = false;            // a change was begun and is not committed yet
  bool interrupted = false;      // the change mark was set when the file was opened
  std::uint32_t pastCount = 0;   // whole records the file held past its count when opened
  std::uint32_t missing = 0;     // counted records the file did not wholly hold when opened, unmarked
};

// An open data file as the commit sees it. `change` and `header` (the
// header copy) point into the file's state and stay valid until it closes.
struct DataFacts {
  int fd = -1;
  int layout = 3;
  ChangeState* change = nullptr;
  std::uint8_t* header = nullptr;
};

// 0, or 104 when `handle` is not an open data file.
std::int16_t DataFactsOf(std::int16_t handle, DataFacts& facts);

// Writes the header as the close writes it (today's date, the record count,
// the data addresses as read) and the end byte after the last record, and
// cuts the file after it, while the file stays open: cached blocks that
// share bytes with them are kept in step. Without all the records its count
// promises the file gets no end byte (it would leave a gap of zero bytes).
// Whoever calls this has made sure that no record past the count is to be
// kept (see BeginChange in commit.h).
std::int16_t WriteHeaderInPlace(std::int16_t handle);

// Takes back the appends past record `count` without writing them: the
// count goes back, the cached blocks from the end of record `count` on are
// dropped (read again from the file when needed), and the file's size is
// taken from the file again. Nothing is written; the commit that follows
// writes the header and cuts the file after the last record.
std::int16_t DropAppends(std::int16_t handle, std::uint32_t count);

// Takes off the change mark that committed changes left set on the disk
// for the next change, when no change is under way and none was
// interrupted: written past the cache, not synced. CloseData does the same
// (unless its mode is 2). 0 when there is no such mark, 104, or the error
// of the write.
std::int16_t ClearKeptMark(std::int16_t handle);

// Writes `length` bytes at `offset` past the cache, keeping cached blocks
// in step (the change mark, an end byte).
std::int16_t WriteDataBytes(std::int16_t handle, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

// What the open data file `handle` keeps after its last record: the end
// byte, or the bytes it held there that are no records. 0 or 104.
std::int16_t DataTailOf(std::int16_t handle, std::vector<std::uint8_t>& tail);

// The header of the open data file `handle` as CloseData would write it
// for a file of `count` records (today's date, the count, the descriptors'
// data addresses as read), and the record length. 0 or 104.
std::int16_t DataHeaderFor(std::int16_t handle, std::uint32_t count, std::vector<std::uint8_t>& header,
                           std::uint32_t& recordLength);

}  // namespace engine
