// Committing a changing command and the change mark; see commit.h.
#include "engine/commit.h"

#include "engine/data.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/memo_write.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

// Puts the change mark's byte on the disk: written past the cache (whose
// copy of block 0 is kept in step) and, with `sync`, synced. The header
// copy, which the close writes back, takes the value only once it is
// there, so that a mark that failed to reach the disk is tried again.
std::int16_t WriteMark(std::int16_t data, const DataFacts& facts, std::uint8_t value, bool sync) {
  std::int16_t code = WriteDataBytes(data, dbf::kChangeMark, &value, 1);
  if (code == kOk && sync) code = Files().Sync(facts.fd);
  if (code == kOk) facts.header[dbf::kChangeMark] = value;
  return code;
}

// The data file's part of a commit: records, then header and end byte.
std::int16_t WriteDataChanges(std::int16_t data) {
  const std::int16_t code = pool::FlushSlot(data, false);
  return code != kOk ? code : WriteHeaderInPlace(data);
}

// Syncs what a commit wrote: both files at the same time when both were
// written.
std::int16_t SyncWritten(int dataFd, int indexFd) {
  if (dataFd >= 0 && indexFd >= 0) return Files().SyncTogether(dataFd, indexFd);
  if (dataFd >= 0) return Files().Sync(dataFd);
  return indexFd >= 0 ? Files().Sync(indexFd) : kOk;
}

std::int16_t Commit(std::int16_t data, std::int16_t index) {
  DataFacts facts;
  const bool begun = data != 0 && DataFactsOf(data, facts) == kOk && facts.change->begun;
  // A file not written since it was opened has no header to bring up to date.
  const bool written = begun && pool::SlotAt(data).changed;
  std::int16_t code = SyncWrittenMemos();
  if (code == kOk && written) code = WriteDataChanges(data);
  bool indexWritten = false;
  if (code == kOk && index != 0) code = WriteIndexChanges(index, indexWritten);
  if (code == kOk) code = SyncWritten(written ? facts.fd : -1, indexWritten ? pool::SlotAt(index).fd : -1);
  // The mark stays on the disk for the change that follows; ClearChangeMark
  // or the close takes it off.
  if (code == kOk && begun) facts.change->begun = false;
  return code;
}

}  // namespace

void BeginChange(const std::int16_t& data, std::int16_t& status) {
  DataFacts facts;
  status = DataFactsOf(data, facts);
  if (status != kOk || facts.change->begun) return;
  if ((facts.change->pastCount > 0 && !facts.change->interrupted) || facts.change->missing > 0) {
    status = kBadFileState;
    return;
  }
  if (facts.layout == 3 && facts.header[dbf::kChangeMark] == 0) status = WriteMark(data, facts, 1, true);
  if (status != kOk) return;
  facts.change->begun = true;
}

void CommitChange(const std::int16_t& data, const std::int16_t& index, std::int16_t& status) {
  status = pool::EnsurePool();
  if (status == kOk) status = Commit(data, index);
}

void ClearChangeMark(const std::int16_t& data, std::int16_t& status) { status = ClearKeptMark(data); }

void AbandonChange(const std::int16_t& data) {
  DataFacts facts;
  if (DataFactsOf(data, facts) != kOk) return;
  // Also after its commit, while the mark the commit left is on the disk.
  if (facts.change->begun || (facts.layout == 3 && facts.header[dbf::kChangeMark] != 0)) {
    facts.change->interrupted = true;
  }
}

void TakeBackAppends(const std::int16_t& data, const double& count, std::int16_t& status) {
  if (!(count >= 0 && count <= 0xFFFFFFFFu) || count != static_cast<double>(static_cast<std::uint32_t>(count))) {
    status = kBadRecordNumber;
    return;
  }
  status = DropAppends(data, static_cast<std::uint32_t>(count));
}

void ChangeWasInterrupted(const std::int16_t& data, std::int16_t& status, bool& interrupted) {
  DataFacts facts;
  status = DataFactsOf(data, facts);
  interrupted = status == kOk && facts.change->interrupted;
}

void ClearInterruptedChange(const std::int16_t& data, std::int16_t& status) {
  DataFacts facts;
  status = DataFactsOf(data, facts);
  if (status != kOk || facts.layout != 3 || !facts.change->interrupted) return;
  status = WriteDataChanges(data);
  if (status == kOk) status = WriteMark(data, facts, 0, true);
  if (status == kOk) facts.change->interrupted = false;
}

void RecordsPastCount(const std::int16_t& data, std::int16_t& status, double& records) {
  DataFacts facts;
  status = DataFactsOf(data, facts);
  records = status == kOk ? facts.change->pastCount : 0;
}

void RecordsMissing(const std::int16_t& data, std::int16_t& status, double& records) {
  DataFacts facts;
  status = DataFactsOf(data, facts);
  records = status == kOk ? facts.change->missing : 0;
}

}  // namespace engine
