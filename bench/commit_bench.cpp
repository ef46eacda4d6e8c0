// The cost of one confirmed Add against a database's one-row transaction,
// on the same disk in the same run. The Add is made as the program makes
// it (change begun, record appended, key added to a character index,
// change committed: records, header and index nodes written, both files
// synced at the same time), in a row of Adds that follow each other (the
// change mark stays set between them) and after an idle moment (the mark
// taken off, so that the Add sets and syncs it again). The baseline is
// SQLite inserting the same row into a table with an index on the same
// column, one row per transaction, in WAL mode with synchronous=FULL.
//
// The rounds alternate between the two, and each figure is the median of
// its rounds, so that the other work on a shared disk weighs on both
// alike. The fdatasync calls per Add are counted at the file layer (those
// of one commit run at the same time). The folder is made under
// RAVEL_BENCH_DIR (default: the current directory), so that the syncs
// meet a real disk rather than a tmpfs.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/commit.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"

namespace {

constexpr int kRounds = 7;
constexpr int kAddsPerRound = 300;
constexpr int kIdleAddsPerRound = 60;
constexpr std::int16_t kCaching = 4;
constexpr std::int16_t kCreateCaching = 6;

// The folder's files, with the syncs that reach the system counted.
class CountingFiles final : public engine::FileSystem {
 public:
  explicit CountingFiles(const std::string& folder) : inner_(folder) {}
  long syncs = 0;

  std::int16_t Open(const std::string& name, int& fd) override { return inner_.Open(name, fd); }
  std::int16_t Create(const std::string& name, bool exclusive, int& fd) override {
    return inner_.Create(name, exclusive, fd);
  }
  std::int16_t Read(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t len, std::size_t& got) override {
    return inner_.Read(fd, offset, buf, len, got);
  }
  std::int16_t Write(int fd, std::uint64_t offset, const std::uint8_t* buf, std::size_t len) override {
    return inner_.Write(fd, offset, buf, len);
  }
  std::int16_t Sync(int fd) override {
    ++syncs;
    return inner_.Sync(fd);
  }
  std::int16_t SyncTogether(int first, int second) override {
    syncs += 2;
    return inner_.SyncTogether(first, second);
  }
  std::int16_t Size(int fd, std::uint64_t& size) override { return inner_.Size(fd, size); }
  std::int16_t Truncate(int fd, std::uint64_t size) override { return inner_.Truncate(fd, size); }
  std::int16_t Close(int fd) override { return inner_.Close(fd); }
  std::int16_t Lock(int fd) override { return inner_.Lock(fd); }
  std::int16_t Remove(const std::string& name) override { return inner_.Remove(name); }
  std::int16_t Exists(const std::string& name, bool& exists) override { return inner_.Exists(name, exists); }
  std::int16_t Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  std::int16_t SyncFolder(const std::string& name) override {
    ++syncs;
    return inner_.SyncFolder(name);
  }
  std::int16_t CopyPermissions(const std::string& name, int fd) override {
    return inner_.CopyPermissions(name, fd);
  }

 private:
  engine::FolderFiles inner_;
};

std::string Name(int n) {
  char name[31];
  std::snprintf(name, sizeof name, "%-30d", (n * 7919) % 100003);  // spread over the tree
  return std::string(name, 30);
}

// ---- ravel ------------------------------------------------------------------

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

bool Add(const Files& f, int n) {
  std::int16_t status = 0;
  engine::BeginChange(f.data, status);
  const std::string key = Name(n);
  double recno = 0;
  if (status == 0) engine::WriteRecord(f.data, status, recno, " " + key + std::string(20, 'C'));
  if (status == 0) engine::AddKey(f.index, status, key, recno);
  if (status == 0) engine::CommitChange(f.data, f.index, status);
  return status == 0;
}

// Microseconds per Add over `adds` Adds; with `idle`, the mark is taken off
// before each (outside the time), as the program does when idle.
double TimeAdds(const Files& f, int first, int adds, bool idle) {
  std::chrono::duration<double> spent{};
  for (int n = first; n < first + adds; ++n) {
    std::int16_t status = 0;
    if (idle) engine::ClearChangeMark(f.data, status);
    const auto start = std::chrono::steady_clock::now();
    if (status != 0 || !Add(f, n)) return -1;
    spent += std::chrono::steady_clock::now() - start;
  }
  return spent.count() * 1e6 / adds;
}

// ---- SQLite -----------------------------------------------------------------

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Microseconds per one-row transaction.
double TimeSqlite(const std::string& folder, int round) {
  const std::string path = folder + "/bench" + std::to_string(round) + ".sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
  sqlite3_stmt* insert = nullptr;
  bool ok = Exec(db, "PRAGMA journal_mode=WAL") && Exec(db, "PRAGMA synchronous=FULL") &&
            Exec(db, "CREATE TABLE bench(name TEXT, city TEXT)") && Exec(db, "CREATE INDEX bench_name ON bench(name)") &&
            sqlite3_prepare_v2(db, "INSERT INTO bench VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
  const std::string city(20, 'C');
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; ok && n < kAddsPerRound; ++n) {
    const std::string name = Name(n);
    ok = Exec(db, "BEGIN") && sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_text(insert, 2, city.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK && Exec(db, "COMMIT");
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ok ? spent * 1e6 / kAddsPerRound : -1;
}

}  // namespace

int main() {
  const char* base = std::getenv("RAVEL_BENCH_DIR");
  std::string folder = std::string(base != nullptr ? base : ".") + "/ravel-commit-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  CountingFiles files(folder);
  engine::SetFiles(&files);
  Files f;
  bool ok = Open(f) && Add(f, 0);  // the first Add sets the mark
  std::vector<double> in_a_row, after_idle, sqlite;
  long syncs_in_a_row = 0, syncs_after_idle = 0;
  int next = 1;
  for (int round = 0; ok && round < kRounds; ++round) {
    long before = files.syncs;
    in_a_row.push_back(TimeAdds(f, next, kAddsPerRound, false));
    syncs_in_a_row += files.syncs - before;
    next += kAddsPerRound;
    before = files.syncs;
    after_idle.push_back(TimeAdds(f, next, kIdleAddsPerRound, true));
    syncs_after_idle += files.syncs - before;
    next += kIdleAddsPerRound;
    sqlite.push_back(TimeSqlite(folder, round));
    ok = in_a_row.back() > 0 && after_idle.back() > 0 && sqlite.back() > 0;
  }
  ok = Close(f) && ok;
  engine::SetFiles(nullptr);
  std::filesystem::remove_all(folder);
  if (!ok) {
    std::puts("a write failed");
    return 1;
  }
  const double row = bench::Median(in_a_row), idle = bench::Median(after_idle), baseline = bench::Median(sqlite);
  std::printf("medians of %d rounds; %d Adds in a row and %d after an idle moment per round\n", kRounds,
              kAddsPerRound, kIdleAddsPerRound);
  std::printf("sqlite3 %s, WAL, synchronous=FULL, one row per transaction: %.1f us\n", sqlite3_libversion(),
              baseline);
  std::printf("ravel, one confirmed Add in a row:       %.1f us (%.2f x sqlite3), %.2f fdatasync per Add\n", row,
              row / baseline, static_cast<double>(syncs_in_a_row) / (kRounds * kAddsPerRound));
  std::printf("ravel, one confirmed Add after idling:   %.1f us (%.2f x sqlite3), %.2f fdatasync per Add\n", idle,
              idle / baseline, static_cast<double>(syncs_after_idle) / (kRounds * kIdleAddsPerRound));
  return 0;
}
