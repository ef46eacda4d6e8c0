// The files an export touches. The database is read through a file system
// that finds DOS names as ravel does but opens every file for reading only
// and takes no lock: a program that has the database open, or opens it
// while the export runs, is not kept out, and no byte of the database can
// be written. The CSV goes to standard output, or to a file that appears
// whole or not at all: it is written under a temporary name beside it and
// renamed over the old file only when the export has succeeded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/fileio.h"

namespace tools {

// The read-only file system (one program-wide instance): opens without
// writing or locking; every call that would write, create, rename or
// remove fails with 5 (access denied).
engine::FileSystem& ReadOnlyFiles();

// Where the CSV goes. One owner: the program's main.
struct CsvOutput {
  int fd = -1;
  std::string path;       // empty: standard output
  std::string temporary;  // the file written until it is renamed to `path`
};

// Opens the output: standard output for an empty `path`, else a new
// temporary file beside `path`. Refused (false, `problem` set) when `path`
// is a folder or one of the files in `keep` (the database's own files,
// DOS names as the engine names them).
bool OpenCsvOutput(const std::string& path, const std::vector<std::string>& keep, CsvOutput& output,
                   std::string& problem);

// Writes all of `bytes`; false with `problem` set when the system refuses.
bool WriteCsvOutput(const CsvOutput& output, std::string_view bytes, std::string& problem);

// Finishes a successful export: the temporary file closed and renamed to
// its path (with the permissions a new file gets). False with `problem`
// set when that fails; the temporary file is then removed.
bool FinishCsvOutput(CsvOutput& output, std::string& problem);

// Abandons the output after a failure: the temporary file removed, any
// file at the path left as it was.
void AbandonCsvOutput(CsvOutput& output);

}  // namespace tools
