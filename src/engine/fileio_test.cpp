/*
 * Checks the file interface against a real temporary folder and against the in-memory file system
 * the tests use in its place. One group feeds errno values straight into the error mapping, and
 * another drives the POSIX file system through a file's life from creation to removal. The lock
 * tests need a second process, because a lock belongs to an open file and passes to forked
 * children along with it. The last ones cover swapping the engine's file system and making a
 * chosen call fail.
 */
#include "engine/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "engine/memfiles.h"
#include "engine/status.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DosErrorTest, EachErrnoMapsToItsDosNumber) {
  struct Case {
    int err;
    bool writing;
    std::int16_t code;
  };
  // EIO appears twice because it alone maps differently by direction. ENOLCK, EINVAL and EBADF
  // have no row in the table and so fall through to the general failure.
  for (const Case& c : {Case{ENOENT, false, kFileNotFound}, Case{ENOTDIR, false, kPathNotFound},
                        Case{EMFILE, false, kTooManyOpenFiles}, Case{ENFILE, true, kTooManyOpenFiles},
                        Case{EACCES, false, kAccessDenied}, Case{EPERM, true, kAccessDenied},
                        Case{EROFS, true, kAccessDenied}, Case{EISDIR, false, kAccessDenied},
                        Case{EEXIST, true, kFileExists}, Case{EIO, false, kReadFault}, Case{EIO, true, kWriteFault},
                        Case{ENOSPC, true, kWriteFault}, Case{EFBIG, true, kWriteFault},
                        Case{ENOLCK, false, kGeneralFailure},
                        Case{EINVAL, false, kGeneralFailure}, Case{EBADF, true, kGeneralFailure}}) {
    // With an empty name ENOENT stays 2: the folder is examined only when there is a name to take
    // it from.
    EXPECT_EQ(DosError(c.err, c.writing, ""), c.code) << c.err;
  }
}

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/ravel-fileio-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(PosixFilesTest, OpenCreateReadWriteTruncateRemove) {
  FileSystem& files = PosixFiles();
  int fd = -1;
  EXPECT_EQ(files.Open(Path("NONE.DBF"), fd), kFileNotFound);
  // The system reports ENOENT here as well; the code becomes 3 because a stat of the NODIR part
  // fails.
  EXPECT_EQ(files.Open(Path("NODIR/NONE.DBF"), fd), kPathNotFound);
  EXPECT_EQ(files.Create(Path("NODIR/NEW.DBF"), false, fd), kPathNotFound);
  EXPECT_EQ(files.Open(folder_.string(), fd), kAccessDenied);
  // The explicit length keeps the zero byte and the B; built from the literal alone, the string
  // would end at "A".
  EXPECT_EQ(files.Open(std::string("A\0B", 3), fd), kFileNotFound);

  ASSERT_EQ(files.Create(Path("NEW.DBF"), true, fd), kOk);
  const std::uint8_t bytes[] = {'a', 'b', 'c', 'd'};
  // Writing past the end extends the file: 600 + 4 bytes gives the size 604 below.
  ASSERT_EQ(files.Write(fd, 600, bytes, sizeof bytes), kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(files.Size(fd, size), kOk);
  EXPECT_EQ(size, 604u);
  std::uint8_t in[8] = {};
  std::size_t got = 0;
  // Eight bytes are asked for but only 602 and 603 exist, so the read stops at 2 and still
  // succeeds.
  ASSERT_EQ(files.Read(fd, 602, in, sizeof in, got), kOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(in[0], 'c');
  ASSERT_EQ(files.Read(fd, 1000, in, sizeof in, got), kOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(files.Truncate(fd, 601), kOk);
  ASSERT_EQ(files.Size(fd, size), kOk);
  EXPECT_EQ(size, 601u);
  EXPECT_EQ(files.Sync(fd), kOk);
  ASSERT_EQ(files.Close(fd), kOk);
  // This has to come before another file is opened, since the system may give the same number out
  // again.
  EXPECT_EQ(files.Sync(fd), kGeneralFailure);  // EBADF: no longer open

  int again = -1;
  EXPECT_EQ(files.Create(Path("NEW.DBF"), true, again), kFileExists);
  bool exists = false;
  ASSERT_EQ(files.Exists(Path("NEW.DBF"), exists), kOk);
  EXPECT_TRUE(exists);
  ASSERT_EQ(files.Exists(folder_.string(), exists), kOk);
  EXPECT_FALSE(exists);
  ASSERT_EQ(files.Create(Path("NEW.DBF"), false, again), kOk);  // emptied
  ASSERT_EQ(files.Size(again, size), kOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(files.Close(again), kOk);
  ASSERT_EQ(files.Remove(Path("NEW.DBF")), kOk);
  EXPECT_EQ(files.Remove(Path("NEW.DBF")), kFileNotFound);
  ASSERT_EQ(files.Exists(Path("NEW.DBF"), exists), kOk);
  EXPECT_FALSE(exists);
}

// Whether another process can take the lock on `path` now.
bool OtherProcessCanLock(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child opens the path afresh: a descriptor inherited through fork shares the parent's
    // lock and would be granted it again. Its exit drops whatever lock it took.
    const int fd = ::open(path.c_str(), O_RDWR);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixFilesTest, ALockKeepsOtherProgramsAndOpensOffUntilItsClose) {
  FileSystem& files = PosixFiles();
  int fd = -1;
  ASSERT_EQ(files.Create(Path("LOCK.DBF"), true, fd), kOk);
  ASSERT_EQ(files.Lock(fd), kOk);
  EXPECT_EQ(files.Lock(fd), kOk);  // the holder may take it again
  EXPECT_FALSE(OtherProcessCanLock(Path("LOCK.DBF")));
  int second = -1;
  ASSERT_EQ(files.Open(Path("LOCK.DBF"), second), kOk);
  EXPECT_EQ(files.Lock(second), kSharingViolation);
  // A program started now (a shell) does not inherit the lock: once the
  // file is closed here, others may lock it while that program still runs.
  int started[2];
  // Both ends close on exec, so once the parent has closed its write end, end of file on the read
  // end means the child has passed its exec. Without that wait the child might still hold its
  // forked copy of the locked file, and the lock would outlive the close below.
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t shell = ::fork();
  if (shell == 0) {
    ::execl("/bin/sleep", "sleep", "10", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 0);  // the exec closed the pipe
  ::close(started[0]);
  ASSERT_EQ(files.Close(fd), kOk);
  EXPECT_EQ(files.Lock(second), kOk);
  ASSERT_EQ(files.Close(second), kOk);
  EXPECT_TRUE(OtherProcessCanLock(Path("LOCK.DBF")));
  ::kill(shell, SIGKILL);
  ::waitpid(shell, nullptr, 0);
}

// flock failing for a reason other than another holder is that reason.
TEST_F(PosixFilesTest, ALockThatCannotBeTakenGivesItsCause) {
  int fd = -1;
  ASSERT_EQ(PosixFiles().Create(Path("LOCK.DBF"), true, fd), kOk);
  ASSERT_EQ(PosixFiles().Close(fd), kOk);
  EXPECT_EQ(PosixFiles().Lock(fd), kGeneralFailure);  // EBADF: the file is closed
}

TEST(MemoryFilesTest, ALockKeepsOtherOpensOffUntilItsClose) {
  MemoryFiles files;
  files.Put("A", std::string("abc"));
  int first = -1, second = -1;
  ASSERT_EQ(files.Open("A", first), kOk);
  ASSERT_EQ(files.Open("A", second), kOk);
  ASSERT_EQ(files.Lock(first), kOk);
  EXPECT_EQ(files.Lock(first), kOk);
  EXPECT_EQ(files.Lock(second), kSharingViolation);
  ASSERT_EQ(files.Close(first), kOk);
  EXPECT_EQ(files.Lock(second), kOk);
}

TEST(FilesTest, TheEngineUsesTheInstalledFileSystem) {
  MemoryFiles memory;
  SetFiles(&memory);
  EXPECT_EQ(&Files(), &memory);
  // Files() keeps only a pointer, so it must be reset before `memory` goes out of scope, or later
  // users would reach a destroyed object.
  SetFiles(nullptr);
  EXPECT_EQ(&Files(), &PosixFiles());
}

TEST(MemoryFilesTest, TheNthCallOfAKindFailsOnce) {
  MemoryFiles files;
  files.Put("A", std::string("abc"));
  int fd = -1;
  ASSERT_EQ(files.Open("A", fd), kOk);
  files.FailNth(2, kReadFault, MemoryFiles::Call::kRead);
  std::uint8_t in[4];
  std::size_t got = 0;
  // Adds a fourth byte to "abc", which is why the last read gets 4.
  EXPECT_EQ(files.Write(fd, 3, in, 1), kOk);  // not counted
  EXPECT_EQ(files.Read(fd, 0, in, 4, got), kOk);
  EXPECT_EQ(files.Read(fd, 0, in, 4, got), kReadFault);
  EXPECT_EQ(files.Read(fd, 0, in, 4, got), kOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(files.Calls(MemoryFiles::Call::kRead), 3);
  // One open, one write and three reads; the failed read counts, Put does not.
  EXPECT_EQ(files.Calls(), 5);
}

}  // namespace
}  // namespace engine
