// Index speed: builds a 1,000,000-key index on a 10-byte character key in
// random order with AddKey (mode 6), steps through it once and makes
// 100,000 random exact seeks, first with the default 64 KB pool and then
// with a pool large enough to hold the tree. Each figure is printed next to
// its floor measured in the same run: a plain in-memory sort of the same
// keys for the build, a binary search in the sorted keys for the seeks.
// The seeks and their floor are medians of 7 rounds; the file reads a seek
// made are printed beside them, and with the default pool the same seeks
// run once more in the index as a rebuild (the bulk builder) makes it.
// The number of file reads and writes the build made is printed too: with
// the default pool most nodes on a key's way are not cached, and these
// system calls, not the engine's own work, take most of the build's time.
// The same number of one-block reads and writes, timed alone on a file of
// the index's size, shows what the build costs before the engine does
// anything.
//
// Usage: index_bench [keys] [seeks] [small|large]; the third argument runs
// only one of the two pools (for profiling). Works in a fresh folder under /tmp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/index_build.h"
#include "engine/pool.h"

namespace {

using Clock = std::chrono::steady_clock;
using Key = std::array<char, 10>;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kRounds = 7;

// The median time of `rounds` runs of `body`.
template <typename Body>
double MedianSeconds(int rounds, Body body) {
  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    body();
    seconds.push_back(SecondsSince(start));
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

std::vector<Key> RandomKeys(std::size_t count) {
  std::mt19937_64 random(20240315);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<Key> keys(count);
  for (Key& k : keys) {
    for (char& c : k) c = alphabet[random() % 36];
  }
  return keys;
}

std::string Text(const Key& k) { return std::string(k.data(), k.size()); }

void Fail(const char* what, std::int16_t status) {
  std::fprintf(stderr, "%s failed with status %d\n", what, status);
  std::exit(1);
}

struct Figures {
  double build = 0;
  double step = 0;
  double seek = 0;
  long buildReads = 0;   // file reads and writes the engine made during the build
  long buildWrites = 0;
  double readsPerSeek = 0;  // file reads a seek made, on average
};

// The POSIX file system, counting the reads and writes that reach it: with
// a small pool the build is bound by these, one system call each.
class CountingFiles final : public engine::FileSystem {
 public:
  long reads = 0;
  long writes = 0;
  std::int16_t Open(const std::string& name, int& fd) override { return Posix().Open(name, fd); }
  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    return Posix().Create(name, exclusive, fd);
  }
  // The place and kind of every call, for replaying them alone: the offset
  // shifted left by one, the low bit set for a write.
  std::vector<std::uint64_t> calls;
  std::vector<std::uint64_t> buildCalls;  // those of the last build
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    ++reads;
    calls.push_back(offset << 1);
    return Posix().Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    ++writes;
    calls.push_back(offset << 1 | 1);
    return Posix().Write(fd, offset, buf, len);
  }
  std::int16_t Sync(int fd) override { return Posix().Sync(fd); }
  std::int16_t Lock(int fd) override { return Posix().Lock(fd); }
  std::int16_t Size(int fd, std::uint64_t& size) override { return Posix().Size(fd, size); }
  std::int16_t Truncate(int fd, std::uint64_t size) override { return Posix().Truncate(fd, size); }
  std::int16_t Close(int fd) override { return Posix().Close(fd); }
  std::int16_t Remove(const std::string& name) override { return Posix().Remove(name); }
  std::int16_t Exists(const std::string& name, bool& exists) override { return Posix().Exists(name, exists); }
  std::int16_t Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  std::int16_t SyncFolder(const std::string& name) override { return Posix().SyncFolder(name); }
  std::int16_t CopyPermissions(const std::string& name, int fd) override { return Posix().CopyPermissions(name, fd); }
  std::int16_t Inspect(const std::string& name, engine::FileFacts& facts) override {
    return Posix().Inspect(name, facts);
  }

 private:
  static engine::FileSystem& Posix() { return engine::PosixFiles(); }
};

CountingFiles g_counting;

// The system calls alone: the build's one-block reads and writes (one per
// node missed in the cache, one per changed node written back when its
// buffer is reused) made again, at the same places and in the same order,
// on a file as large as the index the build made, already in the page
// cache. What the engine does besides is not in this figure.
double SystemCallsAlone(const std::vector<std::uint64_t>& calls, std::uint64_t fileBytes) {
  const char* name = "FLOOR.TMP";
  const int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("scratch file", -1);
  std::array<unsigned char, 512> block{};
  for (std::uint64_t at = 0; at < fileBytes; at += block.size()) {
    if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) != 512) Fail("scratch write", -1);
  }
  const auto start = Clock::now();
  for (const std::uint64_t call : calls) {
    const auto at = static_cast<off_t>(call >> 1);
    const ssize_t done = (call & 1) != 0 ? ::pwrite(fd, block.data(), block.size(), at)
                                         : ::pread(fd, block.data(), block.size(), at);
    if (done < 0) Fail("scratch read or write", -1);
  }
  const double seconds = SecondsSince(start);
  ::close(fd);
  ::unlink(name);
  return seconds;
}

std::uint64_t FileBytes(const char* name) {
  struct stat info {};
  return ::stat(name, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The seeks' rounds in the open index `h`: their median time and the file
// reads a seek made.
void SeekRounds(std::int16_t h, const std::vector<Key>& keys, const std::vector<std::size_t>& probes, Figures& f) {
  std::string key;
  double recno = 0;
  std::int16_t status = 0;
  const long readsBefore = g_counting.reads;
  f.seek = MedianSeconds(kRounds, [&] {
    for (std::size_t p : probes) {
      key = Text(keys[p]);
      engine::SeekIndex(h, status, key, recno, 0);
      if (status != 0) Fail("SeekIndex", status);
    }
  });
  f.readsPerSeek = static_cast<double>(g_counting.reads - readsBefore) / static_cast<double>(kRounds * probes.size());
}

// One run of build, step and seek with the pool the environment asks for.
Figures RunIndex(const std::vector<Key>& keys, const std::vector<std::size_t>& probes) {
  engine::pool::ResetPoolForTests();
  engine::ResetIndexesForTests();
  Figures f;
  std::int16_t h = 0, status = 0, layout = 3, unique = 0, keylen = 10, keytype = 0, mode = 6;
  std::string expr = "KEY";
  engine::OpenIndex(h, status, "BENCH.NDX", layout, unique, expr, keylen, keytype, mode);
  if (status != 0) Fail("OpenIndex", status);

  g_counting.reads = 0;
  g_counting.writes = 0;
  g_counting.calls.clear();
  auto start = Clock::now();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    engine::AddKey(h, status, Text(keys[i]), static_cast<double>(i + 1));
    if (status != 0) Fail("AddKey", status);
  }
  engine::CloseIndex(h, status);
  if (status != 0) Fail("CloseIndex", status);
  f.build = SecondsSince(start);
  f.buildReads = g_counting.reads;
  f.buildWrites = g_counting.writes;
  g_counting.buildCalls.swap(g_counting.calls);

  mode = 4;
  engine::OpenIndex(h, status, "BENCH.NDX", layout, unique, expr, keylen, keytype, mode);
  if (status != 0) Fail("OpenIndex", status);
  std::string key;
  double recno = 0;
  std::size_t seen = 0;
  start = Clock::now();
  for (engine::SeekIndex(h, status, key, recno, -2); status == 0; engine::SeekIndex(h, status, key, recno, 1)) ++seen;
  f.step = SecondsSince(start);
  if (seen != keys.size()) Fail("stepping", static_cast<std::int16_t>(-1));

  SeekRounds(h, keys, probes, f);
  engine::CloseIndex(h, status);
  return f;
}

// The same seeks in the index as a rebuild makes it (the bulk builder: full
// nodes, so a shallower tree with fewer nodes on each key's way), with the
// pool the environment asks for.
Figures SeekInBulkBuilt(const std::vector<Key>& keys, const std::vector<std::size_t>& probes) {
  engine::pool::ResetPoolForTests();
  engine::ResetIndexesForTests();
  Figures f;
  std::int16_t h = 0, status = 0, layout = 3, unique = 0, keylen = 10, keytype = 0, mode = 2;
  std::string expr = "KEY";
  engine::StartIndexBuild(status, "BULK.NDX", layout, unique, expr, keylen, keytype, mode);
  for (std::size_t i = 0; i < keys.size() && status == 0; ++i) {
    engine::AddBuildKey(status, Text(keys[i]), static_cast<double>(i + 1));
  }
  if (status == 0) engine::FinishIndexBuild(status);
  if (status != 0) Fail("bulk build", status);
  mode = 4;
  engine::OpenIndex(h, status, "BULK.NDX", layout, unique, expr, keylen, keytype, mode);
  if (status != 0) Fail("OpenIndex", status);
  SeekRounds(h, keys, probes, f);
  engine::CloseIndex(h, status);
  ::unlink("BULK.NDX");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const std::size_t seeks = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  char folder[] = "/tmp/ravel_index_bench_XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) return 1;

  engine::SetFiles(&g_counting);
  const std::vector<Key> keys = RandomKeys(count);
  std::mt19937_64 random(7);
  std::vector<std::size_t> probes(seeks);
  for (std::size_t& p : probes) p = random() % count;

  std::vector<Key> sorted = keys;
  auto start = Clock::now();
  std::sort(sorted.begin(), sorted.end());
  const double sort = SecondsSince(start);
  // The same sort over the keys as the strings AddKey is given.
  std::vector<std::string> texts;
  texts.reserve(count);
  for (const Key& k : keys) texts.push_back(Text(k));
  start = Clock::now();
  std::sort(texts.begin(), texts.end());
  const double stringSort = SecondsSince(start);

  // The seeks' floor: binary searches in the sorted keys. The 100,000
  // probes alone take only milliseconds, too short a time to measure
  // steadily, so each round searches kFloorProbes times as many other
  // random keys (never the same probe twice in a round); the floor is the
  // median round's time divided by that factor.
  constexpr std::size_t kFloorProbes = 20;
  std::vector<std::size_t> floorProbes(seeks * kFloorProbes);
  for (std::size_t& p : floorProbes) p = random() % count;
  std::size_t found = 0;
  const double search = MedianSeconds(kRounds, [&] {
                          for (std::size_t p : floorProbes) {
                            found += std::binary_search(sorted.begin(), sorted.end(), keys[p]) ? 1 : 0;
                          }
                        }) /
                        kFloorProbes;
  if (found != floorProbes.size() * kRounds) return 1;

  std::printf("%zu keys of 10 bytes, %zu exact seeks\n", count, seeks);
  std::printf("floor: sort %.3f s (as strings %.3f s), binary search %.4f s a %zu probes (median of %d rounds of %zu)\n",
              sort, stringSort, search, seeks, kRounds, floorProbes.size());
  const std::string only = argc > 3 ? argv[3] : "";
  if (only != "large") {
    ::unsetenv("DBPOOL");
    const Figures small = RunIndex(keys, probes);
    std::printf(
        "pool 64 KB:  build %.3f s (%.1f x sort, %.1f x string sort)  step %.3f s  seek %.4f s (%.1f x binary search)\n",
        small.build, small.build / sort, small.build / stringSort, small.step, small.seek, small.seek / search);
    std::printf("             build made %ld file reads and %ld file writes; a seek made %.2f file reads\n",
                small.buildReads, small.buildWrites, small.readsPerSeek);
    const double calls = SystemCallsAlone(g_counting.buildCalls, FileBytes("BENCH.NDX"));
    std::printf("             those system calls alone, without the engine: %.3f s (%.1f x sort, %.2f us a call)\n",
                calls, calls / sort, calls * 1e6 / static_cast<double>(small.buildReads + small.buildWrites));
    const Figures bulk = SeekInBulkBuilt(keys, probes);
    std::printf("             the same seeks in the index as a rebuild makes it: %.4f s (%.1f x binary search), %.2f file reads a seek\n",
                bulk.seek, bulk.seek / search, bulk.readsPerSeek);
  }
  if (only != "small") {
    ::setenv("DBPOOL", "65536", 1);
    const Figures large = RunIndex(keys, probes);
    std::printf(
        "pool 64 MB:  build %.3f s (%.1f x sort, %.1f x string sort)  step %.3f s  seek %.4f s (%.1f x binary search)\n",
        large.build, large.build / sort, large.build / stringSort, large.step, large.seek, large.seek / search);
    std::printf("             build made %ld file reads and %ld file writes\n", large.buildReads, large.buildWrites);
  }
  ::unlink("BENCH.NDX");
  ::chdir("/");
  ::rmdir(folder);
  return 0;
}
