// Files kept in memory, for tests of every engine unit: install with
// engine::SetFiles(&files), fill and inspect files by name, make the Nth
// call of some kind fail with a chosen DOS error number, and see what a
// power failure at any moment would leave of the files (the writes not
// synced forgotten, or any of them kept).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fileio.h"

namespace engine {

class MemoryFiles final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Which calls a planned failure counts.
  enum class Call { kAny, kOpen, kCreate, kRead, kWrite, kSync, kSize, kTruncate, kClose, kLock, kRemove, kExists,
                    kRename };

  std::int16_t Open(const std::string& name, int& fd) override;
  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override;
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override;
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override;
  std::int16_t Sync(int fd) override;
  std::int16_t Size(int fd, std::uint64_t& size) override;
  std::int16_t Truncate(int fd, std::uint64_t size) override;
  std::int16_t Close(int fd) override;
  // As flock: one open of a file holds its lock, every other open is
  // refused with 32 until that one is closed.
  std::int16_t Lock(int fd) override;
  std::int16_t Remove(const std::string& name) override;
  std::int16_t Exists(const std::string& name, bool& exists) override;
  std::int16_t Rename(const std::string& from, const std::string& to) override;
  // Counts as a kSync call, as Sync does.
  std::int16_t SyncFolder(const std::string& name) override;
  // Files in memory have no permissions.
  std::int16_t CopyPermissions(const std::string&, int) override { return 0; }

  // Puts (or replaces) a whole file.
  void Put(const std::string& name, Bytes bytes);
  void Put(const std::string& name, const std::string& bytes);
  bool Has(const std::string& name) const;
  // The file's bytes (an empty vector for a file that does not exist).
  const Bytes& Get(const std::string& name) const;

  // The `nth` call of kind `call` from now on (1 = the next one) fails with
  // `code`; once it has failed, calls succeed again.
  void FailNth(int nth, std::int16_t code, Call call = Call::kAny);
  // From the `nth` call of any kind on (1 = the next one), every call fails
  // with 31 and changes nothing: the files stay as a crash at that moment
  // would leave them. 0 lifts it.
  void FreezeAt(int nth) {
    freezeIn_ = nth;
    frozen_ = false;
  }
  // ---- power failures --------------------------------------------------
  // From now on every write, cut and sync is logged, the files as they
  // stand counting as on the disk. Files created later are not followed.
  void StartLog();
  // Changes logged so far (writes, cuts and syncs).
  int Logged() const { return static_cast<int>(log_.size()); }
  // The writes and cuts of file `name` not yet synced after the first
  // `logged` changes.
  int UnsyncedAt(int logged, const std::string& name) const;
  // What a power failure after the first `logged` changes leaves of each
  // followed file: its bytes at its last sync, with only those of the later
  // writes and cuts applied (in their order) for which `kept(name, n)` is
  // true, n counting them from 0 for each file. The system may have put any
  // of them on the disk, or none.
  using Kept = std::function<bool(const std::string& name, int n)>;
  std::map<std::string, Bytes> AfterPowerLoss(int logged, const Kept& kept) const;

  // From the `nth` call of any kind on (1 = the next one), the disk is
  // full: a write that would make a file longer fails with 29 and writes
  // nothing; writes within a file still go through. 0 lifts it.
  void FillAt(int nth) {
    fillIn_ = nth;
    full_ = false;
  }

  // Names of the files held, in order.
  std::vector<std::string> Names() const;
  // Calls of each kind made so far (kAny: all of them).
  int Calls(Call call = Call::kAny) const;
  // Files currently open.
  int OpenCount() const { return static_cast<int>(open_.size()); }

 private:
  bool Fails(Call call, std::int16_t& code);

  // A logged change: bytes written at `offset`, or (with no bytes and
  // `cut`) the file cut to `offset`, or a sync.
  struct Change {
    const Bytes* file;
    enum class Kind { kWrite, kCut, kSync } kind;
    std::uint64_t offset;
    Bytes bytes;
  };
  void Log(const Bytes& file, Change::Kind kind, std::uint64_t offset = 0, Bytes bytes = {});
  std::vector<Change> log_;
  bool logging_ = false;
  std::map<std::string, std::pair<const Bytes*, Bytes>> logStart_;  // name -> file, bytes at StartLog

  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::map<int, std::shared_ptr<Bytes>> open_;
  std::map<const Bytes*, int> locks_;  // file -> the open that holds its lock
  int nextFd_ = 3;
  std::map<Call, int> calls_;
  Call failCall_ = Call::kAny;
  int failIn_ = 0;  // calls of failCall_ left until the failure; 0 = none planned
  std::int16_t failCode_ = 0;
  int freezeIn_ = 0;  // calls left until the freeze; 0 = none planned
  bool frozen_ = false;
  int fillIn_ = 0;  // calls left until the disk is full; 0 = none planned
  bool full_ = false;
};

// The POSIX file system inside one folder: every name is taken relative to
// `folder` (tests give the engine upper-case DOS names and keep real files
// in a temporary folder).
class FolderFiles final : public FileSystem {
 public:
  explicit FolderFiles(std::string folder) : folder_(std::move(folder)) {}

  std::int16_t Open(const std::string& name, int& fd) override { return PosixFiles().Open(Path(name), fd); }
  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    return PosixFiles().Create(Path(name), exclusive, fd);
  }
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    return PosixFiles().Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    return PosixFiles().Write(fd, offset, buf, len);
  }
  std::int16_t Sync(int fd) override { return PosixFiles().Sync(fd); }
  std::int16_t SyncTogether(int first, int second) override { return PosixFiles().SyncTogether(first, second); }
  std::int16_t Size(int fd, std::uint64_t& size) override { return PosixFiles().Size(fd, size); }
  std::int16_t Truncate(int fd, std::uint64_t size) override { return PosixFiles().Truncate(fd, size); }
  std::int16_t Close(int fd) override { return PosixFiles().Close(fd); }
  std::int16_t Lock(int fd) override { return PosixFiles().Lock(fd); }
  std::int16_t Remove(const std::string& name) override { return PosixFiles().Remove(Path(name)); }
  std::int16_t Exists(const std::string& name, bool& exists) override {
    return PosixFiles().Exists(Path(name), exists);
  }
  std::int16_t Rename(const std::string& from, const std::string& to) override {
    return PosixFiles().Rename(Path(from), Path(to));
  }
  std::int16_t SyncFolder(const std::string& name) override { return PosixFiles().SyncFolder(Path(name)); }
  std::int16_t CopyPermissions(const std::string& name, int fd) override {
    return PosixFiles().CopyPermissions(Path(name), fd);
  }
  std::int16_t OpenForReading(const std::string& name, int& fd) override {
    return PosixFiles().OpenForReading(Path(name), fd);
  }
  std::int16_t MayWrite(const std::string& name, bool& file, bool& folder) override {
    return PosixFiles().MayWrite(Path(name), file, folder);
  }
  // The target is named inside the folder when it lies there.
  std::int16_t Inspect(const std::string& name, FileFacts& facts) override {
    const std::int16_t code = PosixFiles().Inspect(Path(name), facts);
    const std::string inside = folder_ + "/";
    if (facts.target.compare(0, inside.size(), inside) == 0) facts.target.erase(0, inside.size());
    return code;
  }

  // A name that begins with "/" is outside the folder.
  std::string Path(const std::string& name) const { return !name.empty() && name[0] == '/' ? name : folder_ + "/" + name; }

 private:
  std::string folder_;
};

}  // namespace engine
