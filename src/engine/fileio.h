// The engine's only door to the operating system: a small file interface
// (open, create, read, write, sync, size, truncate, close, delete, find,
// rename, and the sync that makes a folder's entries durable). Every
// call returns 0 or a DOS error number (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 29 write fault, 30 read fault,
// 31 general failure, 32 sharing violation, 80 file already exists), mapped
// from errno in one table. Tests replace the file system with one in memory, or one that
// fails on the Nth call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// What a name stands for, found before a file is replaced.
struct FileFacts {
  enum class Kind { kNone, kRegular, kOther };
  // kNone: nothing has the name; kRegular: a file; kOther: a folder, a
  // device, a pipe, or a symbolic link that leads nowhere.
  Kind kind = Kind::kNone;
  bool writable = false;  // this user may write it
  // Where a chain of symbolic links named by `name` ends (`name` itself
  // when it is no link): the file that a new one is to replace, in the same
  // file system's terms.
  std::string target;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading and writing; `fd` receives its id.
  // Anything but a regular file (a pipe, a device) is refused with 5.
  virtual std::int16_t Open(const std::string& name, int& fd) = 0;
  // Creates a file for reading and writing (emptying one that exists unless
  // `exclusive`, which fails with 80 instead).
  virtual std::int16_t Create(const std::string& name, bool exclusive, int& fd) = 0;
  // Reads up to `len` bytes at `offset`; `got` receives how many were read
  // (fewer only at the end of the file).
  virtual std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len,
                            std::size_t& got) = 0;
  // Writes exactly `len` bytes at `offset`.
  virtual std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) = 0;
  // Asks the system to put the file's written bytes on the disk and waits
  // until it has (fdatasync): they survive a crash of the system too.
  virtual std::int16_t Sync(int fd) = 0;
  // Syncs two files, as Sync does each, and returns the first error; a file
  // system that can runs both syncs at the same time, so that the wait is
  // about that of one.
  virtual std::int16_t SyncTogether(int first, int second) {
    const std::int16_t code = Sync(first);
    const std::int16_t other = Sync(second);
    return code != 0 ? code : other;
  }
  virtual std::int16_t Size(int fd, std::uint64_t& size) = 0;
  virtual std::int16_t Truncate(int fd, std::uint64_t size) = 0;
  virtual std::int16_t Close(int fd) = 0;
  // Takes the advisory lock that keeps every other program (and every other
  // open of the file) off it until `fd` is closed; ids are not passed on to
  // programs started later. 0, or 32 when someone else holds the lock, or
  // the error that kept the lock from being taken (31 when the system has
  // no room for another lock). A file system that cannot lock at all gives 0.
  virtual std::int16_t Lock(int fd) = 0;
  virtual std::int16_t Remove(const std::string& name) = 0;
  // Whether a file of that name exists (DOS "find first").
  virtual std::int16_t Exists(const std::string& name, bool& exists) = 0;
  // Gives file `from` the name `to` in one step, replacing a file of that
  // name: a reader sees either the old file or the new one, never neither.
  virtual std::int16_t Rename(const std::string& from, const std::string& to) = 0;
  // Waits until the folder holding file `name` has its entries (a file
  // created or renamed there) on the disk.
  virtual std::int16_t SyncFolder(const std::string& name) = 0;
  // Gives the open file `fd` the permissions of the file `name` and, where
  // the system lets this user, its owner and group.
  virtual std::int16_t CopyPermissions(const std::string& name, int fd) = 0;
  // Opens an existing file for reading only (a regular file, as Open). A
  // file system without permissions opens it as Open does.
  virtual std::int16_t OpenForReading(const std::string& name, int& fd) { return Open(name, fd); }
  // Whether this program may write the existing file `name` and create
  // files in its folder. A file system without permissions says yes.
  virtual std::int16_t MayWrite(const std::string& name, bool& file, bool& folder) {
    (void)name;
    file = folder = true;
    return 0;
  }
  // What `name` is, symbolic links followed (see FileFacts). A file system
  // without links or permissions has regular files anyone may write.
  virtual std::int16_t Inspect(const std::string& name, FileFacts& facts) {
    facts = FileFacts{};
    facts.target = name;
    bool exists = false;
    const std::int16_t code = Exists(name, exists);
    if (exists) facts.kind = FileFacts::Kind::kRegular;
    facts.writable = true;
    return code;
  }
};

// Opens the existing file `name` for reading and writing, or, when the
// system refuses writing (access denied, a read-only disk), for reading
// only: `writable` tells which.
std::int16_t OpenForUse(const std::string& name, int& fd, bool& writable);

// The plain POSIX file system (names used exactly as given).
FileSystem& PosixFiles();

// The file system the engine uses now; the program installs one that
// resolves DOS names, tests install one in memory. nullptr restores
// PosixFiles().
FileSystem& Files();
void SetFiles(FileSystem* files);

// Maps an errno value to its DOS error number. `writing` tells EIO on write
// (29) from EIO on read (30); `name` (may be empty) lets ENOENT become 3
// when a directory of the path is missing.
std::int16_t DosError(int err, bool writing, const std::string& name);

}  // namespace engine
