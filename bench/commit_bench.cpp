// The cost of committing every change: 1,000 Adds as the program makes them
// (record appended, key added to a character index, both cached) on files
// in a folder on the disk, once with the commit after every Add (change
// mark set and synced, records, header, index nodes and header written,
// both files synced) and once without (the changes wait in the cache until
// the close, as they did before the commit). Prints both times and their
// ratio. The folder is made under RAVEL_BENCH_DIR (default: the current
// directory), so that the syncs meet a real disk rather than a tmpfs.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/commit.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"

namespace {

constexpr int kAdds = 1000;
constexpr std::int16_t kCaching = 4;
constexpr std::int16_t kCreateCaching = 6;

struct Files {
  std::int16_t data = 0;
  std::int16_t index = 0;
};

bool Open(Files& f) {
  if (engine::CreateDataFile("BENCH", {{"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0}}, true) != 0) return false;
  std::int16_t status = 0, type = 0, index_type = 3, unique = 0, key_length = 30, key_type = 0;
  std::string expression = "NAME";
  engine::OpenData(f.data, status, "BENCH", type, kCaching);
  if (status != 0) return false;
  engine::OpenIndex(f.index, status, "BENCH", index_type, unique, expression, key_length, key_type, kCreateCaching);
  return status == 0;
}

bool Close(Files& f) {
  std::int16_t status = 0, closed = 0;
  engine::CloseData(f.data, status, 0);
  engine::CloseIndex(f.index, closed);
  return status == 0 && closed == 0;
}

// One Add; keys in an order that spreads them over the tree.
bool Add(const Files& f, int n, bool commit) {
  std::int16_t status = 0;
  if (commit) engine::BeginChange(f.data, status);
  char name[31];
  std::snprintf(name, sizeof name, "%-30d", (n * 7919) % 100003);
  const std::string key(name, 30);
  double recno = 0;
  engine::WriteRecord(f.data, status, recno, " " + key + std::string(20, 'C'));
  if (status == 0) engine::AddKey(f.index, status, key, recno);
  if (status == 0 && commit) engine::CommitChange(f.data, f.index, status);
  return status == 0;
}

// Seconds for the Adds and the close.
double TimeAdds(bool commit) {
  Files f;
  if (!Open(f)) return -1;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kAdds; ++n) {
    if (!Add(f, n, commit)) return -1;
  }
  if (!Close(f)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const char* base = std::getenv("RAVEL_BENCH_DIR");
  std::string pattern = std::string(base != nullptr ? base : ".") + "/ravel-commit-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  engine::FolderFiles files(pattern);
  engine::SetFiles(&files);
  const double without = TimeAdds(false);
  const double with = TimeAdds(true);
  std::filesystem::remove_all(pattern);
  if (without <= 0 || with <= 0) {
    std::puts("a write failed");
    return 1;
  }
  std::printf("%d Adds without the commit: %.3f s (%.1f us each)\n", kAdds, without, without * 1e6 / kAdds);
  std::printf("%d Adds with the commit:    %.3f s (%.1f us each)\n", kAdds, with, with * 1e6 / kAdds);
  std::printf("ratio with/without: %.1f\n", with / without);
  return 0;
}
