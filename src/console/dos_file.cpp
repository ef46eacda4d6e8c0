// DosFile over the platform's DOS names and POSIX calls.
#include "console/dos_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosnames.h"

namespace console {
namespace {

// Creates or closes a file by handle through POSIX calls and reports failures as DOS codes.
// DosFile picks the action: an empty name closes, otherwise the operation decides. Create and
// Close pass errno through ResultOfErrno, where a read-only file system and a missing device get
// their own codes before the general mapping adds 256.
int ResultOfErrno(int err, const std::string& path) {
  if (err == EROFS) return kWriteProtected;
  if (err == ENXIO || err == ENODEV) return kCriticalNotReady;
  return kDosErrorBase + platform::DosErrorFromErrno(err, true, path);
}

void Create(const std::string& name, int& handle, int& result) {
  std::string path;
  const int resolved = platform::ResolveForCreate(name, path);
  if (resolved != 0) {
    result = kDosErrorBase + resolved;
    return;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    result = ResultOfErrno(errno, path);
    return;
  }
  handle = fd;
  result = 0;
}

void Close(int handle, int& result) {
  constexpr int kInvalidHandle = 6;
  // A negative handle is refused before ::close runs, so errno says nothing about it; the result
  // is 256 + 6 = 262.
  if (handle < 0 || ::close(handle) != 0) {
    result = errno == EBADF || handle < 0 ? kDosErrorBase + kInvalidHandle : ResultOfErrno(errno, "");
    return;
  }
  result = 0;
}

}  // namespace

void DosFile(int operation, const std::string& name, int /*access*/, int /*attributes*/, int& handle,
             int& result) {
  const std::string plain = name.substr(0, name.find('\0'));
  if (plain.empty()) {
    Close(handle, result);
  } else if (operation == kDosFileCreate) {
    Create(plain, handle, result);
  } else {
    constexpr int kInvalidFunction = 1;
    result = kDosErrorBase + kInvalidFunction;
  }
}

}  // namespace console
