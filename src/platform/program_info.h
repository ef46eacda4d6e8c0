// What ravel, create and install answer to --help and --version: their
// usage, or their name and the version their About box and screens show.
// Both are written to standard output before the terminal is touched.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kVersion = "1.5";

// The name the program was started by: the last part of argv[0], or
// `fallback` when there is none.
std::string ProgramName(int argc, const char* const* argv, std::string_view fallback);

// `usage`, written for the program's name in the build (`build_name`),
// with that name replaced by `program` wherever it stands.
std::string UsageNamed(std::string_view usage, std::string_view build_name, std::string_view program);

// "NAME VERSION" and a line end.
std::string VersionLine(std::string_view program);

// When the first argument is --help or --version: writes `usage` or the
// version line of `program` to standard output and returns true.
bool AnswerInfoOption(int argc, const char* const* argv, std::string_view program, std::string_view usage);

}  // namespace platform
