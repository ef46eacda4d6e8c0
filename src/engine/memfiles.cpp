// In-memory files for tests (see memfiles.h).
#include "engine/memfiles.h"

#include <algorithm>
#include <cstring>

#include "engine/status.h"

namespace engine {

namespace {
// Simulates a file system in memory together with the faults a test plans for it. Names lead to
// byte buffers held by shared pointer, and an open descriptor shares the buffer itself, so a
// removed or renamed file stays usable through its descriptors. File operations first pass through
// Fails, which counts them and decides on failure before anything changes, while Put, Get, Has and
// Names bypass it. After StartLog, successful writes, cuts and syncs are logged against the
// buffer's address, and AfterPowerLoss replays them over the copies taken at the start.
const MemoryFiles::Bytes kNoBytes;
}

// Counts the call even when it then fails. True means the caller must return `code` at once,
// leaving the files untouched.
bool MemoryFiles::Fails(Call call, std::int16_t& code) {
  ++calls_[call];
  ++calls_[Call::kAny];
  // Counted down before the test below, so FreezeAt(1) already fails the very next call.
  if (freezeIn_ > 0 && --freezeIn_ == 0) frozen_ = true;
  if (fillIn_ > 0 && --fillIn_ == 0) full_ = true;
  if (frozen_) {
    code = kGeneralFailure;
    return true;
  }
  if (failIn_ == 0 || (failCall_ != Call::kAny && failCall_ != call)) return false;
  // With FailNth(2, ...), the first matching call takes the counter from 2 to 1 and passes; the
  // second takes it to 0 and fails. At 0 no failure is planned, so later calls pass.
  if (--failIn_ != 0) return false;
  code = failCode_;
  return true;
}

std::int16_t MemoryFiles::Open(const std::string& name, int& fd) {
  std::int16_t code = kOk;
  if (Fails(Call::kOpen, code)) return code;
  const auto it = files_.find(name);
  if (it == files_.end()) return kFileNotFound;
  // Descriptor numbers are not reused, so a closed one is refused rather than reaching another
  // file.
  fd = nextFd_++;
  open_[fd] = it->second;
  return kOk;
}

std::int16_t MemoryFiles::Create(const std::string& name, bool exclusive, int& fd) {
  std::int16_t code = kOk;
  if (Fails(Call::kCreate, code)) return code;
  // A missing name gets a null pointer here, which is how a new file is told from an empty
  // existing one.
  auto& file = files_[name];
  if (file && exclusive) return kFileExists;
  if (file) {
    // Emptied in place, so descriptors already open on this file see the cut too.
    file->clear();
    Log(*file, Change::Kind::kCut);
  } else {
    file = std::make_shared<Bytes>();
  }
  fd = nextFd_++;
  open_[fd] = file;
  return kOk;
}

std::int16_t MemoryFiles::Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len,
                               std::size_t& got) {
  got = 0;
  std::int16_t code = kOk;
  if (Fails(Call::kRead, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  const Bytes& bytes = *it->second;
  // Reading at or past the end succeeds with `got` 0. It also keeps the subtraction below from
  // wrapping: 10 bytes held, offset 8 and `len` 5 give 2.
  if (offset >= bytes.size()) return kOk;
  got = static_cast<std::size_t>(std::min<std::uint64_t>(len, bytes.size() - offset));
  std::memcpy(buf, bytes.data() + offset, got);
  return kOk;
}

std::int16_t MemoryFiles::Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) {
  std::int16_t code = kOk;
  if (Fails(Call::kWrite, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  Bytes& bytes = *it->second;
  if (full_ && bytes.size() < offset + len) return kWriteFault;
  // A write starting past the end leaves zeros in the gap.
  if (bytes.size() < offset + len) bytes.resize(offset + len);
  if (len > 0) std::memcpy(bytes.data() + offset, buf, len);
  Log(bytes, Change::Kind::kWrite, offset, Bytes(buf, buf + len));
  return kOk;
}

std::int16_t MemoryFiles::Sync(int fd) {
  std::int16_t code = kOk;
  if (Fails(Call::kSync, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  Log(*it->second, Change::Kind::kSync);
  return kOk;
}

std::int16_t MemoryFiles::Size(int fd, std::uint64_t& size) {
  std::int16_t code = kOk;
  if (Fails(Call::kSize, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  size = it->second->size();
  return kOk;
}

std::int16_t MemoryFiles::Truncate(int fd, std::uint64_t size) {
  std::int16_t code = kOk;
  if (Fails(Call::kTruncate, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  it->second->resize(size);
  Log(*it->second, Change::Kind::kCut, size);
  return kOk;
}

std::int16_t MemoryFiles::Close(int fd) {
  std::int16_t code = kOk;
  if (Fails(Call::kClose, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  const auto lock = locks_.find(it->second.get());
  // Only the descriptor that took the lock gives it up. This comes before open_.erase, which may
  // free the buffer whose address is the lock's key.
  if (lock != locks_.end() && lock->second == fd) locks_.erase(lock);
  open_.erase(it);
  return kOk;
}

std::int16_t MemoryFiles::Lock(int fd) {
  std::int16_t code = kOk;
  if (Fails(Call::kLock, code)) return code;
  const auto it = open_.find(fd);
  if (it == open_.end()) return kGeneralFailure;
  // emplace leaves an existing entry alone, so `lock` then shows the present holder; locking again
  // through the same descriptor succeeds.
  const auto [lock, taken] = locks_.emplace(it->second.get(), fd);
  return taken || lock->second == fd ? kOk : kSharingViolation;
}

std::int16_t MemoryFiles::Remove(const std::string& name) {
  std::int16_t code = kOk;
  if (Fails(Call::kRemove, code)) return code;
  return files_.erase(name) == 1 ? kOk : kFileNotFound;
}

std::int16_t MemoryFiles::Exists(const std::string& name, bool& exists) {
  std::int16_t code = kOk;
  if (Fails(Call::kExists, code)) return code;
  exists = files_.count(name) == 1;
  return kOk;
}

std::int16_t MemoryFiles::Rename(const std::string& from, const std::string& to) {
  std::int16_t code = kOk;
  if (Fails(Call::kRename, code)) return code;
  const auto it = files_.find(from);
  if (it == files_.end()) return kFileNotFound;
  auto bytes = it->second;
  // Erasing before assigning lets a file be renamed to its own name without being lost. An
  // existing target is replaced.
  files_.erase(it);
  files_[to] = std::move(bytes);
  return kOk;
}

std::int16_t MemoryFiles::SyncFolder(const std::string&) {
  std::int16_t code = kOk;
  return Fails(Call::kSync, code) ? code : kOk;
}

void MemoryFiles::Log(const Bytes& file, Change::Kind kind, std::uint64_t offset, Bytes bytes) {
  if (logging_) log_.push_back(Change{&file, kind, offset, std::move(bytes)});
}

void MemoryFiles::StartLog() {
  log_.clear();
  logStart_.clear();
  for (const auto& [name, bytes] : files_) logStart_[name] = {bytes.get(), *bytes};
  logging_ = true;
}

namespace {

// Replays one logged change. For a cut, `offset` is the new length. A write may find the image
// shorter than expected when an earlier change was not kept: 2 bytes at offset 6 of a 4-byte image
// give 8 bytes, with zeros at 4 and 5.
void Apply(MemoryFiles::Bytes& image, const MemoryFiles::Bytes& bytes, bool cut, std::uint64_t offset) {
  if (cut) {
    image.resize(offset);
    return;
  }
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

int MemoryFiles::UnsyncedAt(int logged, const std::string& name) const {
  const auto start = logStart_.find(name);
  if (start == logStart_.end()) return 0;
  int unsynced = 0;
  for (int n = 0; n < logged && n < Logged(); ++n) {
    const Change& change = log_[static_cast<std::size_t>(n)];
    if (change.file != start->second.first) continue;
    // Write, cut, sync, write counts 1, 2, 0, 1.
    unsynced = change.kind == Change::Kind::kSync ? 0 : unsynced + 1;
  }
  return unsynced;
}

std::map<std::string, MemoryFiles::Bytes> MemoryFiles::AfterPowerLoss(int logged, const Kept& kept) const {
  std::map<std::string, Bytes> left;
  for (const auto& [name, start] : logStart_) {
    Bytes synced = start.second;
    std::vector<const Change*> unsynced;
    for (int n = 0; n < logged && n < Logged(); ++n) {
      const Change& change = log_[static_cast<std::size_t>(n)];
      if (change.file != start.first) continue;
      if (change.kind != Change::Kind::kSync) {
        unsynced.push_back(&change);
        continue;
      }
      // A sync settles all that was pending for this file, so `kept` is not asked about those
      // changes.
      for (const Change* done : unsynced) Apply(synced, done->bytes, done->kind == Change::Kind::kCut, done->offset);
      unsynced.clear();
    }
    for (std::size_t n = 0; n < unsynced.size(); ++n) {
      const Change& change = *unsynced[n];
      if (kept(name, static_cast<int>(n))) Apply(synced, change.bytes, change.kind == Change::Kind::kCut, change.offset);
    }
    left[name] = std::move(synced);
  }
  return left;
}

std::vector<std::string> MemoryFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) names.push_back(name);
  return names;
}

void MemoryFiles::Put(const std::string& name, Bytes bytes) {
  // Installs a new buffer instead of refilling the old one: descriptors already open keep the
  // former bytes.
  files_[name] = std::make_shared<Bytes>(std::move(bytes));
}

void MemoryFiles::Put(const std::string& name, const std::string& bytes) { Put(name, Bytes(bytes.begin(), bytes.end())); }

bool MemoryFiles::Has(const std::string& name) const { return files_.count(name) == 1; }

const MemoryFiles::Bytes& MemoryFiles::Get(const std::string& name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? kNoBytes : *it->second;
}

void MemoryFiles::FailNth(int nth, std::int16_t code, Call call) {
  failIn_ = nth;
  failCode_ = code;
  failCall_ = call;
}

int MemoryFiles::Calls(Call call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

}  // namespace engine
