// DOS path names on Linux, as the installer needs them: a drive prefix "X:" is the directory named by
// RAVEL_DRIVE_X, "C:" without one is the home directory, a backslash separates directories, and each
// component that does not exist as written is looked up without regard to case.
#pragma once

#include <string>

namespace ravel::installer {

// The Linux path of a DOS path (or of a Linux path, which stays as it is). False for a drive without a
// directory (DOS: "Invalid drive").
bool HostPath(const std::string& dos_path, std::string& host_path);

}  // namespace ravel::installer
