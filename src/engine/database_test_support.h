// A check of a database as it stands in the engine's file system, for
// tests of every command that changes one: what a crash at that moment
// would leave behind. The files are read afresh (through handles of their
// own, without caching), so blocks that only the engine's cache holds are
// not seen.
//
// The files agree when:
//   1. the data file opens, holds every record its header counts, and no
//      whole record past them;
//   2. the index opens, its key expression compiles against the data file,
//      and its tree is sound;
//   3. every index entry points at a counted record whose key is the
//      entry's key, and every record has exactly one entry.
// Whether they agree or not, `marked` tells whether the data file carries
// the interrupted-change mark, which makes the next open of the program
// ask for Re-Index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/memfiles.h"

namespace engine::testing {

struct DatabaseCheck {
  bool marked = false;
  std::string problem;  // empty when the files agree; otherwise the first thing found wrong
  bool SoundOrMarked() const { return problem.empty() || marked; }
};

namespace detail {

inline std::vector<std::uint8_t> FileBytes(const std::string& name, std::int16_t& status) {
  std::vector<std::uint8_t> bytes;
  int fd = -1;
  status = Files().Open(name, fd);
  if (status != 0) return bytes;
  std::uint64_t size = 0;
  status = Files().Size(fd, size);
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (status == 0) status = Files().Read(fd, 0, bytes.data(), bytes.size(), got);
  Files().Close(fd);
  return bytes;
}

// Check 1 on the raw bytes, and the mark.
inline void CheckDataBytes(const std::string& data, DatabaseCheck& check) {
  std::int16_t status = 0;
  const std::vector<std::uint8_t> bytes = FileBytes(data, status);
  if (status != 0 || bytes.size() < dbf::kHeader3Fixed) {
    check.problem = "the data file cannot be read";
    return;
  }
  check.marked = bytes[0] != dbf::kVersion2 && bytes[dbf::kChangeMark] != 0;
  if (bytes[0] == dbf::kVersion2) return;  // no mark, and the engine's open checks the rest
  const std::uint64_t header = dbf::Get16(&bytes[8]);
  const std::uint64_t length = dbf::Get16(&bytes[10]);
  const std::uint64_t end = header + dbf::Get32(&bytes[4]) * length;
  if (end > bytes.size()) {
    check.problem = "the header counts records the file does not hold";
  } else if (length > 0 && end + length <= bytes.size() && (bytes[end] == ' ' || bytes[end] == '*')) {
    check.problem = "a whole record past the record count";
  }
}

// Checks 2 and 3 on open handles.
inline std::string CheckEntries(std::int16_t data, std::int16_t index) {
  std::int16_t status = 0, type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  std::string problem;
  TreeShape shape;
  if (CheckIndexTree(index, problem, shape) != 0) return "the index tree: " + problem;
  ndx::Header header;
  ndx::NodeLayout layout;
  ndx::OpenIndexGeometry(index, header, layout);
  std::string code, result_type;
  CompileExpression(data, status, header.expression, code, result_type);
  if (status != 0 || result_type == "E") return "the key expression does not compile";
  std::vector<int> entries(static_cast<std::size_t>(count) + 1, 0);
  std::string key;
  double recno = 0;
  for (SeekIndex(index, status, key, recno, -2); status == 0; SeekIndex(index, status, key, recno, 1)) {
    if (recno < 1 || recno > count) return "an entry points past the record count: " + std::to_string(recno);
    std::string record, wanted;
    ReadRecord(data, status, recno, record);
    if (status != 0) return "record " + std::to_string(recno) + " cannot be read";
    EvaluateExpression(status, code, recno, record, wanted);
    if (!layout.numeric) wanted.resize(static_cast<std::size_t>(layout.keyLength), ' ');
    if (status != 0 || wanted != key) return "record " + std::to_string(recno) + " has another key than its entry";
    ++entries[static_cast<std::size_t>(recno)];
  }
  if (status != 123) return "the index cannot be walked: " + std::to_string(status);
  for (std::size_t n = 1; n < entries.size(); ++n) {
    if (entries[n] != 1) return "record " + std::to_string(n) + " has " + std::to_string(entries[n]) + " entries";
  }
  return {};
}

}  // namespace detail

// `data` and `index` are file names as the engine's file system knows them
// ("TEST.DBF", "TEST.NDX").
inline DatabaseCheck CheckDatabase(const std::string& data, const std::string& index) {
  DatabaseCheck check;
  detail::CheckDataBytes(data, check);
  if (!check.problem.empty()) return check;
  std::int16_t handle = 0, status = 0, type = 0;
  OpenData(handle, status, data, type, 0);
  if (status != 0) {
    check.problem = "the data file does not open: " + std::to_string(status);
    return check;
  }
  std::int16_t ndx = 0, index_type = 0, unique = 0, key_length = 0, key_type = 0;
  std::string expression;
  OpenIndex(ndx, status, index, index_type, unique, expression, key_length, key_type, 0);
  if (status != 0) {
    check.problem = "the index does not open: " + std::to_string(status);
  } else {
    check.problem = detail::CheckEntries(handle, ndx);
    CloseIndex(ndx, status);
  }
  CloseData(handle, status, 2);
  return check;
}

// The same check of a copy of the two files of `files`: what a crash at
// this moment would leave, while the engine may still have them open.
inline DatabaseCheck CheckCopy(const MemoryFiles& files, const std::string& data, const std::string& index) {
  MemoryFiles copy;
  copy.Put(data, files.Get(data));
  copy.Put(index, files.Get(index));
  FileSystem& previous = Files();
  SetFiles(&copy);
  const DatabaseCheck check = CheckDatabase(data, index);
  SetFiles(&previous);
  return check;
}

}  // namespace engine::testing
