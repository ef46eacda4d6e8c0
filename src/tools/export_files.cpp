// The files of an export; see export_files.h.
#include "tools/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dosnames.h"

namespace tools {

namespace {

// Gives the export a file system that refuses changes, and an output that replaces its target only
// once complete. Reads, sizes and closes pass through to the POSIX file system, while names are
// resolved and opened here. CsvOutput carries the output's state between calls: OpenCsvOutput
// fills it, WriteCsvOutput appends to its descriptor, then FinishCsvOutput renames the temporary
// file or AbandonCsvOutput removes it. An empty path in it means standard output, which the last
// two leave alone.
constexpr std::int16_t kAccessDenied = 5;

// DOS names found as ravel finds them; reads go to the POSIX file system,
// on descriptors opened for reading only.
class ReadOnlyFileSystem final : public engine::FileSystem {
 public:
  std::int16_t Open(const std::string& name, int& fd) override {
    std::string path;
    if (const int err = platform::ResolveExisting(name, path)) return static_cast<std::int16_t>(err);
    const int got = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (got < 0) return engine::DosError(errno, false, path);
    fd = got;
    return 0;
  }
  std::int16_t Create(const std::string&, bool, int&) override { return kAccessDenied; }
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    return posix().Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int, std::uint64_t, const std::uint8_t*, std::size_t) override { return kAccessDenied; }
  std::int16_t Sync(int) override { return 0; }  // nothing was written
  std::int16_t Size(int fd, std::uint64_t& size) override { return posix().Size(fd, size); }
  std::int16_t Truncate(int, std::uint64_t) override { return kAccessDenied; }
  std::int16_t Close(int fd) override { return posix().Close(fd); }
  std::int16_t Lock(int) override { return 0; }  // a reader keeps nobody out
  std::int16_t Remove(const std::string&) override { return kAccessDenied; }
  std::int16_t Exists(const std::string& name, bool& exists) override {
    std::string path;
    // Any failure to resolve the name counts as absent, so the call itself reports success.
    exists = platform::ResolveExisting(name, path) == 0;
    return 0;
  }
  std::int16_t Rename(const std::string&, const std::string&) override { return kAccessDenied; }
  std::int16_t SyncFolder(const std::string&) override { return 0; }
  std::int16_t CopyPermissions(const std::string&, int) override { return kAccessDenied; }
  std::int16_t Inspect(const std::string&, engine::FileFacts&) override { return kAccessDenied; }

 private:
  static engine::FileSystem& posix() { return engine::PosixFiles(); }
};

ReadOnlyFileSystem read_only_files;

std::string SystemProblem(const std::string& what) { return what + ": " + std::strerror(errno) + "."; }

// An inode number is unique only within its device, so both must agree; this also matches a file
// reached by another name or a link.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The permissions the finished file takes: those of the file it replaces,
// else those of a new file.
mode_t FinishedMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask can be read only by setting it, so the old mask goes straight back. With a mask of 022 a
  // new file gets 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

engine::FileSystem& ReadOnlyFiles() { return read_only_files; }

bool OpenCsvOutput(const std::string& path, const std::vector<std::string>& keep, CsvOutput& output,
                   std::string& problem) {
  output = CsvOutput{};
  if (path.empty()) {
    output.fd = STDOUT_FILENO;
    return true;
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    // Checked now because the temporary file could be written in full and only the final rename
    // would fail.
    if (S_ISDIR(target.st_mode)) {
      problem = path + " is a folder.";
      return false;
    }
    for (const std::string& name : keep) {
      std::string kept;
      struct stat st {};
      if (platform::ResolveExisting(name, kept) == 0 && ::stat(kept.c_str(), &st) == 0 && SameFile(st, target)) {
        problem = path + " is " + name + " itself: the export never writes over the database.";
        return false;
      }
    }
  }
  std::string temporary = path + ".XXXXXX";
  // mkostemp overwrites the six X's in place, so `temporary` then holds the real name. Being in
  // the same folder lets rename replace the target in one step.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = SystemProblem(path);
    return false;
  }
  output.fd = fd;
  output.path = path;
  output.temporary = temporary;
  return true;
}

bool WriteCsvOutput(const CsvOutput& output, std::string_view bytes, std::string& problem) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(output.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, or the loop would never end.
    if (n <= 0) {
      problem = SystemProblem(output.path.empty() ? "standard output" : output.path);
      return false;
    }
    // A write may take only part: of 10000 bytes with 4096 taken, 5904 remain for the next turn.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FinishCsvOutput(CsvOutput& output, std::string& problem) {
  if (output.path.empty()) return true;
  // mkostemp creates the file for its owner alone, hence the new mode.
  bool done = ::fchmod(output.fd, FinishedMode(output.path)) == 0;
  // close stands before `&& done` so that it runs even when fchmod failed.
  done = ::close(output.fd) == 0 && done;
  // Keeps a later AbandonCsvOutput from closing a number that may by then belong to another file.
  output.fd = -1;
  done = done && ::rename(output.temporary.c_str(), output.path.c_str()) == 0;
  if (done) return true;
  problem = SystemProblem(output.path);
  ::unlink(output.temporary.c_str());
  return false;
}

void AbandonCsvOutput(CsvOutput& output) {
  if (output.path.empty()) return;
  if (output.fd >= 0) ::close(output.fd);
  output.fd = -1;
  ::unlink(output.temporary.c_str());
}

}  // namespace tools
