// The programs' --help and --version answers.
#include "platform/program_info.h"

#include <cstdio>
#include <filesystem>

namespace platform {

// "/usr/bin/ravel" gives "ravel". A path ending in a slash has an empty last part and gives the
// fallback, as does a missing argv[0].
std::string ProgramName(int argc, const char* const* argv, std::string_view fallback) {
  const std::string name = argc > 0 && argv[0] != nullptr ? std::filesystem::path(argv[0]).filename().string() : "";
  return name.empty() ? std::string(fallback) : name;
}

std::string UsageNamed(std::string_view usage, std::string_view build_name, std::string_view program) {
  std::string text(usage);
  // The search resumes behind the inserted name, so a program name that contains the build name is
  // not replaced again inside itself.
  for (auto at = text.find(build_name); at != std::string::npos; at = text.find(build_name, at + program.size())) {
    text.replace(at, build_name.size(), program);
  }
  return text;
}

std::string VersionLine(std::string_view program) { return std::string(program) + " " + std::string(kVersion) + "\n"; }

// Looks at the first argument alone; anything else there writes nothing and returns false, leaving
// the caller to carry on.
bool AnswerInfoOption(int argc, const char* const* argv, std::string_view program, std::string_view usage) {
  if (argc < 2 || argv[1] == nullptr) return false;
  const std::string_view option = argv[1];
  std::string answer;
  if (option == "--help") answer = usage;
  if (option == "--version") answer = VersionLine(program);
  if (answer.empty()) return false;
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace platform
