// DOS path names on Linux (see dospath.h).
#include "installer/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace ravel::installer {

namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of the folder that matches name without regard to case: the all upper case one, then the
// all lower case one, then the first in byte order; name itself when none does.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (Upper(entry->d_name) == Upper(name)) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  if (matches.empty()) return name;
  for (const std::string& candidate : {Upper(name), Lower(name)}) {
    if (std::find(matches.begin(), matches.end(), candidate) != matches.end()) return candidate;
  }
  return *std::min_element(matches.begin(), matches.end());
}

// The directory of a drive letter; empty when the drive has none.
std::string DriveFolder(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::string variable = std::string("RAVEL_DRIVE_") + upper;
  if (const char* mapped = std::getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') return mapped;
  if (upper == 'C') {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  }
  return "";
}

}  // namespace

bool HostPath(const std::string& dos_path, std::string& host_path) {
  std::string rest = dos_path;
  std::string path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    path = DriveFolder(rest[0]);
    if (path.empty()) return false;
    rest.erase(0, 2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') path += '/';
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    const std::string name = rest.substr(at, slash - at);
    if (!name.empty() && name != "." && name != "..") {
      const std::string exact = path + name;
      path = Exists(exact) ? exact : path + MatchInFolder(path, name);
    } else {
      path += name;
    }
    if (slash < rest.size()) path += '/';
    at = slash + 1;
  }
  host_path = path;
  return true;
}

}  // namespace ravel::installer
