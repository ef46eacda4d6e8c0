// DOS file names on Linux. DOS names are case-insensitive, use backslashes
// and drive letters; Linux names are none of that. Every name the programs
// open, create or list goes through here first.
//
// Lookup: the path exactly as given first; otherwise, component by
// component, a name that matches ignoring case. Among several matches the
// choice is fixed: the exact spelling, then all upper case, then all lower
// case, then the first in byte order.
//
// Drives: "X:" maps to the directory in RAVEL_DRIVE_X; "C:" without one is
// the home directory; any other drive is DOS error 15 (invalid drive).
//
// Results are DOS error numbers: 0 success, 2 file not found, 3 path not
// found, 15 invalid drive (and the others of DosErrorFromErrno).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosInvalidDrive = 15;

// The Linux spelling of a DOS name: drive mapped, backslashes as slashes,
// case untouched. 15 for a drive without a mapping.
int MapDosName(const std::string& name, std::string& path);

// The Linux path of an existing file or directory named `name`. On failure
// `path` is empty; 2 when the last component is missing, 3 when a directory
// on the way is, 15 for an unknown drive.
int ResolveExisting(const std::string& name, std::string& path);

// The Linux path at which to create `name`: its directories must exist
// (found ignoring case; else 3); a file matching the last component
// ignoring case is the one replaced, otherwise the last component is used
// as given.
int ResolveForCreate(const std::string& name, std::string& path);

// The regular files matching a DOS pattern such as "*.ltr" or
// "C:\LETTERS\A?.*", case-insensitively, as DOS matches (name and
// extension separately, "*" fills the rest of its part, "?" any character
// or none at the end). Only valid 8.3 names are listed, in upper case and
// in byte order. 0 also when nothing matches; 3 when the directory is
// missing.
int ListFiles(const std::string& pattern, std::vector<std::string>& names);

// Whether `name` is a valid DOS 8.3 file name (1-8 characters, optionally
// a dot and 1-3 more; letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~
// and bytes from 128).
bool IsDosName(const std::string& name);

// Whether `name` is a DOS path to a file: an optional drive "X:", then
// directories separated by backslashes or slashes (each a DOS name, "." or
// "..", a leading separator for the root), then a DOS file name.
bool IsDosPath(const std::string& name);

// Whether `name` matches the DOS wildcard `pattern` (no directories).
bool DosWildcardMatch(const std::string& pattern, const std::string& name);

// The nearest DOS error for an errno value: ENOENT 2 (3 when a directory
// of `path` is missing), ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/
// EISDIR 5, EEXIST 80, EIO 30 on read and 29 on write, ENOSPC/EFBIG 29,
// anything else 31.
int DosErrorFromErrno(int err, bool writing, const std::string& path);

}  // namespace platform
