// Writes new empty dBASE III data files (and their memo files); see create.h
// and the layout in data.h.
#include "engine/create.h"

#include <algorithm>
#include <set>

#include "engine/clock.h"
#include "engine/data.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/interface.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {

namespace {

constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumericWidth = 19;

struct FieldRule {
  char type;
  int fixedWidth;  // 0: the caller's width, checked against maxWidth
  int maxWidth;
};

// A type letter without an entry here is refused. D, L and M take their fixed width and ignore the
// caller's.
constexpr FieldRule kFieldRules[] = {
    {'C', 0, kMaxCharWidth}, {'N', 0, kMaxNumericWidth}, {'D', 8, 8}, {'L', 1, 1}, {'M', 10, 10},
};

const FieldRule* RuleFor(char type) {
  for (const FieldRule& rule : kFieldRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

// Changes only ASCII a to z, whatever the locale; other bytes pass through, and in a name
// ValidFieldName then refuses them.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Expects a name already upper-cased, as lower-case letters fail here. The empty test must come
// first because name[0] is read after it.
bool ValidFieldName(const std::string& name) {
  if (name.empty() || name.size() > dbf::kFieldNameMax || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// One descriptor's 32 bytes; `name` and `width` receive the field's stored
// name and width.
std::int16_t Descriptor(const NewField& field, std::uint8_t* out, std::string& name, int& width) {
  name.clear();
  for (const char c : field.name) name.push_back(Upper(c));
  // The check comes before the copy into the descriptor: at most ten characters leave byte 10
  // zero, which ends the name for readers, and keep the name off the type letter at byte 11.
  if (!ValidFieldName(name)) return kBadFieldName;
  const char type = Upper(field.type);
  const FieldRule* rule = RuleFor(type);
  if (rule == nullptr) return kBadFileType;
  width = rule->fixedWidth != 0 ? rule->fixedWidth : field.width;
  if (width < 1 || width > rule->maxWidth) return kBadFieldLength;
  const int decimals = type == 'N' ? field.decimals : 0;
  // Leaves room for the point and one digit before it: width 5 allows up to 3 decimals, widths 1
  // and 2 allow none.
  if (decimals < 0 || (decimals > 0 && decimals > width - 2)) return kTooManyDecimals;
  std::copy(name.begin(), name.end(), out);
  out[11] = static_cast<std::uint8_t>(type);
  out[16] = static_cast<std::uint8_t>(width);
  out[17] = static_cast<std::uint8_t>(decimals);
  return kOk;
}

std::int16_t BuildHeader(const std::vector<NewField>& fields, std::uint8_t language_driver,
                         std::vector<std::uint8_t>& header) {
  if (fields.empty()) return kNoFieldsDefined;
  if (fields.size() > static_cast<std::size_t>(dbf::kMaxFields3)) return kTooManyFields;
  const std::size_t headerLength = dbf::kHeader3Fixed + fields.size() * dbf::kDescriptor3Size + 1;
  // Zero filling also sets what is not written below, such as the record count at byte 4 and the
  // change mark, so the new file opens empty and unmarked.
  header.assign(headerLength, 0);
  std::set<std::string> names;
  bool memo = false;
  // Starts at 1 for the deletion flag that precedes the fields in each record.
  std::size_t recordLength = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* out = header.data() + dbf::kHeader3Fixed + i * dbf::kDescriptor3Size;
    std::string name;
    int width = 0;
    const std::int16_t code = Descriptor(fields[i], out, name, width);
    if (code != kOk) return code;
    // The names compared are the upper-cased ones, so "Name" and "NAME" count as the same field.
    if (!names.insert(name).second) return kFieldNameUsed;
    memo = memo || out[11] == 'M';
    recordLength += static_cast<std::size_t>(width);
  }
  if (recordLength > dbf::kMaxRecord3) return kRecordTooLong;
  const DateTime today = Now();
  header[0] = memo ? dbf::kVersion3 | dbf::kMemoBit : dbf::kVersion3;
  header[1] = static_cast<std::uint8_t>(today.year - 1900);
  header[2] = static_cast<std::uint8_t>(today.month);
  header[3] = static_cast<std::uint8_t>(today.day);
  dbf::Put16(header.data() + 8, static_cast<std::uint32_t>(headerLength));
  dbf::Put16(header.data() + 10, static_cast<std::uint32_t>(recordLength));
  header[kLanguageDriverOffset] = language_driver;
  header[headerLength - 1] = dbf::kTerminator;
  // The end byte is not part of the header length: with one field the length says 65 and the file
  // has 66 bytes. The first appended record overwrites it.
  header.push_back(dbf::kEndOfFile);
  return kOk;
}

std::int16_t WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace) {
  int fd = -1;
  std::int16_t code = Files().Create(path, !replace, fd);
  // Returns before the Remove below, so a file that already existed and made Create fail is not
  // deleted.
  if (code != kOk) return code;
  code = Files().Write(fd, 0, bytes.data(), bytes.size());
  const std::int16_t closed = Files().Close(fd);
  if (code == kOk) code = closed;
  if (code != kOk) Files().Remove(path);
  return code;
}

// Opens the existing data file at `path` and takes its lock, as OpenData
// does; `fd` stays -1 when there is no such file. 32 while a program has
// it open.
std::int16_t LockExisting(const std::string& path, int& fd) {
  fd = -1;
  std::int16_t code = Files().Open(path, fd);
  if (code == kFileNotFound) return kOk;
  if (code == kOk) code = Files().Lock(fd);
  if (code != kOk && fd >= 0) {
    Files().Close(fd);
    fd = -1;
  }
  return code;
}

// A dot counts as the start of an extension only after the last separator: "A.B/PEOPLE" gives
// "A.B/PEOPLE.DBT", and "PEOPLE.DBF" gives "PEOPLE.DBT".
std::string MemoPath(const std::string& dataPath) {
  const auto separator = dataPath.find_last_of("/\\:");
  const auto dot = dataPath.rfind('.');
  const bool hasDot = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return (hasDot ? dataPath.substr(0, dot) : dataPath) + ".DBT";
}

}  // namespace

std::int16_t CreateDataFile(const std::string& name, const std::vector<NewField>& fields, bool replace,
                            std::uint8_t language_driver) {
  return Guarded([&]() -> std::int16_t {
    std::string path;
    std::int16_t code = NormaliseFileName(name, ".DBF", path);
    std::vector<std::uint8_t> header;
    if (code == kOk) code = BuildHeader(fields, language_driver, header);
    if (code != kOk) return code;
    const bool memo = (header[0] & dbf::kMemoBit) != 0;
    const std::string memoPath = MemoPath(path);
    // Looks for an old memo file before anything is written, so that a refusal leaves no new data
    // file to take back.
    if (memo && !replace) {
      bool exists = false;
      code = Files().Exists(memoPath, exists);
      if (code == kOk && exists) code = kFileExists;
      if (code != kOk) return code;
    }
    int held = -1;
    if (replace) code = LockExisting(path, held);
    if (code == kOk) code = WriteNewFile(path, header, replace);
    if (code == kOk && memo) {
      std::vector<std::uint8_t> memoHeader(pool::kBlockSize, 0);
      // The first four bytes of a memo file name the next free block; block 0 is this header, so
      // the first free one is 1.
      dbf::Put32(memoHeader.data(), 1);
      code = WriteNewFile(memoPath, memoHeader, replace);
      // The data file's version byte promises a memo file, so it does not stay without one.
      if (code != kOk) Files().Remove(path);
    }
    // Closed only after both files are written, on success or failure, since closing gives up the
    // lock that keeps other programs out.
    if (held >= 0) Files().Close(held);
    return code;
  });
}

// Finds out by taking the lock and giving it up at once, so the answer holds only for that moment.
// A sharing violation becomes `in_use` with status 0; other errors are returned with `in_use`
// false.
std::int16_t DataFileInUse(const std::string& name, bool& in_use) {
  in_use = false;
  return Guarded([&]() -> std::int16_t {
    std::string path;
    std::int16_t code = NormaliseFileName(name, ".DBF", path);
    int fd = -1;
    if (code == kOk) code = LockExisting(path, fd);
    if (fd >= 0) Files().Close(fd);
    in_use = code == kSharingViolation;
    return in_use ? kOk : code;
  });
}

}  // namespace engine
