// A data file written anew and renamed over the old one; see
// data_rewrite.h. Records are gathered into large writes.
//
// Owns: the one rewrite under way (g_rewrite below).
#include "engine/data_rewrite.h"

#include <vector>

#include "engine/data.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/interface.h"
#include "engine/replace_file.h"
#include "engine/status.h"

namespace engine {

namespace {

// Waiting records go out once they reach this size; with 23-byte records that happens at the
// 45,591st, when 1,048,593 bytes are pending.
constexpr std::size_t kWriteBytes = 1u << 20;
constexpr std::uint8_t kInterrupted = 1;

// Idle has neither flag set, gathering has active alone, and placed has both. Add and Finish
// refuse a placed rewrite, while Complete accepts nothing else. Assigning a fresh DataRewrite
// returns it to idle.
struct DataRewrite {
  bool active = false;
  bool placed = false;  // renamed over the old file, its mark still set
  std::int16_t handle = 0;
  ReplacementFile file;
  std::uint32_t headerLength = 0;
  std::uint32_t recordLength = 0;
  std::uint32_t highest = 0xFFFFFFFF;  // records the layout's count can hold
  bool dbase3 = true;
  // Includes the records still in pending, so count - written of them are waiting.
  std::uint64_t count = 0;
  std::uint64_t written = 0;  // records already in the file
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> end;  // what follows the last record: the end byte, or the old file's tail
};

DataRewrite g_rewrite;

// The offset comes from the records already written: after a 161-byte header and two 23-byte
// records the next write starts at 207. On failure neither written nor pending changes.
std::int16_t WritePending(DataRewrite& r) {
  if (r.pending.empty()) return kOk;
  const std::uint64_t at = r.headerLength + r.written * r.recordLength;
  const std::int16_t code = Files().Write(r.file.fd, at, r.pending.data(), r.pending.size());
  if (code != kOk) return code;
  r.written = r.count;
  r.pending.clear();
  return kOk;
}

// Once placed, the new file is the data file itself, so it is closed and kept; before that it is
// discarded. Harmless when idle.
void Abandon(DataRewrite& r) {
  if (r.placed) {
    Files().Close(r.file.fd);
  } else if (r.active) {
    DiscardReplacement(r.file);
  }
  r = DataRewrite{};
}

// An earlier rewrite still under way is abandoned first. The flag active is set only after the
// replacement exists, so a failure before that resets the state with nothing marked for
// discarding.
std::int16_t Start(std::int16_t handle, const std::string& name) {
  Abandon(g_rewrite);
  DataRewrite& r = g_rewrite;
  std::string path;
  std::int16_t code = NormaliseFileName(name, ".DBF", path);
  std::vector<std::uint8_t> header;
  if (code == kOk) code = DataHeaderFor(handle, 0, header, r.recordLength);
  if (code == kOk) code = CreateReplacement(path, r.file);
  if (code != kOk) {
    r = DataRewrite{};
    return code;
  }
  r.active = true;
  r.handle = handle;
  r.headerLength = static_cast<std::uint32_t>(header.size());
  DataFacts facts;
  // If the facts cannot be had, the file counts as not dBASE III: it gets the lower record limit
  // and no mark.
  r.dbase3 = DataFactsOf(handle, facts) == kOk && facts.layout == 3;
  DataTailOf(handle, r.end);
  if (!r.dbase3) r.highest = dbf::kMaxCount2;
  // Room for one record beyond the threshold, because the size is checked after a record is added.
  r.pending.reserve(kWriteBytes + r.recordLength);
  return kOk;
}

std::int16_t Add(const std::string& record) {
  DataRewrite& r = g_rewrite;
  if (!r.active || r.placed) return kBadHandle;
  if (record.size() != r.recordLength) return kBadRecordLength;
  // Refusing here keeps count within 32 bits, which the cast in Finish relies on.
  if (r.count == r.highest) return kBadRecordNumber;
  r.pending.insert(r.pending.end(), record.begin(), record.end());
  ++r.count;
  return r.pending.size() >= kWriteBytes ? WritePending(r) : kOk;
}

// The header is built again for the final count and written after the records, so its place stays
// unwritten until they are in the file. The tail follows the last record.
std::int16_t Finish(bool unfinished) {
  DataRewrite& r = g_rewrite;
  if (!r.active || r.placed) return kBadHandle;
  std::vector<std::uint8_t> header;
  std::uint32_t recordLength = 0;
  std::int16_t code = DataHeaderFor(r.handle, static_cast<std::uint32_t>(r.count), header, recordLength);
  const bool mark = unfinished && r.dbase3;
  if (code == kOk && r.dbase3) header[dbf::kChangeMark] = mark ? kInterrupted : 0;
  if (code == kOk) code = WritePending(r);
  if (code == kOk) code = Files().Write(r.file.fd, 0, header.data(), header.size());
  if (code == kOk) code = Files().Write(r.file.fd, r.headerLength + r.count * r.recordLength, r.end.data(), r.end.size());
  // The contents must be on the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
  if (code == kOk) code = Files().Sync(r.file.fd);
  if (code == kOk) code = PutReplacementInPlace(r.file, unfinished);
  if (code != kOk) return code;
  r.placed = unfinished;
  if (!unfinished) r = DataRewrite{};
  return kOk;
}

// The file is closed even if clearing the mark failed, and the first error is the one returned.
std::int16_t Complete() {
  DataRewrite& r = g_rewrite;
  if (!r.placed) return kBadHandle;
  std::int16_t code = kOk;
  if (r.dbase3) {
    const std::uint8_t clear = 0;
    code = Files().Write(r.file.fd, dbf::kChangeMark, &clear, 1);
  }
  const std::int16_t closed = CloseReplacement(r.file);
  r = DataRewrite{};
  return code != kOk ? code : closed;
}

// Any failure ends the rewrite, including kBadHandle from a call made out of turn.
template <typename Work>
std::int16_t Step(Work step) {
  const std::int16_t code = Guarded(step);
  if (code != kOk) Abandon(g_rewrite);
  return code;
}

}  // namespace

void StartDataRewrite(std::int16_t& status, const std::int16_t& handle, const std::string& name) {
  status = Step([&] { return Start(handle, name); });
}

void AddRewriteRecord(std::int16_t& status, const std::string& record) {
  status = Guarded([&] { return Add(record); });
  // A record of the wrong length is refused alone; anything else ends the rewrite.
  if (status != kOk && status != kBadRecordLength && status != kBadHandle) Abandon(g_rewrite);
}

void FinishDataRewrite(std::int16_t& status, const std::int16_t& unfinished) {
  status = Step([&] { return Finish(unfinished != 0); });
}

void CompleteDataRewrite(std::int16_t& status) { status = Step(Complete); }

void AbandonDataRewrite() { Abandon(g_rewrite); }

std::int16_t IsFinishedRewrite(const std::string& path, bool& finished) {
  finished = false;
  int fd = -1;
  std::int16_t code = Files().OpenForReading(path, fd);
  if (code != kOk) return code;
  std::uint8_t start[dbf::kHeader3Fixed] = {};
  std::size_t got = 0;
  std::uint64_t size = 0;
  code = Files().Read(fd, 0, start, sizeof start, got);
  if (code == kOk) code = Files().Size(fd, size);
  Files().Close(fd);
  // A file too short for a header, or starting with a zero byte, is reported as not finished with
  // kOk, not as an error.
  if (code != kOk || got < sizeof start || start[0] == 0) return code;
  const bool dbase2 = start[0] == 2;
  const std::uint64_t header = dbase2 ? dbf::kHeader2Size : dbf::Get16(start + 8);
  const std::uint64_t length = dbf::Get16(start + (dbase2 ? 6 : 10));
  const std::uint64_t count = dbase2 ? dbf::Get16(start + 1) : dbf::Get32(start + 4);
  // A 161-byte header and five 23-byte records need at least 276 bytes; a longer file passes too,
  // since a tail may follow. The 64-bit product cannot overflow: 32-bit count times 16-bit length.
  finished = length > 0 && header >= dbf::kHeader3Fixed && size >= header + count * length;
  return kOk;
}

}  // namespace engine
