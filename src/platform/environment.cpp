// System clock, environment variables, shell choice and file limit.
#include "platform/environment.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

bool LooksLikeDosPath(const std::string& value) {
  // A drive letter is enough without any backslash, so "C:COMMAND.COM" is caught too.
  return value.find('\\') != std::string::npos ||
         (value.size() >= 2 && value[1] == ':' && std::isalpha(static_cast<unsigned char>(value[0])));
}

// A program named by an environment variable as a runnable path, or empty.
std::string ProgramFrom(const std::string& value) {
  if (value.empty() || LooksLikeDosPath(value)) return {};
  // A value with a slash is tested as it stands and never searched for in PATH.
  if (value.find('/') != std::string::npos) return IsExecutableFile(value) ? value : std::string();
  return ProgramOnPath(value);
}

}  // namespace

std::string ProgramOnPath(const std::string& name) {
  const std::string path = Env("PATH");
  std::size_t from = 0;
  // The bound is <= so that an empty last entry still gets its turn: "/bin:" has size 5, and after
  // the colon from is 5, which yields ".". An unset PATH likewise tries "." once.
  while (from <= path.size()) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = to > from ? path.substr(from, to - from) : ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    from = to + 1;
  }
  return {};
}

DateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The remainder is 0-999 ms; dividing by 10 below gives hundredths, so 987 ms becomes 98.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(ms / 10)};
}

std::string Env(const char* name) {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string ShellProgram() {
  if (std::string p = ProgramFrom(Env("COMSPEC")); !p.empty()) return p;
  if (std::string p = ProgramFrom(Env("SHELL")); !p.empty()) return p;
  return "/bin/sh";
}

int DbfilesValue(const std::string& text) {
  // At most three digits keeps value within 999, so the sum below cannot overflow; "0050" is
  // refused for its length.
  if (text.empty() || text.size() > 3) return 0;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 6 && value <= 255 ? value : 0;
}

bool RaiseFileLimit(int files) {
  if (files <= 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t wanted = static_cast<rlim_t>(files);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
  // Only the soft limit changes. With 255 wanted and a hard limit of 100 it becomes 100, and the
  // result is still true if setrlimit accepts it.
  limit.rlim_cur = (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) ? limit.rlim_max : wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace platform
