// DOS file create and close by handle with critical errors caught, for the
// editor's new letter files. On this platform there is no critical-error
// handler to replace: the operating system's errors are mapped onto the
// codes a DOS program would have seen.
#pragma once

#include <string>

namespace console {

constexpr int kDosFileCreate = 1;
// A DOS error n comes back as kDosErrorBase + n.
constexpr int kDosErrorBase = 256;
// The critical-error code of a drive that is not ready, and the code of a
// write-protected disk (DOS error 83, "fail on INT 24", + 256).
constexpr int kCriticalNotReady = 2;
constexpr int kWriteProtected = kDosErrorBase + 83;

// With a non-empty `name` (a trailing byte 0 and anything after it are
// ignored) and operation 1: creates the file, replacing one that exists,
// and puts its handle in `handle`. With an empty name: closes `handle`.
// `access` and `attributes` are accepted as DOS takes them and not used.
// `result`: 0 on success; a critical-error code (2 for a missing device);
// else 256 + the DOS error number (259 for a missing directory, 261 when
// access is denied, 271 for a drive without a folder); 339 for a read-only
// file system.
void DosFile(int operation, const std::string& name, int access, int attributes, int& handle, int& result);

}  // namespace console
