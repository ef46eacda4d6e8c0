// Data-file operations: OpenData, CloseData, GetDataInfo, GetFieldInfo,
// ReadRecord, WriteRecord, GetField, PutField, SetRecordCount, and the
// field table given to the expression compiler (layout: data.h).
//
// Owns the per-slot state of open data files (the table below). The whole
// header of an open file is kept in a run of pool buffers; the operations
// rewrite the header on disk only at close, and only when the file was
// changed (the commit of commit.h writes it too, through the functions at
// the end). A damaged file is refused at open and never written to.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/clock.h"
#include "engine/data.h"
#include "engine/engine.h"
#include "engine/field_text.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/interface.h"
#include "engine/language_driver.h"
#include "engine/pool.h"
#include "engine/record_run.h"
#include "engine/status.h"
#include "engine/write_access.h"

namespace engine {

namespace {

using pool::kBlockSize;
using pool::Kind;

struct DataFile {
  int layout = 3;              // 2 or 3
  dbf::Family family = dbf::Family::kDbase3;
  bool memo = false;           // the version byte (or Visual FoxPro's flags) says a memo file belongs to it
  bool writable = true;        // opened for writing
  std::string readOnly;        // why the file is not to be changed; empty when it may be
  std::uint8_t* header = nullptr;  // the header copy, in reserved pool buffers
  std::uint32_t headerLength = 0;
  std::uint32_t recordLength = 0;
  std::uint32_t count = 0;
  std::uint64_t size = 0;      // bytes the file holds, cached appends included
  std::vector<FieldDesc> fields;         // the fields the callers see, hidden ones left out
  std::vector<std::uint16_t> textWidths; // of each field: its width, or the width of its text form
  std::vector<std::uint16_t> offsets;    // of each descriptor: its field's offset in the record
  std::vector<std::uint16_t> addresses;  // bytes 12-13 of each descriptor as read, put back at close
  std::uint16_t nullFlagsAt = 0;         // offset of the null flags in the record, 0 when none
  std::uint16_t nullFlagsWidth = 0;
  int otherHidden = 0;                   // hidden system fields besides the null flags
  std::string numbered;                  // a field the file numbers itself (autoincrement), empty when none
  std::vector<std::uint8_t> tail;        // bytes after the last record that are no records, kept by every save
  ChangeState change;
};

struct DataFiles {
  std::vector<DataFile> slots = std::vector<DataFile>(pool::kMaxSlots + 1);
  const char* lastDamage = "";
};

DataFiles g_data;

// Every refused header is reported here, so that a debugger or test can see
// which check refused it.
std::int16_t NotDbf(const char* why) {
  g_data.lastDamage = why;
  return kNotDbf;
}

DataFile& FileOf(std::int16_t handle) { return g_data.slots[static_cast<std::size_t>(handle)]; }

// The bytes the file holds; the cache writes nothing back past them.
void SetFileSize(std::int16_t handle, std::uint64_t size) {
  FileOf(handle).size = size;
  pool::SlotAt(handle).writeEnd = size;
}

char TypeLetter(std::uint8_t byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte & ~0x20) : static_cast<char>(byte); }

// The null flags field of Visual FoxPro, and its other system fields.
bool HiddenField(const DataFile& file, const std::uint8_t* descriptor) {
  if (file.family != dbf::Family::kVisualFoxPro) return false;
  return descriptor[11] == '0' || (descriptor[dbf::kFieldFlags] & dbf::kSystemField) != 0;
}

// Where the list of fields may end without its 0x0D: exactly where the
// header length says it does (before Visual FoxPro's area, if any).
bool EndOfFieldList(const DataFile& file, std::size_t at, std::size_t limit) {
  if (file.header[at] == dbf::kTerminator) return true;
  if (file.layout != 3) return false;
  (void)limit;
  return at + 1 == file.headerLength || (dbf::IsFox(file.family) && at + 1 + dbf::kFoxArea == file.headerLength);
}

// The name bytes of a descriptor up to the first zero byte (anything after
// it is ignored), at most ten.
std::string DescriptorName(const std::uint8_t* p) {
  std::size_t n = 0;
  while (n < dbf::kFieldNameMax && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// ---- Opening ------------------------------------------------------------

std::int16_t ReadExactly(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t len) {
  std::size_t got = 0;
  const std::int16_t code = Files().Read(fd, offset, into, len, got);
  if (code != kOk) return code;
  return got == len ? kOk : NotDbf("header shorter than it says");
}

// Walks the descriptors from `first` (each `size` bytes) up to the 0x0D
// terminator, which must lie before `limit`; builds the field table.
std::int16_t ReadDescriptors(DataFile& file, std::size_t first, std::size_t size, std::size_t limit,
                             int maxFields) {
  const std::uint8_t* h = file.header;
  std::uint32_t offset = 1;
  std::size_t at = first;
  int nullBits = 0;
  for (int n = 0;; ++n, at += size) {
    if (at >= limit) return NotDbf("no terminator inside the header");
    if (EndOfFieldList(file, at, limit)) break;
    if (n == maxFields) return NotDbf("too many fields");
    if (at + size > limit) return NotDbf("no terminator inside the header");
    FieldDesc field;
    field.name = DescriptorName(h + at);
    field.width = file.layout == 3 ? h[at + 16] : h[at + 12];
    field.decimals = file.layout == 3 ? h[at + 17] : h[at + 15];
    field.offset = static_cast<std::uint16_t>(offset);
    file.offsets.push_back(field.offset);
    offset += field.width;
    if (HiddenField(file, h + at)) {
      if (h[at + 11] == '0') {
        file.nullFlagsAt = field.offset;
        file.nullFlagsWidth = field.width;
      } else {
        ++file.otherHidden;
      }
      continue;
    }
    if (file.family == dbf::Family::kVisualFoxPro && (h[at + dbf::kFieldFlags] & dbf::kAutoIncrementField) != 0 &&
        file.numbered.empty()) {
      file.numbered = field.name;
    }
    std::uint16_t textWidth = 0;
    if (!DescribeStoredField(file.family, TypeLetter(h[at + 11]), field, textWidth)) {
      return NotDbf("unknown type letter");
    }
    if (file.family == dbf::Family::kVisualFoxPro && (h[at + dbf::kFieldFlags] & dbf::kNullableField) != 0) {
      field.nullBit = nullBits++;
    }
    // A variable-length field keeps its length's mark in the null flags too.
    if (file.family == dbf::Family::kVisualFoxPro && (field.stored == 'V' || field.stored == 'Q')) ++nullBits;
    file.fields.push_back(field);
    file.textWidths.push_back(textWidth);
  }
  return offset == file.recordLength ? kOk : NotDbf("widths do not add up to the record length");
}

std::int16_t ReadHeader3(int fd, DataFile& file) {
  std::int16_t code = ReadExactly(fd, 0, file.header, dbf::kHeader3Fixed);
  if (code != kOk) return code;
  file.headerLength = dbf::Get16(file.header + 8);
  const std::size_t maxHeader = dbf::IsFox(file.family) ? dbf::kMaxFoxHeader : dbf::kMaxHeader3;
  if (file.headerLength > maxHeader || file.headerLength <= dbf::kHeader3Fixed) {
    return NotDbf("header length out of range");
  }
  code = ReadExactly(fd, dbf::kHeader3Fixed, file.header + dbf::kHeader3Fixed,
                     file.headerLength - dbf::kHeader3Fixed);
  if (code != kOk) return code;
  file.recordLength = dbf::Get16(file.header + 10);
  if (file.recordLength > dbf::kMaxRecord3) return NotDbf("record length out of range");
  file.count = dbf::Get32(file.header + 4);
  file.memo = dbf::VersionOf(file.header[0]).memo ||
              (file.family == dbf::Family::kVisualFoxPro && (file.header[dbf::kTableFlags] & dbf::kFoxMemoBit) != 0);
  code = ReadDescriptors(file, dbf::kHeader3Fixed, dbf::kDescriptor3Size, file.headerLength, dbf::kMaxFields3);
  if (code != kOk) return code;
  // While the file is open each descriptor's data address holds the field's
  // offset in the record; what the file held there goes back at close
  // (other programs keep the field's offset there too).
  for (std::size_t i = 0; i < file.offsets.size(); ++i) {
    std::uint8_t* address = file.header + dbf::kHeader3Fixed + i * dbf::kDescriptor3Size + 12;
    file.addresses.push_back(dbf::Get16(address));
    dbf::Put16(address, file.offsets[i]);
  }
  return kOk;
}

std::int16_t ReadHeader2(int fd, DataFile& file) {
  const std::int16_t code = ReadExactly(fd, 0, file.header, dbf::kHeader2Size);
  if (code != kOk) return code;
  file.headerLength = dbf::kHeader2Size;
  file.recordLength = dbf::Get16(file.header + 6);
  if (file.recordLength > dbf::kMaxRecord2) return NotDbf("record length out of range");
  file.count = dbf::Get16(file.header + 1);
  file.memo = false;
  return ReadDescriptors(file, dbf::kHeader2Fixed, dbf::kDescriptor2Size, dbf::kHeader2Size, dbf::kMaxFields2);
}

std::uint64_t RecordsEnd(const DataFile& file) {
  return file.headerLength + static_cast<std::uint64_t>(file.count) * file.recordLength;
}

bool RecordFlag(std::uint8_t byte) { return byte == ' ' || byte == '*'; }

// The whole records that follow the last counted one: each begins with a
// deletion flag (an end byte or the zero bytes of a padded block do not).
// The tail is read in large pieces, as a file from another program may
// hold many records its header does not count.
std::int16_t CountRecordsPast(int fd, const DataFile& file, std::uint32_t& past) {
  constexpr std::uint64_t kPieceBytes = 64 * 1024;
  const std::uint64_t length = file.recordLength;
  const std::uint64_t perPiece = std::max<std::uint64_t>(1, kPieceBytes / length);
  std::vector<std::uint8_t> piece(perPiece * length);
  past = 0;
  for (std::uint64_t at = RecordsEnd(file); at + length <= file.size;) {
    const std::uint64_t whole = std::min(perPiece, (file.size - at) / length);
    std::size_t got = 0;
    const std::int16_t code = Files().Read(fd, at, piece.data(), whole * length, got);
    if (code != kOk) return code;
    for (std::uint64_t k = 0; k < whole; ++k) {
      if ((k + 1) * length > got || !RecordFlag(piece[k * length]) || past == 0xFFFFFFFFu) return kOk;
      ++past;
    }
    at += whole * length;
  }
  return kOk;
}

// What follows the last record when it is more than the end byte (part of
// a record, bytes another program left): read, so that every save puts it
// back after the last record instead of cutting it off.
std::int16_t KeepTail(int fd, DataFile& file) {
  constexpr std::uint64_t kMostTail = 64 * 1024;
  const std::uint64_t end = RecordsEnd(file);
  if (file.size <= end || file.size - end > kMostTail) return kOk;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(file.size - end));
  std::size_t got = 0;
  const std::int16_t code = Files().Read(fd, end, tail.data(), tail.size(), got);
  if (code != kOk) return code;
  tail.resize(got);
  if (tail.size() == 1 && tail[0] == dbf::kEndOfFile) return kOk;
  file.tail = std::move(tail);
  return kOk;
}

// The commit's view of a file just opened: its change mark, and the whole
// records it holds past its count.
std::int16_t NoteChangeState(int fd, DataFile& file) {
  file.change.interrupted = file.layout == 3 && file.header[dbf::kChangeMark] != 0;
  if (file.recordLength > 0 && file.size < RecordsEnd(file)) {
    const std::uint64_t held = file.size > file.headerLength ? (file.size - file.headerLength) / file.recordLength : 0;
    // Left in the middle of a change, the file lacks what an append whose
    // header reached the disk before its record did never confirmed: it
    // holds the records before it (the header follows at the next write of
    // the header). Cut short otherwise, it is left as it is.
    if (file.change.interrupted) {
      file.count = static_cast<std::uint32_t>(held);
    } else {
      file.change.missing = static_cast<std::uint32_t>(file.count - held);
    }
  }
  if (file.recordLength == 0 || file.size < RecordsEnd(file) + file.recordLength) return KeepTail(fd, file);
  const std::int16_t code = CountRecordsPast(fd, file, file.change.pastCount);
  return code == kOk && file.change.pastCount == 0 ? KeepTail(fd, file) : code;
}

// Why the file just opened is not to be changed, in words for the user;
// empty when it may be.
std::string ReadOnlyReason(const DataFile& file) {
  if (!file.writable) return "the file cannot be written";
  const dbf::VersionFacts version = dbf::VersionOf(file.header[0]);
  if (!version.written) return std::string(version.name) + " is only read here";
  // dBASE III leaves byte 28 reserved; the later tables mark their production index there.
  const bool later = file.family != dbf::Family::kDbase2 && file.family != dbf::Family::kDbase3;
  // dBASE IV marks a table whose records it encrypted in byte 15.
  if (file.family == dbf::Family::kDbase4 && file.header[dbf::kEncryptedMark] != 0) return "its records are encrypted";
  if (later && (file.header[dbf::kTableFlags] & dbf::kProductionIndexBit) != 0) {
    return std::string("a production index (") + (dbf::IsFox(file.family) ? ".CDX" : ".MDX") + ") would go stale";
  }
  // The form skips the binary fields, which a new record gets empty; the
  // file is only read when a new record would need a value the form cannot give.
  bool editable = false;
  for (const FieldDesc& field : file.fields) {
    if (field.binary && !TakesZeroBytes(field)) {
      return std::string("type ") + field.stored + " of field " + field.name + " cannot be edited";
    }
    editable = editable || !field.binary;
  }
  if (!file.numbered.empty()) return "field " + file.numbered + " is numbered by the file";
  if (file.otherHidden != 0) return "hidden system fields cannot be filled";
  if (!editable && !file.fields.empty()) return "none of its fields can be edited";
  return {};
}

// Reads and checks the header of the file open in `slot`.
std::int16_t LoadHeader(std::int16_t slot, DataFile& file) {
  const int fd = pool::SlotAt(slot).fd;
  std::uint8_t version = 0;
  std::int16_t code = ReadExactly(fd, 0, &version, 1);
  if (code != kOk) return code;
  file.family = dbf::VersionOf(version).family;
  if (file.family == dbf::Family::kUnknown || file.family == dbf::Family::kDbase7) return NotDbf("unknown version");
  const std::uint8_t layout = file.family == dbf::Family::kDbase2 ? dbf::kVersion2 : dbf::kVersion3;
  file.layout = layout;
  code = pool::ReserveRun(layout == dbf::kVersion3 ? dbf::kHeaderBuffers3 : dbf::kHeaderBuffers2, file.header);
  if (code != kOk) return code;
  code = layout == dbf::kVersion3 ? ReadHeader3(fd, file) : ReadHeader2(fd, file);
  std::uint64_t size = 0;
  if (code == kOk) code = Files().Size(fd, size);
  if (code == kOk) SetFileSize(slot, size);
  if (code == kOk) code = NoteChangeState(fd, file);
  if (code == kOk) file.readOnly = ReadOnlyReason(file);
  return code;
}

// Undoes a failed open: closes the file, releases the header and the slot.
void AbandonOpen(std::int16_t slot) {
  DataFile& file = FileOf(slot);
  if (file.header != nullptr) pool::ReleaseRun(file.header);
  file = DataFile{};
  const int fd = pool::SlotAt(slot).fd;
  if (fd >= 0) Files().Close(fd);
  pool::ReleaseSlot(slot);
}

// ---- Records --------------------------------------------------------------

// The record number `number` as a record of `file` (1..count): 0 or 113.
std::int16_t ExistingRecord(const DataFile& file, double number, std::uint64_t& position) {
  std::int64_t n = 0;
  if (!ToWholeNumber(number, n) || n < 1 || n > file.count) return kBadRecordNumber;
  position = file.headerLength + static_cast<std::uint64_t>(n - 1) * file.recordLength;
  // A record the header promises but the file does not wholly hold.
  if (position + file.recordLength > file.size) return kBadRecordNumber;
  return kOk;
}

bool BlockFits(std::uint64_t position, std::uint32_t length) {
  return length == 0 || (position + length - 1) / kBlockSize < 0xFFFFFFFFu;
}

std::int16_t ReadCached(std::int16_t slot, std::uint64_t position, std::uint8_t* into, std::uint32_t length) {
  while (length > 0) {
    std::uint8_t* block = nullptr;
    const std::int16_t code = pool::ReadBlock(slot, static_cast<std::uint32_t>(position / kBlockSize), block);
    if (code != kOk) return code;
    const std::size_t at = position % kBlockSize;
    const std::size_t n = std::min<std::size_t>(length, kBlockSize - at);
    std::memmove(into, block + at, n);  // a library call: faster than the inline copy for record-sized runs
    into += n;
    position += n;
    length -= static_cast<std::uint32_t>(n);
  }
  return kOk;
}

// Brings every block the record's bytes touch into the cache before any of
// them is changed, so that a block that cannot be read fails the write
// with nothing changed.
std::int16_t LoadRecordBlocks(std::int16_t slot, std::uint64_t position, std::uint32_t length) {
  const auto first = static_cast<std::uint32_t>(position / kBlockSize);
  const auto last = static_cast<std::uint32_t>((position + length - 1) / kBlockSize);
  for (std::uint32_t number = first; number <= last; ++number) {
    std::uint8_t* block = nullptr;
    const std::int16_t code = pool::ReadBlock(slot, number, block);
    if (code != kOk) return code;
  }
  return kOk;
}

std::int16_t WriteCached(std::int16_t slot, std::uint64_t position, const std::uint8_t* from,
                         std::uint32_t length) {
  if (length == 0) return kOk;
  const std::int16_t loaded = LoadRecordBlocks(slot, position, length);
  if (loaded != kOk) return loaded;
  while (length > 0) {
    const auto number = static_cast<std::uint32_t>(position / kBlockSize);
    std::uint8_t* block = nullptr;
    std::int16_t code = pool::ReadBlock(slot, number, block);
    if (code != kOk) return code;
    const std::size_t at = position % kBlockSize;
    const std::size_t n = std::min<std::size_t>(length, kBlockSize - at);
    std::memcpy(block + at, from, n);
    code = pool::WriteBlock(slot, number, block);
    if (code != kOk) return code;
    from += n;
    position += n;
    length -= static_cast<std::uint32_t>(n);
  }
  return kOk;
}

// ---- Fields ---------------------------------------------------------------

// Field lookup: by number when `field` is not 0, else by `name` (1 to 10
// characters; blanks dropped, a-z upper-cased, then matched against the
// stored names with their a-z upper-cased too; the file is not changed).
std::int16_t FindField(const DataFile& file, std::int16_t field, const std::string& name, std::size_t& index) {
  if (field != 0) {
    if (field < 1 || static_cast<std::size_t>(field) > file.fields.size()) return kFieldNotFound;
    index = static_cast<std::size_t>(field - 1);
    return kOk;
  }
  if (name.empty() || name.size() > dbf::kFieldNameMax) return kBadFieldName;
  std::string wanted;
  for (const char c : name) {
    if (c == ' ') continue;
    wanted.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  for (std::size_t i = 0; i < file.fields.size(); ++i) {
    if (FieldNameIs(file.fields[i].name, wanted)) {
      index = i;
      return kOk;
    }
  }
  return kFieldNotFound;
}

// The checks every field operation shares: the handle, the field, and a
// record buffer exactly one record long.
std::int16_t FieldFor(std::int16_t handle, std::int16_t field, const std::string& name, const std::string& record,
                      std::size_t& index) {
  std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  const DataFile& file = FileOf(handle);
  code = FindField(file, field, name, index);
  if (code != kOk) return code;
  return record.size() == file.recordLength ? kOk : kBadRecordLength;
}

bool NullFlagSet(const DataFile& file, const FieldDesc& field, const std::string& record) {
  if (field.nullBit < 0 || file.nullFlagsAt == 0) return false;
  const std::size_t at = file.nullFlagsAt + static_cast<std::size_t>(field.nullBit / 8);
  return at < record.size() && (static_cast<std::uint8_t>(record[at]) >> (field.nullBit % 8) & 1) != 0;
}

void ClearNullFlag(const DataFile& file, const FieldDesc& field, std::string& record) {
  if (!NullFlagSet(file, field, record)) return;
  char& flags = record[file.nullFlagsAt + static_cast<std::size_t>(field.nullBit / 8)];
  flags = static_cast<char>(static_cast<std::uint8_t>(flags) & ~(1u << (field.nullBit % 8)));
}

// The field's value in a record buffer as the callers see it: its bytes,
// the text of a binary field, blanks for a field whose null flag is set.
void FieldValue(const DataFile& file, std::size_t index, const std::string& record, std::string& value) {
  const FieldDesc& desc = file.fields[index];
  if (HoldsItsText(desc)) {
    value.assign(record, desc.offset, desc.width);
  } else if (NullFlagSet(file, desc, record)) {
    value.assign(file.textWidths[index], ' ');
  } else if (desc.binary) {
    value = BinaryFieldText(desc, reinterpret_cast<const std::uint8_t*>(record.data()) + desc.offset,
                            file.textWidths[index]);
  } else {
    value.assign(record, desc.offset, desc.width);
  }
}

void ReportField(const DataFile& file, std::size_t index, std::int16_t& field, std::string& name) {
  field = static_cast<std::int16_t>(index + 1);
  name = file.fields[index].name;
}

// ---- Closing --------------------------------------------------------------

// Today's date and the record count into `h`, a copy of the file's header,
// descriptors' data addresses as the file held them.
void StampHeader(const DataFile& file, std::uint8_t* h) {
  const DateTime today = Now();
  const auto year = static_cast<std::uint8_t>(today.year - 1900);
  if (file.layout == 3) {
    h[1] = year;
    h[2] = static_cast<std::uint8_t>(today.month);
    h[3] = static_cast<std::uint8_t>(today.day);
    dbf::Put32(h + 4, file.count);
    for (std::size_t i = 0; i < file.addresses.size(); ++i) {
      dbf::Put16(h + dbf::kHeader3Fixed + i * dbf::kDescriptor3Size + 12, file.addresses[i]);
    }
  } else {
    dbf::Put16(h + 1, file.count);
    h[3] = static_cast<std::uint8_t>(today.month);
    h[4] = static_cast<std::uint8_t>(today.day);
    h[5] = year;
  }
}

std::int16_t WriteThrough(std::int16_t slot, DataFile& file, std::uint64_t offset, const std::uint8_t* bytes,
                          std::size_t length) {
  const std::int16_t code = Files().Write(pool::SlotAt(slot).fd, offset, bytes, length);
  if (code != kOk) return code;
  pool::UpdateCached(slot, offset, bytes, length);
  SetFileSize(slot, std::max<std::uint64_t>(file.size, offset + length));
  return kOk;
}

// Writes the stamped header and the end byte after the last record (or,
// for a file that held more after it, those bytes as they were), and cuts
// the file after them (cached blocks are kept in step, so that the file
// can stay open). A file that does not hold all the records
// its count promises gets no end byte, which would leave a gap of zero
// bytes before it, and is cut back to the bytes it holds instead.
std::int16_t WriteHeaderAndEnd(std::int16_t slot, DataFile& file) {
  std::vector<std::uint8_t> image(file.header, file.header + file.headerLength);
  StampHeader(file, image.data());
  const std::uint64_t held = file.size;
  const std::uint64_t end = RecordsEnd(file);
  std::int16_t code = WriteThrough(slot, file, 0, image.data(), image.size());
  if (code != kOk) return code;
  if (end > held) return Files().Truncate(pool::SlotAt(slot).fd, held);
  std::vector<std::uint8_t> endBytes;
  DataTailOf(slot, endBytes);
  code = WriteThrough(slot, file, end, endBytes.data(), endBytes.size());
  // The file holds no more than its size says (the cache writes nothing past
  // it), so only a file that held more than its end needs cutting.
  if (code == kOk && file.size > end + endBytes.size()) code = Files().Truncate(pool::SlotAt(slot).fd, end + endBytes.size());
  if (code == kOk) SetFileSize(slot, end + endBytes.size());
  return code;
}

// A change mark that committed changes left set for the next change comes
// off: written past the cache, not synced (see ClearChangeMark, commit.h).
std::int16_t ClearKept(std::int16_t slot, DataFile& file) {
  const ChangeState& change = file.change;
  if (file.layout != 3 || change.begun || change.interrupted || file.header[dbf::kChangeMark] == 0) return kOk;
  constexpr std::uint8_t kClear = 0;
  const std::int16_t code = WriteThrough(slot, file, dbf::kChangeMark, &kClear, 1);
  if (code == kOk) file.header[dbf::kChangeMark] = 0;
  return code;
}

}  // namespace

const char* LastDataDamage() { return g_data.lastDamage; }

std::int16_t DataTailOf(std::int16_t handle, std::vector<std::uint8_t>& tail) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  const DataFile& file = FileOf(handle);
  tail = file.tail.empty() ? std::vector<std::uint8_t>{dbf::kEndOfFile} : file.tail;
  return kOk;
}

std::int16_t DataHeaderFor(std::int16_t handle, std::uint32_t count, std::vector<std::uint8_t>& header,
                           std::uint32_t& recordLength) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  const DataFile& file = FileOf(handle);
  header.assign(file.header, file.header + file.headerLength);
  DataFile counted = file;
  counted.count = count;
  StampHeader(counted, header.data());
  recordLength = file.recordLength;
  return kOk;
}

// ---- Operations -------------------------------------------------------------

void OpenData(std::int16_t& handle, std::int16_t& status, const std::string& name, std::int16_t& type,
              const std::int16_t& mode) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::EnsurePool();
    std::string path;
    if (code == kOk) code = NormaliseFileName(name, ".DBF", path);
    // Modes 1 to 3 (and 5 to 7) would create a new file, which this engine
    // does not do (see CreateDataFile).
    if (code == kOk && (mode < 0 || mode > 7 || (mode & 3) != 0)) code = kBadMode;
    std::int16_t slot = 0;
    if (code == kOk) code = pool::TakeSlot(Kind::kData, slot);
    if (code != kOk) return code;
    handle = slot;
    FileOf(slot) = DataFile{};
    code = OpenForUse(path, pool::SlotAt(slot).fd, FileOf(slot).writable);
    // One program at a time: the data file stays locked while it is open.
    if (code == kOk) code = Files().Lock(pool::SlotAt(slot).fd);
    if (code == kOk) code = LoadHeader(slot, FileOf(slot));
    if (code != kOk) {
      AbandonOpen(slot);
      handle = 0;
      return code;
    }
    pool::SlotAt(slot).caching = (mode & 4) != 0;
    type = static_cast<std::int16_t>(FileOf(slot).layout);
    return kOk;
  });
}

void CloseData(std::int16_t& handle, std::int16_t& status, const std::int16_t& mode) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    pool::Slot& slot = pool::SlotAt(handle);
    DataFile& file = FileOf(handle);
    code = pool::FlushSlot(handle, true);
    if (code == kOk && mode != 2) code = ClearKept(handle, file);
    if (code == kOk && mode != 2 && slot.changed) code = WriteHeaderAndEnd(handle, file);
    if (code != kOk && mode == 0) return code;
    const std::int16_t closed = Files().Close(slot.fd);
    pool::ReleaseRun(file.header);
    file = DataFile{};
    pool::ReleaseSlot(handle);
    handle = 0;
    return code != kOk ? code : closed;
  });
}

void GetDataInfo(const std::int16_t& handle, std::int16_t& status, std::int16_t& type, std::int16_t& memo,
                 double& count, std::int16_t& fields, std::int16_t& reclen, std::string& date) {
  status = Guarded([&]() -> std::int16_t {
    const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    const DataFile& file = FileOf(handle);
    const std::uint8_t* h = file.header;
    const int year = file.layout == 3 ? h[1] : h[5];
    const int month = file.layout == 3 ? h[2] : h[3];
    const int day = file.layout == 3 ? h[3] : h[4];
    const char text[8] = {static_cast<char>('0' + month / 10 % 10), static_cast<char>('0' + month % 10), '/',
                          static_cast<char>('0' + day / 10 % 10),   static_cast<char>('0' + day % 10),   '/',
                          static_cast<char>('0' + year / 10 % 10),  static_cast<char>('0' + year % 10)};
    date.assign(text, sizeof text);
    type = static_cast<std::int16_t>(file.layout);
    memo = file.memo ? 1 : 0;
    count = static_cast<double>(file.count);
    fields = static_cast<std::int16_t>(file.fields.size());
    reclen = static_cast<std::int16_t>(file.recordLength);
    return kOk;
  });
}

void GetLanguageDriver(const std::int16_t& handle, std::int16_t& status, std::int16_t& driver) {
  status = pool::CheckHandle(handle, Kind::kData);
  if (status != kOk) return;
  const DataFile& file = FileOf(handle);
  driver = file.layout == 3 ? file.header[kLanguageDriverOffset] : 0;
}

void GetFieldInfo(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
                  std::string& type, std::int16_t& width, std::int16_t& decimals) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    const DataFile& file = FileOf(handle);
    std::size_t index = 0;
    code = FindField(file, field, name, index);
    if (code != kOk) return code;
    const FieldDesc& desc = file.fields[index];
    ReportField(file, index, field, name);
    type.assign(1, desc.type);
    width = static_cast<std::int16_t>(file.textWidths[index]);
    decimals = static_cast<std::int16_t>(desc.decimals);
    return kOk;
  });
}

namespace {

// The record at `position` when it lies wholly in the block the file used
// last; nullptr when it does not.
const std::uint8_t* InRecentBlock(std::int16_t handle, const DataFile& file, std::uint64_t position) {
  const std::size_t at = position % kBlockSize;
  if (at + file.recordLength > kBlockSize) return nullptr;
  const std::uint8_t* block = pool::RecentBlock(handle, static_cast<std::uint32_t>(position / kBlockSize));
  return block == nullptr ? nullptr : block + at;
}

// The quick form of ReadRecord in caching mode for a record that lies in the
// block the file used last, read into a buffer of the record's length
// (nothing to allocate). False, with nothing changed, when that does not
// hold; the full read then runs.
bool ReadFromRecentBlock(std::int16_t handle, double recno, std::string& record) {
  if (pool::CheckHandle(handle, Kind::kData) != kOk || !pool::SlotAt(handle).caching) return false;
  const DataFile& file = FileOf(handle);
  std::uint64_t position = 0;
  if (record.size() != file.recordLength || ExistingRecord(file, recno, position) != kOk) return false;
  if (!BlockFits(position, file.recordLength)) return false;
  const std::uint8_t* bytes = InRecentBlock(handle, file, position);
  if (bytes == nullptr) return false;
  std::memcpy(record.data(), bytes, file.recordLength);
  return true;
}

}  // namespace

void ReadRecord(const std::int16_t& handle, std::int16_t& status, const double& recno, std::string& record) {
  if (ReadFromRecentBlock(handle, recno, record)) {
    status = kOk;
    return;
  }
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    const DataFile& file = FileOf(handle);
    std::uint64_t position = 0;
    code = ExistingRecord(file, recno, position);
    if (code != kOk) return code;
    if (!BlockFits(position, file.recordLength)) return kBadRecordNumber;
    if (record.size() != file.recordLength) record.assign(file.recordLength, '\0');
    auto* into = reinterpret_cast<std::uint8_t*>(record.data());
    const pool::Slot& slot = pool::SlotAt(handle);
    if (slot.caching) return ReadCached(handle, position, into, file.recordLength);
    std::size_t got = 0;
    code = Files().Read(slot.fd, position, into, file.recordLength, got);
    if (code == kOk && got != file.recordLength) code = kBadRecordNumber;
    return code;
  });
}

namespace {

// Record `recno` of a caching file into `into`: straight from the block the
// file used last when the record lies wholly inside it, otherwise through
// the cache block by block.
std::int16_t CopyCachedRecord(std::int16_t handle, const DataFile& file, double recno, std::uint8_t* into) {
  std::uint64_t position = 0;
  const std::int16_t code = ExistingRecord(file, recno, position);
  if (code != kOk) return code;
  if (!BlockFits(position, file.recordLength)) return kBadRecordNumber;
  const std::uint8_t* bytes = InRecentBlock(handle, file, position);
  if (bytes == nullptr) return ReadCached(handle, position, into, file.recordLength);
  std::memcpy(into, bytes, file.recordLength);
  return kOk;
}

}  // namespace

void ReadRecordRun(const std::int16_t& handle, std::int16_t& status, const double& first, std::string& record,
                   const std::function<bool(double recno)>& visit) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    if (!pool::SlotAt(handle).caching) {
      // Without caching every record is its own read, as ReadRecord makes it.
      for (double recno = first;; recno += 1) {
        ReadRecord(handle, code, recno, record);
        if (code != kOk) return code;
        if (!visit(recno)) return kOk;
      }
    }
    const DataFile& file = FileOf(handle);
    if (record.size() != file.recordLength) record.assign(file.recordLength, '\0');
    auto* into = reinterpret_cast<std::uint8_t*>(record.data());
    for (double recno = first;; recno += 1) {
      code = CopyCachedRecord(handle, file, recno, into);
      if (code != kOk) return code;
      if (!visit(recno)) return kOk;
    }
  });
}

void WriteRecord(const std::int16_t& handle, std::int16_t& status, double& recno, const std::string& record) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    DataFile& file = FileOf(handle);
    pool::Slot& slot = pool::SlotAt(handle);
    if (!file.readOnly.empty()) return kAccessDenied;
    std::int64_t n = 0;
    if (!ToWholeNumber(recno, n) || n < 0) return kBadRecordNumber;
    if (n == 0) n = static_cast<std::int64_t>(file.count) + 1;
    if (n > static_cast<std::int64_t>(file.count) + 1) return kBadRecordNumber;
    if (record.size() != file.recordLength) return kBadRecordLength;
    const bool append = n == static_cast<std::int64_t>(file.count) + 1;
    if (append && (n > 0xFFFFFFFFll || (file.layout == 2 && n > dbf::kMaxCount2))) return kBadRecordNumber;
    const std::uint64_t position = file.headerLength + static_cast<std::uint64_t>(n - 1) * file.recordLength;
    if (!BlockFits(position, file.recordLength)) return kBadRecordNumber;
    // A header whose count promises records the file does not hold must not
    // make the file grow a gap of zero bytes that readers take as records.
    if (position > file.size) return kBadRecordNumber;
    const auto* from = reinterpret_cast<const std::uint8_t*>(record.data());
    code = slot.caching ? WriteCached(handle, position, from, file.recordLength)
                        : Files().Write(slot.fd, position, from, file.recordLength);
    if (code != kOk) return code;
    if (append) file.count = static_cast<std::uint32_t>(n);
    SetFileSize(handle, std::max(file.size, position + file.recordLength));
    slot.changed = true;
    recno = static_cast<double>(n);
    return kOk;
  });
}

void GetField(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
              std::string& value, const std::string& record) {
  status = Guarded([&]() -> std::int16_t {
    std::size_t index = 0;
    const std::int16_t code = FieldFor(handle, field, name, record, index);
    if (code != kOk) return code;
    const DataFile& file = FileOf(handle);
    FieldValue(file, index, record, value);
    ReportField(file, index, field, name);
    return kOk;
  });
}

void PutField(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
              const std::string& value, std::string& record) {
  status = Guarded([&]() -> std::int16_t {
    std::size_t index = 0;
    const std::int16_t code = FieldFor(handle, field, name, record, index);
    if (code != kOk) return code;
    const DataFile& file = FileOf(handle);
    const FieldDesc& desc = file.fields[index];
    if (!HoldsItsText(desc)) {
      // A field shown as text takes back only the text it shows; a field
      // that may be null takes any text, which clears its null flag.
      std::string shown;
      FieldValue(file, index, record, shown);
      if (value == shown) {
        ReportField(file, index, field, name);
        return kOk;
      }
      if (desc.binary || value.size() != desc.width) return kBadFieldLength;
      ClearNullFlag(file, desc, record);
    }
    if (value.size() != desc.width) return kBadFieldLength;
    record.replace(desc.offset, desc.width, value);
    ReportField(file, index, field, name);
    return kOk;
  });
}

void SetRecordCount(const std::int16_t& handle, std::int16_t& status, const double& count) {
  status = Guarded([&]() -> std::int16_t {
    std::int16_t code = pool::CheckHandle(handle, Kind::kData);
    if (code != kOk) return code;
    DataFile& file = FileOf(handle);
    pool::Slot& slot = pool::SlotAt(handle);
    if (!file.readOnly.empty()) return kAccessDenied;
    std::int64_t n = 0;
    if (!ToWholeNumber(count, n) || n < 0) return kBadRecordNumber;
    const std::uint64_t end = file.headerLength + static_cast<std::uint64_t>(n) * file.recordLength;
    if (end > 0xFFFFFFFFull || (file.layout == 2 && n > dbf::kMaxCount2)) return kBadRecordNumber;
    code = pool::FlushSlot(handle, false);
    if (code == kOk) code = Files().Truncate(slot.fd, end);
    if (code != kOk) return code;
    // Cached blocks from the cut on hold what the file no longer does.
    pool::DropBlocksFrom(handle, static_cast<std::uint32_t>(end / kBlockSize));
    file.count = static_cast<std::uint32_t>(n);
    SetFileSize(handle, end);
    if (file.layout == 3) {
      dbf::Put32(file.header + 4, file.count);
    } else {
      dbf::Put16(file.header + 1, file.count);
    }
    slot.changed = true;
    return kOk;
  });
}

std::int16_t DataFactsOf(std::int16_t handle, DataFacts& facts) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  DataFile& file = FileOf(handle);
  facts.fd = pool::SlotAt(handle).fd;
  facts.layout = file.layout;
  facts.change = &file.change;
  facts.header = file.header;
  return kOk;
}

std::int16_t WriteHeaderInPlace(std::int16_t handle) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  if (!FileOf(handle).readOnly.empty()) return kAccessDenied;
  return WriteHeaderAndEnd(handle, FileOf(handle));
}

std::int16_t ClearKeptMark(std::int16_t handle) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  return code != kOk ? code : ClearKept(handle, FileOf(handle));
}

std::int16_t WriteDataBytes(std::int16_t handle, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  if (!FileOf(handle).readOnly.empty()) return kAccessDenied;
  return WriteThrough(handle, FileOf(handle), offset, bytes, length);
}

std::int16_t DropAppends(std::int16_t handle, std::uint32_t count) {
  std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  DataFile& file = FileOf(handle);
  if (count >= file.count) return kOk;
  file.count = count;
  pool::DropBlocksFrom(handle, static_cast<std::uint32_t>(RecordsEnd(file) / kBlockSize));
  std::uint64_t size = 0;
  code = Files().Size(pool::SlotAt(handle).fd, size);
  if (code == kOk) SetFileSize(handle, size);
  return code;
}

std::int16_t DataReadOnly(std::int16_t handle, std::string& why) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code == kOk) why = FileOf(handle).readOnly;
  return code;
}

std::int16_t FieldEditable(std::int16_t handle, std::int16_t field, bool& editable) {
  std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  const DataFile& file = FileOf(handle);
  std::size_t index = 0;
  code = FindField(file, field, {}, index);
  if (code == kOk) editable = !file.fields[index].binary;
  return code;
}

std::int16_t BlankRecordOf(std::int16_t handle, std::string& record) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  const DataFile& file = FileOf(handle);
  record.assign(file.recordLength, ' ');
  for (const FieldDesc& field : file.fields) {
    if (field.binary) record.replace(field.offset, field.width, field.width, '\0');
  }
  if (file.nullFlagsAt != 0) record.replace(file.nullFlagsAt, file.nullFlagsWidth, file.nullFlagsWidth, '\0');
  return kOk;
}

std::int16_t MemoExtensionOf(std::int16_t handle, std::string& extension) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code == kOk) extension = dbf::IsFox(FileOf(handle).family) ? ".FPT" : ".DBT";
  return code;
}

std::int16_t DataMemosAreDbaseThree(std::int16_t handle, bool& dbase3) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code == kOk) dbase3 = FileOf(handle).family == dbf::Family::kDbase3 || FileOf(handle).family == dbf::Family::kDbase2;
  return code;
}

std::int16_t DataFields(std::int16_t handle, std::vector<FieldDesc>& fields) {
  const std::int16_t code = pool::CheckHandle(handle, Kind::kData);
  if (code != kOk) return code;
  fields = FileOf(handle).fields;
  return kOk;
}

}  // namespace engine
