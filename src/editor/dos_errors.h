// The texts the editor shows for DOS errors and its own error codes:
// 2 to 15 are critical-error codes, 256 + n is DOS error n, the others are
// the program's own (file names, dates, disks).
#pragma once

#include <string>

namespace editor {

constexpr int kErrorFileNotFound = 258;
constexpr int kErrorInvalidDirectory = 259;
constexpr int kErrorInvalidFileName = 666;
constexpr int kErrorFileExists = 668;

// The text for `code`; any code not in the table gives " Fatal Error: "
// and the code (with a leading blank when it is not negative).
std::string DosErrorText(int code);

}  // namespace editor
