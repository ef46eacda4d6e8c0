// The browse window on two databases of 1,000,000 records each, opened as
// the program opens them (block cache on, the default 64 KB pool):
//
// BENCH: 61 bytes a record, an index on the name in record order.
//
//   FillNoSelection  the fill of 19 rows from the top of the index with no
//                    selection; goal: under a millisecond of processor time.
//   PlainScan        ReadRecord of the 950,000 records after record 50,000,
//                    in file order: the plain scan, the yardstick of the
//                    "of_plain" figures of the scans below.
//   RawFileScan      the same records' bytes read with the system's reads
//                    16 KB at a time and copied out, no engine call: the
//                    floor under the plain scan.
//   IndexOrderScan   the same records stepped through the index (SeekIndex
//                    next and ReadRecord, no selection test).
//   IndexStepsOnly   the index steps of IndexOrderScan alone. The index's
//                    leaves hold 16 of their 31 entries (keys added in
//                    ascending order split each full leaf in half), so the
//                    walk reads about 30 MB of index blocks beside the 58 MB
//                    of records.
//   SelectionTestOnly  the selection test of SelectivePgDn alone, on one
//                    record in memory.
//   SelectivePgDn    PgDn with a selection that matches one record in
//                    50,000, from a window whose last row is record 50,000:
//                    it visits those same 950,000 index entries to find the
//                    next 19 matches. The window's fill from the top of the
//                    index with this selection has already found which
//                    records can pass (its walk meets far more misses than
//                    it takes to make the pass), as it has when the user
//                    presses PgDn after choosing the selection. Each round
//                    follows a round of the plain scan, its yardstick.
//                    Goal: at most 1.5 x the plain scan.
//   SelectivePgDnMakingPass  the same PgDn when it has to make the pass
//                    itself (the candidates forgotten before each round).
//   SelectivePgDnWithoutPass the same PgDn reading every entry's record,
//                    without the pass (the way it went before the pass).
//
// RANDOM: 117 bytes a record, an index on a 10-digit ZIP in random order
// (added key by key in record order), so index order is random order on
// disk.
//
//   RandomPlainScan  ReadRecord of all 1,000,000 records in file order: the
//                    plain scan of this database.
//   RandomIndexStepsOnly  every entry of the index stepped through, no
//                    record read: the part of the walk the pass cannot save.
//   MultipleSelectNothing  the fill after a Multiple Select whose two
//                    conditions no record meets: it walks the whole index;
//                    the selection's candidates are unknown at the start of
//                    each round, as after a new Multiple Select. Each round
//                    follows a round of the plain scan, its yardstick. Goal:
//                    at most 3 x the plain scan.
//   MultipleSelectNothingWithoutPass  the same fill reading every entry's
//                    record.
//   MultipleSelectNothingRebuilt  the same fill with the index as a rebuild
//                    makes it (the bulk builder: every node full, so about
//                    half as many leaves to read as the index built key by
//                    key).
//   FirstScreenOften  the fill with a selection that one record in 4 passes;
//                    fails when it made the pass. Each round follows a round
//                    of the same fill without the pass, its yardstick:
//                    "of_without_pass", goal 1.
//
// Every figure is the median of its rounds' processor times (at least 7
// rounds each; "rounds" shows how many), and every ratio one of medians
// measured in the same run; where a benchmark runs its own yardstick
// between its rounds, "yardstick_ms" is that median.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/index.h"
#include "engine/index_build.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "platform/screen.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/candidates.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kMatchEvery = 50000;
constexpr int kRounds = 7;

// One of the two databases: its fields, how its records are made and where
// in a record its index key stands.
struct Database {
  const char* name;
  std::vector<engine::NewField> fields;
  std::size_t record_length;  // deletion flag included
  std::string key_expression;
  std::size_t key_offset;
  std::int16_t key_length;
  void (*fill)(int recno, std::string& record);  // the record's bytes after the flag
};

std::string NameOf(int recno) {
  char name[16];
  std::snprintf(name, sizeof name, "N%07d", recno);
  return name;
}

void Put(std::string& record, std::size_t at, const std::string& text) { std::memcpy(record.data() + at, text.data(), text.size()); }

// flag + NAME 8 + STATE 2 + CITY 20 + NOTE 30; every 50,000th lives in MA.
void FillBench(int recno, std::string& record) {
  Put(record, 1, NameOf(recno));
  Put(record, 9, recno % kMatchEvery == 0 ? "MA" : "NY");
  Put(record, 11, "SPRINGFIELD");
}

// A well-mixed number for record `recno` (the same in every run).
std::uint64_t Mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// flag + NAME 20 + STREET 30 + CITY 20 + STATE 2 + ZIP 10 + PHONE 14 +
// NOTE 20; one record in 4 lives in MA, the ZIP codes are random.
void FillRandom(int recno, std::string& record) {
  Put(record, 1, NameOf(recno));
  Put(record, 21, "MAIN STREET");
  Put(record, 51, "SPRINGFIELD");
  Put(record, 71, recno % 4 == 0 ? "MA" : "NY");
  char zip[16];
  std::snprintf(zip, sizeof zip, "%010llu", static_cast<unsigned long long>(Mixed(recno) % 10000000000ull));
  Put(record, 73, zip);
}

const Database kBench = {"BENCH",
                         {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"CITY", 'C', 20, 0}, {"NOTE", 'C', 30, 0}},
                         61,
                         "NAME",
                         1,
                         8,
                         FillBench};
const Database kRandom = {"RANDOM",
                          {{"NAME", 'C', 20, 0},
                           {"STREET", 'C', 30, 0},
                           {"CITY", 'C', 20, 0},
                           {"STATE", 'C', 2, 0},
                           {"ZIP", 'C', 10, 0},
                           {"PHONE", 'C', 14, 0},
                           {"NOTE", 'C', 20, 0}},
                          117,
                          "ZIP",
                          73,
                          10,
                          FillRandom};

struct Bench {
  std::filesystem::path folder;
  std::unique_ptr<engine::FolderFiles> files;
  const Database* open = nullptr;
  double plain_seconds = 0;         // median of PlainScan
  double random_plain_seconds = 0;  // median of RandomPlainScan
};

Bench g_bench;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processor time of each round of a benchmark, and their median.
class Rounds {
 public:
  void Start() { start_ = CpuSeconds(); }
  void Stop() { seconds_.push_back(CpuSeconds() - start_); }
  double Median() {
    if (seconds_.empty()) return 0;
    std::sort(seconds_.begin(), seconds_.end());
    const std::size_t n = seconds_.size();
    return n % 2 == 1 ? seconds_[n / 2] : (seconds_[n / 2 - 1] + seconds_[n / 2]) / 2;
  }
  // Median, round count and the ratio to `yardstick` as counters.
  double Report(benchmark::State& state, double yardstick, const char* ratio = "of_plain") {
    const double median = Median();
    state.counters["median_ms"] = median * 1e3;
    state.counters["rounds"] = static_cast<double>(seconds_.size());
    if (yardstick > 0) state.counters[ratio] = median / yardstick;
    return median;
  }

 private:
  double start_ = 0;
  std::vector<double> seconds_;
};

// The data file written directly: header from CreateDataFile, then the
// records.
bool MakeDataFile(const Database& db) {
  if (engine::CreateDataFile(db.name, db.fields) != 0) return false;
  const std::string path = g_bench.files->Path(std::string(db.name) + ".DBF");
  std::FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  unsigned char header[32];
  if (std::fread(header, 1, sizeof header, out) != sizeof header) return false;
  const long header_length = header[8] | header[9] << 8;
  header[4] = kRecords & 0xFF;
  header[5] = (kRecords >> 8) & 0xFF;
  header[6] = (kRecords >> 16) & 0xFF;
  header[7] = 0;
  std::fseek(out, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, out);
  std::fseek(out, header_length, SEEK_SET);
  std::string record(db.record_length, ' ');
  for (int i = 1; i <= kRecords; ++i) {
    db.fill(i, record);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fputc(0x1A, out);
  return std::fclose(out) == 0;
}

// The index, one AddKey a record in record order.
bool MakeIndex(const Database& db) {
  shell::ProgramState& s = shell::state;
  std::int16_t index_type = 3;
  std::int16_t unique = 0;
  std::string expression = db.key_expression;
  std::int16_t key_length = db.key_length;
  std::int16_t key_type = 0;
  const std::int16_t create = 6;
  engine::OpenIndex(s.index_handle, s.status, std::string(db.name) + ".NDX", index_type, unique, expression,
                    key_length, key_type, create);
  std::string record(db.record_length, ' ');
  for (int i = 1; i <= kRecords && s.status == 0; ++i) {
    db.fill(i, record);
    engine::AddKey(s.index_handle, s.status, record.substr(db.key_offset, static_cast<std::size_t>(db.key_length)), i);
  }
  if (s.status != 0) return false;
  engine::CloseIndex(s.index_handle, s.status);
  return s.status == 0;
}

// The name of the second index on the random database: the same keys, as a
// rebuild (the bulk builder) writes them, every node full.
constexpr const char* kRebuiltIndex = "REBUILT.NDX";

bool MakeRebuiltIndex(const Database& db) {
  std::int16_t status = 0;
  std::int16_t index_type = 3;
  std::int16_t unique = 0;
  std::string expression = db.key_expression;
  std::int16_t key_length = db.key_length;
  std::int16_t key_type = 0;
  const std::int16_t create = 2;
  engine::StartIndexBuild(status, kRebuiltIndex, index_type, unique, expression, key_length, key_type, create);
  std::string record(db.record_length, ' ');
  for (int i = 1; i <= kRecords && status == 0; ++i) {
    db.fill(i, record);
    engine::AddBuildKey(status, record.substr(db.key_offset, static_cast<std::size_t>(db.key_length)), i);
  }
  if (status == 0) engine::FinishIndexBuild(status);
  return status == 0;
}

void CloseDatabase() {
  std::int16_t status = 0;
  if (shell::state.index_handle != 0) engine::CloseIndex(shell::state.index_handle, status);
  if (shell::state.data_handle != 0) engine::CloseData(shell::state.data_handle, status, 0);
  g_bench.open = nullptr;
}

// Opens `db` as the program's database (the other one closed first), with
// no selection and the window filled from the top.
bool Use(const Database& db) {
  if (g_bench.open == &db) return true;
  CloseDatabase();
  shell::ProgramState& s = shell::state;
  std::int16_t type = 0;
  const std::int16_t caching = 4;
  engine::OpenData(s.data_handle, s.status, std::string(db.name) + ".DBF", type, caching);
  if (s.status != 0) return false;
  std::int16_t memo = 0;
  engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                      s.last_update);
  if (s.status != 0) return false;
  std::int16_t index_type = 0;
  std::int16_t unique = 0;
  std::string expression;
  std::int16_t key_length = 0;
  std::int16_t key_type = 0;
  engine::OpenIndex(s.index_handle, s.status, std::string(db.name) + ".NDX", index_type, unique, expression,
                    key_length, key_type, caching);
  if (s.status != 0 || !records::BuildFieldTable()) return false;
  g_bench.open = &db;
  selection::ResetSelection();
  records::OpenBrowse();
  return true;
}

// The random database with its rebuilt index in place of its own; the next
// Use opens the database afresh.
bool UseRebuilt() {
  if (!Use(kRandom)) return false;
  shell::ProgramState& s = shell::state;
  engine::CloseIndex(s.index_handle, s.status);
  std::int16_t index_type = 0;
  std::int16_t unique = 0;
  std::string expression;
  std::int16_t key_length = 0;
  std::int16_t key_type = 0;
  const std::int16_t caching = 4;
  engine::OpenIndex(s.index_handle, s.status, kRebuiltIndex, index_type, unique, expression, key_length, key_type,
                    caching);
  g_bench.open = nullptr;
  selection::ResetSelection();
  records::OpenBrowse();
  return s.status == 0;
}

// Both databases built with a pool large enough to hold their indexes (the
// random one would take long through 64 KB), then the pool made again at
// its default size for every measurement.
bool Setup() {
  char pattern[] = "/tmp/ravel-browse-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  g_bench.folder = pattern;
  g_bench.files = std::make_unique<engine::FolderFiles>(g_bench.folder.string());
  engine::SetFiles(g_bench.files.get());
  platform::ResetScreen();
  console::ResetConsole();
  shell::ResetState();
  ::setenv("DBPOOL", "65536", 1);
  for (const Database* db : {&kBench, &kRandom}) {
    if (!MakeDataFile(*db) || !MakeIndex(*db)) return false;
  }
  if (!MakeRebuiltIndex(kRandom)) return false;
  ::unsetenv("DBPOOL");
  engine::pool::ResetPoolForTests();
  engine::ResetIndexesForTests();
  return Use(kBench);
}

void Select(const char* expression) {
  std::string type;
  engine::CompileExpression(shell::state.data_handle, shell::state.status, expression, selection::state.code, type);
  if (shell::state.status != 0 || type != "L") std::fprintf(stderr, "browse_bench: %s does not compile\n", expression);
}

constexpr const char* kOnePerFiftyThousand = "MID$(STATE,1,2).EQ.\"MA\"";
// Two conditions as Multiple Select joins them; no record is in Boston.
constexpr const char* kNothing = "MID$(STATE,1,2).EQ.\"MA\".AND.MID$(CITY,1,6).EQ.\"BOSTON\"";
constexpr const char* kOneInFour = "MID$(STATE,1,2).EQ.\"MA\"";

// Whether a walk may make the pass: never sets a limit no walk reaches.
void AllowPass(bool allowed) {
  selection::ForgetCandidates();
  selection::state.candidates.misses_before_pass = allowed ? 0 : std::numeric_limits<std::uint64_t>::max();
}

void StartAtTop() {
  selection::state.start_key.clear();
  selection::state.start_recno = 0;
}

// A window whose last row is record 50,000 (the first match).
void WindowEndingAtFirstMatch() {
  for (int row = 1; row <= records::kBrowseRows; ++row) {
    records::BrowseRow& r = records::browse.rows[static_cast<std::size_t>(row)];
    r.recno = row;
    r.key = NameOf(row);
    r.text.assign(kBench.record_length, ' ');
  }
  records::BrowseRow& last = records::browse.rows[records::kBrowseRows];
  last.recno = kMatchEvery;
  last.key = NameOf(kMatchEvery);
  records::browse.filled = records::kBrowseRows;
}

void FillNoSelection(benchmark::State& state) {
  Use(kBench);
  selection::state.code.clear();
  for (auto _ : state) {
    selection::FillBrowse();
    benchmark::DoNotOptimize(records::browse.rows[records::kBrowseRows].recno);
  }
  if (records::browse.filled != records::kBrowseRows) state.SkipWithError("the window was not filled");
}

// ReadRecord of records first..last in file order.
void ScanRecords(double first, double last) {
  std::string record;
  std::int16_t status = 0;
  for (double recno = first; recno <= last; ++recno) {
    engine::ReadRecord(shell::state.data_handle, status, recno, record);
    benchmark::DoNotOptimize(record.data());
  }
}

void PlainScan(benchmark::State& state) {
  Use(kBench);
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    ScanRecords(kMatchEvery + 1, kRecords);
    rounds.Stop();
  }
  g_bench.plain_seconds = rounds.Report(state, 0);
}

// The floor under PlainScan: the same records' bytes read straight from the
// data file with the system's reads, 16 KB at a time (what the cache's
// read-ahead asks for), each record copied out once; no engine call.
void RawFileScan(benchmark::State& state) {
  const std::string path = g_bench.files->Path("BENCH.DBF");
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    state.SkipWithError("cannot open the data file");
    return;
  }
  unsigned char header[12];
  if (std::fread(header, 1, sizeof header, in) != sizeof header) state.SkipWithError("short header");
  const long header_length = header[8] | header[9] << 8;
  const int fd = ::fileno(in);
  const std::size_t length = kBench.record_length;
  std::vector<char> chunk(16384 + length);
  std::string record(length, ' ');
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    const off_t first = header_length + static_cast<off_t>(kMatchEvery) * static_cast<off_t>(length);
    const off_t end = header_length + static_cast<off_t>(kRecords) * static_cast<off_t>(length);
    std::size_t held = 0;
    for (off_t at = first; at < end;) {
      const ssize_t got = ::pread(fd, chunk.data() + held, 16384, at);
      if (got <= 0) break;
      at += got;
      held += static_cast<std::size_t>(got);
      std::size_t used = 0;
      for (; used + length <= held; used += length) {
        std::memcpy(record.data(), chunk.data() + used, length);
        benchmark::DoNotOptimize(record.data());
      }
      std::memmove(chunk.data(), chunk.data() + used, held - used);
      held -= used;
    }
    rounds.Stop();
  }
  std::fclose(in);
  rounds.Report(state, g_bench.plain_seconds);
}

// Steps through the index from record 50,000's entry to the end, reading
// each entry's record when `read` is on.
void WalkIndex(bool read) {
  std::string record;
  std::string key = NameOf(kMatchEvery);
  double recno = 0;
  std::int16_t status = 0;
  engine::SeekIndex(shell::state.index_handle, status, key, recno, 0);
  while (status == 0) {
    engine::SeekIndex(shell::state.index_handle, status, key, recno, 1);
    if (status != 0 || !read) continue;
    engine::ReadRecord(shell::state.data_handle, status, recno, record);
    benchmark::DoNotOptimize(record.data());
  }
}

void IndexOrderScan(benchmark::State& state) {
  Use(kBench);
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    WalkIndex(true);
    rounds.Stop();
  }
  rounds.Report(state, g_bench.plain_seconds);
}

void IndexStepsOnly(benchmark::State& state) {
  Use(kBench);
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    WalkIndex(false);
    rounds.Stop();
  }
  rounds.Report(state, g_bench.plain_seconds);
}

// The selection test of SelectivePgDn alone, over one record in memory.
void SelectionTestOnly(benchmark::State& state) {
  Use(kBench);
  Select(kOnePerFiftyThousand);
  std::string record(kBench.record_length, ' ');
  std::memcpy(record.data() + 9, "NY", 2);
  int passed = 0;
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    for (double recno = kMatchEvery + 1; recno <= kRecords; ++recno) passed += selection::PassesSelection(record, recno);
    rounds.Stop();
  }
  benchmark::DoNotOptimize(passed);
  rounds.Report(state, g_bench.plain_seconds);
  selection::state.code.clear();
}

// Rounds of `work`, each after a round of `yardstick` and then `prepare`
// (neither timed by the framework): the two timed parts see the machine in
// the same state, which a shared computer changes from one second to the
// next. Reports the work's median, the yardstick's median and their ratio
// as `ratio`.
template <typename Yardstick, typename Prepare, typename Work>
void Interleaved(benchmark::State& state, Yardstick yardstick, Prepare prepare, Work work,
                 const char* ratio = "of_plain") {
  Rounds base;
  Rounds rounds;
  for (auto _ : state) {
    state.PauseTiming();
    base.Start();
    yardstick();
    base.Stop();
    prepare();
    state.ResumeTiming();
    rounds.Start();
    work();
    rounds.Stop();
  }
  const double yardstick_seconds = base.Median();
  state.counters["yardstick_ms"] = yardstick_seconds * 1e3;
  rounds.Report(state, yardstick_seconds, ratio);
}

enum class Pass { kMadeByTheFill, kMadeByThePgDn, kNone };

// PgDn from a window ending at record 50,000, each round after a plain scan
// of the records it visits.
void PgDnWith(benchmark::State& state, Pass pass) {
  Use(kBench);
  Select(kOnePerFiftyThousand);
  AllowPass(pass != Pass::kNone);
  if (pass == Pass::kMadeByTheFill) {
    StartAtTop();
    selection::FillBrowse();
    if (!selection::state.candidates.made) state.SkipWithError("the fill made no pass");
  }
  Interleaved(
      state, [] { ScanRecords(kMatchEvery + 1, kRecords); },
      [&] {
        if (pass == Pass::kMadeByThePgDn) selection::ForgetCandidates();
        WindowEndingAtFirstMatch();
      },
      [] { records::PageDown(); });
  if (records::browse.rows[records::kBrowseRows].recno != kRecords) state.SkipWithError("PgDn missed the matches");
  AllowPass(true);
  selection::state.code.clear();
}

void SelectivePgDn(benchmark::State& state) { PgDnWith(state, Pass::kMadeByTheFill); }
void SelectivePgDnMakingPass(benchmark::State& state) { PgDnWith(state, Pass::kMadeByThePgDn); }
void SelectivePgDnWithoutPass(benchmark::State& state) { PgDnWith(state, Pass::kNone); }

void RandomPlainScan(benchmark::State& state) {
  Use(kRandom);
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    ScanRecords(1, kRecords);
    rounds.Stop();
  }
  g_bench.random_plain_seconds = rounds.Report(state, 0);
}

// Every entry of the random index, stepped through from the first: what a
// walk through the whole index costs before any record is read.
void RandomIndexStepsOnly(benchmark::State& state) {
  Use(kRandom);
  Rounds rounds;
  for (auto _ : state) {
    rounds.Start();
    std::string key;
    double recno = 0;
    std::int16_t status = 0;
    for (engine::SeekIndex(shell::state.index_handle, status, key, recno, -2); status == 0;
         engine::SeekIndex(shell::state.index_handle, status, key, recno, 1)) {
      benchmark::DoNotOptimize(recno);
    }
    rounds.Stop();
  }
  rounds.Report(state, g_bench.random_plain_seconds);
}

// The fill from the top of the index with the selection in force, the
// candidates unknown at its start, as after a new Multiple Select.
void FreshFill(bool pass_allowed) {
  AllowPass(pass_allowed);
  StartAtTop();
  selection::FillBrowse();
}

// The fill after a Multiple Select no record meets, each round after a plain
// scan of the whole file.
void NothingFill(benchmark::State& state, bool pass_allowed, bool rebuilt = false) {
  if (!(rebuilt ? UseRebuilt() : Use(kRandom))) {
    state.SkipWithError("the database did not open");
    return;
  }
  Select(kNothing);
  bool made = false;
  Interleaved(
      state, [] { ScanRecords(1, kRecords); }, [] {},
      [&] {
        FreshFill(pass_allowed);
        made = made || selection::state.candidates.made;
      });
  if (records::browse.filled != 0 || made != pass_allowed) state.SkipWithError("the fill found records, or the pass was not as wanted");
  AllowPass(true);
  selection::state.code.clear();
}

void MultipleSelectNothing(benchmark::State& state) { NothingFill(state, true); }
void MultipleSelectNothingWithoutPass(benchmark::State& state) { NothingFill(state, false); }
void MultipleSelectNothingRebuilt(benchmark::State& state) { NothingFill(state, true, true); }

// The first screen of a selection one record in 4 passes, each round after
// the same fill without the pass.
void FirstScreenOften(benchmark::State& state) {
  Use(kRandom);
  Select(kOneInFour);
  bool made = false;
  Interleaved(
      state, [] { FreshFill(false); }, [] {},
      [&] {
        FreshFill(true);
        made = made || selection::state.candidates.made;
      },
      "of_without_pass");
  if (records::browse.filled != records::kBrowseRows || made) state.SkipWithError("the first screen made the pass");
  AllowPass(true);
  selection::state.code.clear();
}

BENCHMARK(FillNoSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(RawFileScan)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(IndexOrderScan)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(IndexStepsOnly)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(SelectionTestOnly)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(SelectivePgDn)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(SelectivePgDnMakingPass)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(SelectivePgDnWithoutPass)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(RandomPlainScan)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(RandomIndexStepsOnly)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(MultipleSelectNothing)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(MultipleSelectNothingWithoutPass)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(MultipleSelectNothingRebuilt)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(FirstScreenOften)->Unit(benchmark::kMicrosecond)->Iterations(101);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Setup()) {
    std::fprintf(stderr, "browse_bench: could not build the databases\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseDatabase();
  engine::SetFiles(nullptr);
  std::filesystem::remove_all(g_bench.folder);
  return 0;
}
