// The engine's file system and clock as the program provides them.
#include "shell/engine_link.h"

#include "engine/clock.h"
#include "platform/backend.h"
#include "platform/dosnames.h"

namespace shell {
namespace {

// Lets the engine work with DOS file names and gives it the platform's time. A call that takes a
// name has it resolved to a real path first and then passes that path to the POSIX file system; a
// call that takes a descriptor goes straight through, because no name is left to resolve. A
// resolver error normally ends the call before POSIX is reached and is returned narrowed to the
// engine's 16-bit code, 0 being success. ConnectEngine hands the engine both the one file system
// object and the clock function.
constexpr std::int16_t kFileExists = 80;

// Names are resolved here; the file operations on the resolved paths are
// the POSIX file system's.
class DosFileSystem final : public engine::FileSystem {
 public:
  std::int16_t Open(const std::string& name, int& fd) override {
    std::string path;
    // Any nonzero result is an error, so fd is not touched unless the name was resolved.
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().Open(path, fd);
  }

  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    std::string path;
    // The test uses DOS matching: with data.dbf on disk, an exclusive create of DATA.DBF stops
    // here, whereas a case-sensitive file system would take them for two different files.
    if (exclusive && platform::ResolveExisting(name, path) == 0) return kFileExists;
    if (const int err = platform::ResolveForCreate(name, path)) return static_cast<std::int16_t>(err);
    return posix().Create(path, exclusive, fd);
  }

  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    return posix().Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    return posix().Write(fd, offset, buf, len);
  }
  std::int16_t Sync(int fd) override { return posix().Sync(fd); }
  std::int16_t SyncTogether(int first, int second) override { return posix().SyncTogether(first, second); }
  std::int16_t Size(int fd, std::uint64_t& size) override { return posix().Size(fd, size); }
  std::int16_t Truncate(int fd, std::uint64_t size) override { return posix().Truncate(fd, size); }
  std::int16_t Close(int fd) override { return posix().Close(fd); }
  std::int16_t Lock(int fd) override { return posix().Lock(fd); }

  std::int16_t Remove(const std::string& name) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().Remove(path);
  }

  // A directory search: a missing file or directory is no error, only an
  // answer; an unknown drive is one.
  std::int16_t Exists(const std::string& name, bool& exists) override {
    // Set first, because the not-found answers below return 0 without asking POSIX and rely on
    // this value.
    exists = false;
    std::string path;
    const int err = platform::ResolveExisting(name, path);
    if (err == platform::kDosFileNotFound || err == platform::kDosPathNotFound) return 0;
    if (err != 0) return static_cast<std::int16_t>(err);
    return posix().Exists(path, exists);
  }

  std::int16_t Rename(const std::string& from, const std::string& to) override {
    std::string from_path;
    if (const int err = platform::ResolveExisting(from, from_path)) return static_cast<std::int16_t>(err);
    std::string to_path;
    // The target need not exist, so it is resolved as a new name. A target already there is not
    // refused here; that case is left to the POSIX rename.
    if (const int err = platform::ResolveForCreate(to, to_path)) return static_cast<std::int16_t>(err);
    return posix().Rename(from_path, to_path);
  }

  std::int16_t SyncFolder(const std::string& name) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().SyncFolder(path);
  }

  std::int16_t CopyPermissions(const std::string& name, int fd) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().CopyPermissions(path, fd);
  }

  std::int16_t OpenForReading(const std::string& name, int& fd) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().OpenForReading(path, fd);
  }

  std::int16_t MayWrite(const std::string& name, bool& file, bool& folder) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    return posix().MayWrite(path, file, folder);
  }

  // A name not there yet is the name of a new file, spelled as it will be.
  std::int16_t Inspect(const std::string& name, engine::FileFacts& facts) override {
    std::string path;
    const int err = platform::ResolveExisting(name, path);
    // Only a missing file gets a second try as a new name. A missing directory is returned as an
    // error, unlike in Exists, which answers false for both.
    if (err == platform::kDosFileNotFound) {
      if (const int create_err = platform::ResolveForCreate(name, path)) return static_cast<std::int16_t>(create_err);
    } else if (err != 0) {
      return static_cast<std::int16_t>(err);
    }
    return posix().Inspect(path, facts);
  }

 private:
  // Fetched at each call and not kept in a member, so constructing dos_files at start-up needs
  // nothing from the engine.
  static engine::FileSystem& posix() { return engine::PosixFiles(); }
};

DosFileSystem dos_files;

engine::DateTime PlatformNow() {
  // The backend is looked up at every call, so the time comes from whichever one is current then.
  const platform::DateTime now = platform::Current().Now();
  return {now.year, now.month, now.day, now.hour, now.minute, now.second};
}

}  // namespace

engine::FileSystem& DosFiles() { return dos_files; }

void ConnectEngine() {
  // The engine gets a plain pointer; it stays valid because dos_files lives as long as the
  // program.
  engine::SetFiles(&dos_files);
  engine::SetClock(PlatformNow);
}

}  // namespace shell
