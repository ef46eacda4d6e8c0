// The plain POSIX file system behind engine::FileSystem, the table that
// turns errno values into DOS error numbers, and the engine's choice of
// file system. Nothing else in the engine calls the operating system's
// file functions.
#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/status.h"

namespace engine {

namespace {

// errno -> DOS error number. EIO differs between reading and writing;
// ENOENT becomes "path not found" when a directory of the path is missing.
struct ErrnoEntry {
  int err;
  std::int16_t onRead;
  std::int16_t onWrite;
};

constexpr ErrnoEntry kErrnoTable[] = {
    {ENOENT, kFileNotFound, kFileNotFound},
    {ENOTDIR, kPathNotFound, kPathNotFound},
    {EMFILE, kTooManyOpenFiles, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles, kTooManyOpenFiles},
    {EACCES, kAccessDenied, kAccessDenied},
    {EPERM, kAccessDenied, kAccessDenied},
    {EROFS, kAccessDenied, kAccessDenied},
    {EISDIR, kAccessDenied, kAccessDenied},
    {EEXIST, kFileExists, kFileExists},
    {EIO, kReadFault, kWriteFault},
    {ENOSPC, kWriteFault, kWriteFault},
    {EFBIG, kWriteFault, kWriteFault},
};

bool DirectoryOfPathMissing(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat st {};
  return ::stat(name.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// A name with a zero byte cannot reach the operating system intact.
bool UsableName(const std::string& name) { return !name.empty() && name.find('\0') == std::string::npos; }

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::int16_t SyncFile(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return DosError(errno, true, {});
  }
  return kOk;
}

// The second sync of SyncTogether runs on a helper thread, started at the
// first use and then kept waiting for the next one: a thread started for
// every sync would cost about as much as the wait it saves. The helper is
// never stopped; it waits for work until the program ends.
class SyncHelper {
 public:
  // Syncs `first` here and `second` on the helper at the same time and
  // returns the first error; false in `ran` (nothing synced) when no helper
  // thread can be started.
  std::int16_t SyncBoth(int first, int second, bool& ran) {
    ran = Started();
    if (!ran) return kOk;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      fd_ = second;
      done_ = false;
    }
    wake_.notify_all();
    const std::int16_t code = SyncFile(first);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
    return code != kOk ? code : result_;
  }

 private:
  bool Started() {
    if (started_) return true;
    try {
      std::thread(&SyncHelper::Run, this).detach();
      started_ = true;
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return fd_ >= 0; });
      const int fd = fd_;
      fd_ = -1;
      lock.unlock();
      const std::int16_t code = SyncFile(fd);
      lock.lock();
      result_ = code;
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  int fd_ = -1;  // the file the helper is asked to sync; -1 while none is
  bool done_ = false;
  std::int16_t result_ = kOk;
};

// Opens the existing file `name` with `flags` (O_RDWR or O_RDONLY). Only a
// regular file holds a database: a pipe or a device would never answer a
// read, or answer it differently each time (5); the open itself does not
// wait for one.
std::int16_t OpenRegularFile(const std::string& name, int flags, int& fd) {
  if (!UsableName(name)) return kFileNotFound;
  const int got = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (got < 0) return DosError(errno, false, name);
  struct stat st {};
  if (::fstat(got, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(got);
    return kAccessDenied;
  }
  fd = got;
  return kOk;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::int16_t Open(const std::string& name, int& fd) override { return OpenRegularFile(name, O_RDWR, fd); }

  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    if (!UsableName(name)) return kPathNotFound;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int got = ::open(name.c_str(), flags, 0666);
    if (got < 0) return DosError(errno, true, name);
    fd = got;
    return kOk;
  }

  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    got = 0;
    while (got < len) {
      const ssize_t n = ::pread(fd, buf + got, len - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosError(errno, false, {});
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return kOk;
  }

  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    std::size_t done = 0;
    while (done < len) {
      const ssize_t n = ::pwrite(fd, buf + done, len - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosError(errno, true, {});
      if (n == 0) return kWriteFault;
      done += static_cast<std::size_t>(n);
    }
    return kOk;
  }

  std::int16_t Sync(int fd) override { return SyncFile(fd); }

  std::int16_t SyncTogether(int first, int second) override {
    // The helper lives as long as the program: its thread may still be
    // waiting on it while the program's objects are destroyed at exit.
    static SyncHelper* const helper = new SyncHelper;
    bool ran = false;
    const std::int16_t code = helper->SyncBoth(first, second, ran);
    return ran ? code : FileSystem::SyncTogether(first, second);
  }

  std::int16_t Size(int fd, std::uint64_t& size) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return DosError(errno, false, {});
    size = static_cast<std::uint64_t>(st.st_size);
    return kOk;
  }

  std::int16_t Truncate(int fd, std::uint64_t size) override {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return DosError(errno, true, {});
    return kOk;
  }

  std::int16_t Close(int fd) override {
    if (::close(fd) != 0 && errno != EINTR) return DosError(errno, true, {});
    return kOk;
  }

  // flock belongs to the open file, not the process: a second open in this
  // program is refused as another program is, and the lock goes with the
  // close (files are opened O_CLOEXEC, so a shell started later holds none).
  std::int16_t Lock(int fd) override {
    int got = 0;
    do {
      got = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (got != 0 && errno == EINTR);
    if (got == 0) return kOk;
    if (errno == EWOULDBLOCK) return kSharingViolation;
    // A file system that has no locks at all keeps nobody off.
    if (errno == EOPNOTSUPP) return kOk;
    return DosError(errno, false, {});
  }

  std::int16_t Remove(const std::string& name) override {
    if (!UsableName(name)) return kFileNotFound;
    if (::unlink(name.c_str()) != 0) return DosError(errno, true, name);
    return kOk;
  }

  std::int16_t Exists(const std::string& name, bool& exists) override {
    exists = false;
    if (!UsableName(name)) return kOk;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
      exists = S_ISREG(st.st_mode);
      return kOk;
    }
    if (errno == ENOENT || errno == ENOTDIR) return kOk;
    return DosError(errno, false, name);
  }

  std::int16_t Rename(const std::string& from, const std::string& to) override {
    if (!UsableName(from) || !UsableName(to)) return kFileNotFound;
    if (::rename(from.c_str(), to.c_str()) != 0) return DosError(errno, true, to);
    return kOk;
  }

  std::int16_t SyncFolder(const std::string& name) override {
    if (!UsableName(name)) return kFileNotFound;
    const int fd = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DosError(errno, false, name);
    const int synced = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their entries are as safe as they get.
    if (synced != 0 && err != EINVAL && err != EROFS) return DosError(err, true, {});
    return kOk;
  }

  std::int16_t OpenForReading(const std::string& name, int& fd) override {
    return OpenRegularFile(name, O_RDONLY, fd);
  }

  std::int16_t MayWrite(const std::string& name, bool& file, bool& folder) override {
    // A file that is not there yet takes whatever the folder allows.
    file = UsableName(name) && (::access(name.c_str(), W_OK) == 0 || errno == ENOENT);
    folder = UsableName(name) && ::access(FolderOf(name).c_str(), W_OK | X_OK) == 0;
    return kOk;
  }

  // The owner first: a change of owner takes the set-id bits off, which
  // the mode then puts back. A user who may not give the file away keeps
  // it, with the old group when a member of it.
  std::int16_t CopyPermissions(const std::string& name, int fd) override {
    struct stat st {};
    if (!UsableName(name) || ::stat(name.c_str(), &st) != 0) return DosError(errno, false, name);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) return DosError(errno, true, name);
    return kOk;
  }

  std::int16_t Inspect(const std::string& name, FileFacts& facts) override {
    facts = FileFacts{};
    facts.target = name;
    if (!UsableName(name)) return kFileNotFound;
    constexpr int kMostLinks = 40;  // as the system follows them
    for (int links = 0; links <= kMostLinks; ++links) {
      struct stat st {};
      if (::lstat(facts.target.c_str(), &st) != 0) {
        if (errno != ENOENT) return DosError(errno, false, facts.target);
        facts.kind = links == 0 ? FileFacts::Kind::kNone : FileFacts::Kind::kOther;
        return kOk;
      }
      if (!S_ISLNK(st.st_mode)) {
        facts.kind = S_ISREG(st.st_mode) ? FileFacts::Kind::kRegular : FileFacts::Kind::kOther;
        facts.writable = ::faccessat(AT_FDCWD, facts.target.c_str(), W_OK, AT_EACCESS) == 0;
        return kOk;
      }
      std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t got = ::readlink(facts.target.c_str(), text.data(), text.size());
      if (got < 0) return DosError(errno, false, facts.target);
      text.resize(static_cast<std::size_t>(got));
      const auto slash = facts.target.rfind('/');
      facts.target = text.front() == '/' || slash == std::string::npos ? text : facts.target.substr(0, slash + 1) + text;
    }
    return kPathNotFound;  // links that lead round in a circle
  }
};

struct FileSystemChoice {
  FileSystem* current = nullptr;  // nullptr: the POSIX file system
};

PosixFileSystem g_posix;
FileSystemChoice g_files;

}  // namespace

FileSystem& PosixFiles() { return g_posix; }

FileSystem& Files() { return g_files.current != nullptr ? *g_files.current : PosixFiles(); }

void SetFiles(FileSystem* files) { g_files.current = files; }

std::int16_t OpenForUse(const std::string& name, int& fd, bool& writable) {
  writable = true;
  const std::int16_t code = Files().Open(name, fd);
  if (code != kAccessDenied && code != kWriteProtected) return code;
  writable = false;
  return Files().OpenForReading(name, fd);
}

std::int16_t DosError(int err, bool writing, const std::string& name) {
  for (const ErrnoEntry& entry : kErrnoTable) {
    if (entry.err != err) continue;
    if (err == ENOENT && !name.empty() && DirectoryOfPathMissing(name)) return kPathNotFound;
    return writing ? entry.onWrite : entry.onRead;
  }
  return kGeneralFailure;
}

}  // namespace engine
