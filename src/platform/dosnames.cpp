// Case-insensitive DOS names over a case-sensitive file system.
#include "platform/dosnames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/environment.h"

namespace platform {
namespace {

// Changes ASCII letters only and ignores the locale, so bytes from 128 pass through as they are.
// Two names that differ in the case of an accented letter therefore stay different names
// everywhere in this code.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToUpper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), Upper);
  return s;
}

std::string ToLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), Lower);
  return s;
}

// The size test comes first because it is cheap; folding case never changes a length, so it cannot
// reject a real match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

// stat follows symbolic links, here and in the two tests below, so a link counts as whatever it
// points to and a dangling one as missing.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entries of a directory ("." and ".." left out), in byte order.
std::vector<std::string> DirectoryEntries(const std::string& dir) {
  // A directory that cannot be opened gives the same empty list as an empty one. Callers that must
  // tell the two apart check IsDirectory themselves, as ListFiles does.
  std::vector<std::string> names;
  // An empty `dir` stands for the current directory, which is what a relative path without
  // directories leaves in it.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  // readdir returns entries in no useful order. MatchInDirectory relies on this sort when it falls
  // back to its first match.
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of `dir` that `component` names ignoring case, by the fixed
// order of preference; empty when none.
std::string MatchInDirectory(const std::string& dir, const std::string& component) {
  std::vector<std::string> matches;
  for (const std::string& entry : DirectoryEntries(dir)) {
    if (SameIgnoringCase(entry, component)) matches.push_back(entry);
  }
  if (matches.empty()) return {};
  // With "PARTS.DBF" and "parts.dbf" present, asking for "Parts.dbf" finds no exact spelling and
  // takes the upper-case one. Mixed spellings such as "pArts.dbf" are reached only through the
  // fallback below.
  for (const std::string& preferred : {component, ToUpper(component), ToLower(component)}) {
    if (std::find(matches.begin(), matches.end(), preferred) != matches.end()) return preferred;
  }
  return matches.front();  // byte order
}

// An empty `dir` adds no slash, because that would turn a relative name into one under the root.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A path split into where it starts ("/" or "") and its components.
struct SplitPath {
  std::string root;
  std::vector<std::string> parts;
};

// Empty components vanish: "/a//b/" gives root "/" and the parts "a" and "b". A trailing slash is
// lost too, so a caller that cares about it has to look at the path itself.
SplitPath Split(const std::string& path) {
  SplitPath s;
  if (!path.empty() && path[0] == '/') s.root = "/";
  std::size_t from = 0;
  // `from` may equal the size, which is the empty piece after a trailing slash; the step past the
  // end then stops the loop.
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    if (to > from) s.parts.push_back(path.substr(from, to - from));
    from = to + 1;
  }
  return s;
}

// Walks the first `count` components of `s`, each found ignoring case;
// `dir` receives the real path walked. False when one is missing.
bool WalkDirectories(const SplitPath& s, std::size_t count, std::string& dir) {
  dir = s.root;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = s.parts[i];
    // "." and ".." are taken as they stand, since DirectoryEntries leaves them out and a search
    // would report them missing.
    std::string next = part == "." || part == ".." ? part : MatchInDirectory(dir, part);
    if (next.empty()) return false;
    dir = Join(dir, next);
    // Checked at every step, so a plain file in the middle of a path fails here just like a
    // missing directory.
    if (!IsDirectory(dir)) return false;
  }
  return true;
}

// The name and extension of an 8.3 name or pattern, split at the last dot.
void SplitNameExtension(const std::string& s, std::string& name, std::string& ext) {
  const std::size_t dot = s.rfind('.');
  name = dot == std::string::npos ? s : s.substr(0, dot);
  ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

// One part of a DOS pattern against the same part of a name, both padded
// with blanks to `width` as DOS keeps them: "*" turns the rest into "?",
// and "?" matches any character, the padding included.
bool PartMatches(const std::string& pattern, const std::string& part, std::size_t width) {
  std::string p = ToUpper(pattern), n = ToUpper(part);
  if (const std::size_t star = p.find('*'); star != std::string::npos) p = p.substr(0, star) + std::string(width, '?');
  p.resize(width, ' ');
  // Must come before the name is resized, or a long name would be cut to `width` and could match
  // by its first characters.
  if (n.size() > width) return false;
  n.resize(width, ' ');
  for (std::size_t i = 0; i < width; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

bool IsDosNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its list, so a zero byte has to be excluded
  // separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// The drive's directory for "X:", or false when it has none.
bool DriveDirectory(char letter, std::string& dir) {
  const char drive = Upper(letter);
  const std::string variable = std::string("RAVEL_DRIVE_") + drive;
  dir = Env(variable.c_str());
  // An explicit RAVEL_DRIVE_C wins over HOME. Env gives empty for an unset variable and for an
  // empty one, so both count as no mapping.
  if (dir.empty() && drive == 'C') dir = Env("HOME");
  return !dir.empty();
}

}  // namespace

// Only the spelling is worked out here; the file system is not consulted. A name without a drive
// keeps its form, relative or absolute, while a drive name is placed below the mapped directory.
int MapDosName(const std::string& name, std::string& path) {
  std::string rest = name;
  std::replace(rest.begin(), rest.end(), '\\', '/');
  path.clear();
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                         ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (!has_drive) {
    path = rest;
    return 0;
  }
  std::string dir;
  if (!DriveDirectory(rest[0], dir)) return kDosInvalidDrive;
  // Leading separators go, so "C:\X" and "C:X" both mean X in the drive's directory: there is no
  // current directory per drive. "C:" alone gives the directory itself.
  rest = rest.substr(2);
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  path = rest.empty() ? dir : Join(dir, rest);
  return 0;
}

int ResolveExisting(const std::string& name, std::string& path) {
  // `path` is cleared before `name` is read, so a caller must not pass the same string for both.
  // ResolveForCreate has the same rule.
  std::string mapped;
  path.clear();
  if (const int status = MapDosName(name, mapped); status != 0) return status;
  if (mapped.empty()) return kDosFileNotFound;
  // The path as given is tried whole, which spares the directory searches and lets an exact
  // spelling win over other variants at every level.
  if (Exists(mapped)) {
    path = mapped;
    return 0;
  }
  const SplitPath s = Split(mapped);
  if (s.parts.empty()) return kDosPathNotFound;
  std::string dir;
  // All components but the last must be directories, and a failure there is 3. Only a miss on the
  // last one is 2, which is how callers tell a missing file from a missing folder.
  if (!WalkDirectories(s, s.parts.size() - 1, dir)) return kDosPathNotFound;
  const std::string found = MatchInDirectory(dir, s.parts.back());
  if (found.empty()) return kDosFileNotFound;
  path = Join(dir, found);
  return 0;
}

int ResolveForCreate(const std::string& name, std::string& path) {
  std::string mapped;
  path.clear();
  if (const int status = MapDosName(name, mapped); status != 0) return status;
  const SplitPath s = Split(mapped);
  // A trailing slash names a directory and leaves no file to create. The test for no parts comes
  // first because `mapped` may be empty, and back() needs a character.
  if (s.parts.empty() || mapped.back() == '/') return kDosPathNotFound;
  std::string dir;
  if (!WalkDirectories(s, s.parts.size() - 1, dir)) return kDosPathNotFound;
  const std::string found = MatchInDirectory(dir, s.parts.back());
  // Reusing the spelling found keeps one file per DOS name: creating "PARTS.DBF" beside
  // "parts.dbf" yields the path of the existing file, not a second one.
  path = Join(dir, found.empty() ? s.parts.back() : found);
  return 0;
}

bool IsDosName(const std::string& name) {
  std::string base, ext;
  SplitNameExtension(name, base, ext);
  const bool has_dot = name.find('.') != std::string::npos;
  // A dot needs an extension after it, so "A." fails while "A" passes. ".LTR" fails on its empty
  // base.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (has_dot && ext.empty())) return false;
  if (std::count(name.begin(), name.end(), '.') > 1) return false;
  return std::all_of(base.begin(), base.end(), IsDosNameChar) && std::all_of(ext.begin(), ext.end(), IsDosNameChar);
}

bool IsDosPath(const std::string& name) {
  std::string rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) rest.erase(0, 2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // One leading separator stands for the root. A second one leaves an empty component, which
  // IsDosName rejects below.
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string::npos) return IsDosName(rest);
  // Checks each directory up to and including the last slash, so find always succeeds inside the
  // loop. The file name after it is checked separately, because "." and ".." are allowed only as
  // directories.
  for (std::size_t from = 0; from <= slash;) {
    const std::size_t to = rest.find('/', from);
    const std::string part = rest.substr(from, to - from);
    if (part != "." && part != ".." && !IsDosName(part)) return false;
    from = to + 1;
  }
  return IsDosName(rest.substr(slash + 1));
}

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  std::string pattern_name, pattern_ext, base, ext;
  SplitNameExtension(pattern, pattern_name, pattern_ext);
  SplitNameExtension(name, base, ext);
  // A pattern without a dot has a blank extension, so "*" matches only names without one, while
  // "*.*" matches "NOEXT" as well.
  return PartMatches(pattern_name, base, 8) && PartMatches(pattern_ext, ext, 3);
}

int ListFiles(const std::string& pattern, std::vector<std::string>& names) {
  names.clear();
  std::string mapped;
  if (const int status = MapDosName(pattern, mapped); status != 0) return status;
  const std::size_t slash = mapped.rfind('/');
  const std::string dir_part = slash == std::string::npos ? std::string() : mapped.substr(0, slash + 1);
  const std::string wildcard = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  std::string dir;
  if (!dir_part.empty()) {
    if (const int status = ResolveExisting(dir_part == "/" ? "/" : dir_part.substr(0, dir_part.size() - 1), dir);
        status != 0) {
      // Any failure becomes 3: ResolveExisting reports 2 when the last directory is missing, but
      // to the caller that is part of the path.
      return kDosPathNotFound;
    }
    if (!IsDirectory(dir)) return kDosPathNotFound;
  }
  for (const std::string& entry : DirectoryEntries(dir)) {
    if (!IsDosName(entry) || !DosWildcardMatch(wildcard, entry)) continue;
    // Uses the entry's real spelling, since the upper-case form may not exist on disk.
    if (!IsRegularFile(Join(dir, entry))) continue;
    const std::string upper = ToUpper(entry);
    // Variants such as "a.ltr" and "A.LTR" share one DOS name and are listed once.
    if (std::find(names.begin(), names.end(), upper) == names.end()) names.push_back(upper);
  }
  // The entries came sorted by their real spelling, where "B" precedes "a"; in upper case the
  // order can change.
  std::sort(names.begin(), names.end());
  return 0;
}

int DosErrorFromErrno(int err, bool writing, const std::string& path) {
  switch (err) {
    case ENOENT: {
      const std::size_t slash = path.rfind('/');
      // `slash > 0` leaves out files directly under the root, whose directory part would be an
      // empty string and look missing.
      const bool dir_missing = slash != std::string::npos && slash > 0 && !IsDirectory(path.substr(0, slash));
      return dir_missing ? kDosPathNotFound : kDosFileNotFound;
    }
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
    case EEXIST: return 80;
    case EIO: return writing ? 29 : 30;
    case ENOSPC: case EFBIG: return 29;
    default: return 31;
  }
}

}  // namespace platform
