// What the benchmarks share: medians, timing, failing loudly, a fresh
// folder for the program's files, and writing the records of a data file
// made by CreateDataFile straight into it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <filesystem>
#include <vector>

#include "console/console.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/screen.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace bench {

[[noreturn]] inline void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s failed with status %d\n", what, status);
  std::exit(1);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The seconds `work` takes.
inline double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A new folder under /tmp made from `pattern` (ending in XXXXXX) as the
// engine's file system, the program's state as at its start; the folder
// goes when the benchmark ends.
class FreshFolder {
 public:
  explicit FreshFolder(std::string pattern) : path_(Made(pattern)), files_(path_.string()) {
    engine::SetFiles(&files_);
    platform::ResetScreen();
    console::ResetConsole();
    shell::ResetState();
    records::ResetFieldTable();
    selection::ResetSelection();
  }
  ~FreshFolder() {
    engine::SetFiles(nullptr);
    std::filesystem::remove_all(path_);
  }
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  engine::FolderFiles& files() { return files_; }

 private:
  static std::filesystem::path Made(std::string& pattern) {
    if (::mkdtemp(pattern.data()) == nullptr) Fail("making a folder under /tmp", -1);
    return pattern;
  }

  std::filesystem::path path_;
  engine::FolderFiles files_;
};

// Opens the empty data file at `path` for its records to be written after
// its header, whose record count becomes `count`. The caller writes the
// records, then the end byte 0x1A, and closes the file.
inline std::FILE* OpenForRecords(const std::string& path, int count) {
  std::FILE* out = std::fopen(path.c_str(), "r+b");
  unsigned char header[32];
  if (out == nullptr || std::fread(header, 1, sizeof header, out) != sizeof header) Fail("reading the header", -1);
  const long header_length = header[8] | header[9] << 8;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<unsigned char>(count >> (8 * i));
  std::fseek(out, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, out);
  std::fseek(out, header_length, SEEK_SET);
  return out;
}

}  // namespace bench
