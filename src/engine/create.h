// Writing a new, empty dBASE III data file from a list of fields, with an
// empty memo file beside it when a field is of type M. Not one of the
// twenty operations: used by tests, tools and the sample database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/language_driver.h"

namespace engine {

struct NewField {
  std::string name;  // 1 to 10 letters, digits or "_", starting with a letter (upper-cased)
  char type = 'C';   // C N D L M
  int width = 1;     // C 1..254, N 1..19; D is 8, L 1, M 10 whatever is given
  int decimals = 0;  // N only: at most width - 2 (0 for widths below 3)
};

// Creates data file `name` (file-name rule, default extension .DBF) and,
// when there are memo fields, the memo file of the same name with .DBT.
// Without `replace` an existing file is left alone and 80 returned; with it,
// a data file that a program has open (its lock, see OpenData) is left
// alone and 32 returned, and the lock is held while the files are written.
// Header byte 29 declares the code page of the text with `language_driver`
// (language_driver.h).
// 0, or 102 (name), 103 (type letter), 106 (field name), 107 (no fields),
// 108 (more than 128), 109 (name used twice), 110 (width), 111 (decimals),
// 112 (record longer than 4096), or the operating system's error; a failed
// create leaves no file behind.
std::int16_t CreateDataFile(const std::string& name, const std::vector<NewField>& fields, bool replace = false,
                            std::uint8_t language_driver = kCp437Driver);

// Whether a program has the data file `name` (file-name rule, default
// extension .DBF) open: 0 with `in_use` set (false for a file that does not
// exist), or the operating system's error.
std::int16_t DataFileInUse(const std::string& name, bool& in_use);

}  // namespace engine
