// The browse window on a 1,000,000-record database (61 bytes a record, an
// index on the name in record order, both through the block cache as the
// program opens them):
//
//   FillNoSelection  the fill of 19 rows from the top of the index with no
//                    selection; goal: under a millisecond of processor time.
//   PlainScan        ReadRecord of the 950,000 records after record 50,000,
//                    in file order: the plain scan, the yardstick of the
//                    "of_plain" figures below.
//   RawFileScan      the same records' bytes read with the system's reads
//                    16 KB at a time and copied out, no engine call: the
//                    floor under the plain scan.
//   IndexOrderScan   the same records stepped through the index (SeekIndex
//                    next and ReadRecord, no selection test): how much of
//                    PgDn's time the index order itself takes.
//   IndexStepsOnly   the index steps of IndexOrderScan alone. The index's
//                    leaves hold 16 of their 31 entries (keys added in
//                    ascending order split each full leaf in half), so the
//                    walk reads about 30 MB of index blocks beside the 58 MB
//                    of records: the index order alone costs close to one
//                    plain scan.
//   SelectionTestOnly  the selection test of SelectivePgDn alone, on one
//                    record in memory.
//   SelectivePgDn    PgDn with a selection that matches one record in
//                    50,000, from a window whose last row is record 50,000:
//                    it visits those same 950,000 records to find the next
//                    19 matches. "of_plain" is its processor time over the
//                    plain scan's, measured in the same run; goal: at most
//                    1.5.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "platform/screen.h"
#include "records/browse.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kMatchEvery = 50000;
constexpr std::size_t kRecordLength = 61;  // flag + NAME 8 + STATE 2 + CITY 20 + NOTE 30

struct Bench {
  std::filesystem::path folder;
  std::unique_ptr<engine::FolderFiles> files;
  double plain_cpu_seconds = 0;
};

Bench g_bench;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string NameOf(int recno) {
  char name[16];
  std::snprintf(name, sizeof name, "N%07d", recno);
  return name;
}

// The data file written directly: header from CreateDataFile, then the
// records; every 50,000th lives in MA.
bool MakeDataFile() {
  const std::vector<engine::NewField> fields = {
      {"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}, {"CITY", 'C', 20, 0}, {"NOTE", 'C', 30, 0}};
  if (engine::CreateDataFile("BENCH", fields) != 0) return false;
  const std::string path = g_bench.files->Path("BENCH.DBF");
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
  std::string record(kRecordLength, ' ');
  for (int i = 1; i <= kRecords; ++i) {
    std::memcpy(record.data() + 1, NameOf(i).data(), 8);
    std::memcpy(record.data() + 9, i % kMatchEvery == 0 ? "MA" : "NY", 2);
    std::memcpy(record.data() + 11, "SPRINGFIELD", 11);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fputc(0x1A, out);
  return std::fclose(out) == 0;
}

bool MakeIndex() {
  shell::ProgramState& s = shell::state;
  std::int16_t index_type = 3;
  std::int16_t unique = 0;
  std::string expression = "NAME";
  std::int16_t key_length = 8;
  std::int16_t key_type = 0;
  const std::int16_t create = 6;
  engine::OpenIndex(s.index_handle, s.status, "BENCH.NDX", index_type, unique, expression, key_length, key_type,
                    create);
  for (int i = 1; i <= kRecords && s.status == 0; ++i) engine::AddKey(s.index_handle, s.status, NameOf(i), i);
  if (s.status != 0) return false;
  engine::CloseIndex(s.index_handle, s.status);
  return s.status == 0;
}

bool OpenDatabase() {
  shell::ProgramState& s = shell::state;
  std::int16_t type = 0;
  const std::int16_t caching = 4;
  engine::OpenData(s.data_handle, s.status, "BENCH.DBF", type, caching);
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
  engine::OpenIndex(s.index_handle, s.status, "BENCH.NDX", index_type, unique, expression, key_length, key_type,
                    caching);
  return s.status == 0 && records::BuildFieldTable();
}

bool Setup() {
  char pattern[] = "/tmp/ravel-browse-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  g_bench.folder = pattern;
  g_bench.files = std::make_unique<engine::FolderFiles>(g_bench.folder.string());
  engine::SetFiles(g_bench.files.get());
  platform::ResetScreen();
  console::ResetConsole();
  shell::ResetState();
  return MakeDataFile() && MakeIndex() && OpenDatabase();
}

void SelectOnePerFiftyThousand() {
  std::string type;
  engine::CompileExpression(shell::state.data_handle, shell::state.status, "MID$(STATE,1,2).EQ.\"MA\"",
                            selection::state.code, type);
}

// A window whose last row is record 50,000 (the first match).
void WindowEndingAtFirstMatch() {
  for (int row = 1; row <= records::kBrowseRows; ++row) {
    records::BrowseRow& r = records::browse.rows[static_cast<std::size_t>(row)];
    r.recno = row;
    r.key = NameOf(row);
    r.text.assign(kRecordLength, ' ');
  }
  records::BrowseRow& last = records::browse.rows[records::kBrowseRows];
  last.recno = kMatchEvery;
  last.key = NameOf(kMatchEvery);
  records::browse.filled = records::kBrowseRows;
}

void FillNoSelection(benchmark::State& state) {
  selection::state.code.clear();
  for (auto _ : state) {
    selection::FillBrowse();
    benchmark::DoNotOptimize(records::browse.rows[records::kBrowseRows].recno);
  }
  if (records::browse.filled != records::kBrowseRows) state.SkipWithError("the window was not filled");
}

void PlainScan(benchmark::State& state) {
  std::string record;
  std::int16_t status = 0;
  double total = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    for (double recno = kMatchEvery + 1; recno <= kRecords; ++recno) {
      engine::ReadRecord(shell::state.data_handle, status, recno, record);
      benchmark::DoNotOptimize(record.data());
    }
    total += CpuSeconds() - start;
  }
  g_bench.plain_cpu_seconds = total / static_cast<double>(state.iterations());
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
  std::vector<char> chunk(16384 + kRecordLength);
  std::string record(kRecordLength, ' ');
  double total = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    const off_t first = header_length + static_cast<off_t>(kMatchEvery) * static_cast<off_t>(kRecordLength);
    const off_t end = header_length + static_cast<off_t>(kRecords) * static_cast<off_t>(kRecordLength);
    std::size_t held = 0;
    for (off_t at = first; at < end;) {
      const ssize_t got = ::pread(fd, chunk.data() + held, 16384, at);
      if (got <= 0) break;
      at += got;
      held += static_cast<std::size_t>(got);
      std::size_t used = 0;
      for (; used + kRecordLength <= held; used += kRecordLength) {
        std::memcpy(record.data(), chunk.data() + used, kRecordLength);
        benchmark::DoNotOptimize(record.data());
      }
      std::memmove(chunk.data(), chunk.data() + used, held - used);
      held -= used;
    }
    total += CpuSeconds() - start;
  }
  std::fclose(in);
  const double per_run = total / static_cast<double>(state.iterations());
  if (g_bench.plain_cpu_seconds > 0) state.counters["of_plain"] = per_run / g_bench.plain_cpu_seconds;
}

void IndexOrderScan(benchmark::State& state) {
  std::string record;
  double total = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    std::string key = NameOf(kMatchEvery);
    double recno = 0;
    std::int16_t status = 0;
    engine::SeekIndex(shell::state.index_handle, status, key, recno, 0);
    while (status == 0) {
      engine::SeekIndex(shell::state.index_handle, status, key, recno, 1);
      if (status != 0) break;
      engine::ReadRecord(shell::state.data_handle, status, recno, record);
      benchmark::DoNotOptimize(record.data());
    }
    total += CpuSeconds() - start;
  }
  const double per_run = total / static_cast<double>(state.iterations());
  if (g_bench.plain_cpu_seconds > 0) state.counters["of_plain"] = per_run / g_bench.plain_cpu_seconds;
}

// The index steps of IndexOrderScan alone, without reading the records.
void IndexStepsOnly(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    std::string key = NameOf(kMatchEvery);
    double recno = 0;
    std::int16_t status = 0;
    engine::SeekIndex(shell::state.index_handle, status, key, recno, 0);
    while (status == 0) {
      engine::SeekIndex(shell::state.index_handle, status, key, recno, 1);
      benchmark::DoNotOptimize(recno);
    }
    total += CpuSeconds() - start;
  }
  const double per_run = total / static_cast<double>(state.iterations());
  if (g_bench.plain_cpu_seconds > 0) state.counters["of_plain"] = per_run / g_bench.plain_cpu_seconds;
}

// The selection test of SelectivePgDn alone, over the records in memory.
void SelectionTestOnly(benchmark::State& state) {
  SelectOnePerFiftyThousand();
  std::string record(kRecordLength, ' ');
  std::memcpy(record.data() + 9, "NY", 2);
  double total = 0;
  int passed = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    for (double recno = kMatchEvery + 1; recno <= kRecords; ++recno) passed += selection::PassesSelection(record, recno);
    total += CpuSeconds() - start;
  }
  benchmark::DoNotOptimize(passed);
  const double per_run = total / static_cast<double>(state.iterations());
  if (g_bench.plain_cpu_seconds > 0) state.counters["of_plain"] = per_run / g_bench.plain_cpu_seconds;
  selection::state.code.clear();
}

void SelectivePgDn(benchmark::State& state) {
  SelectOnePerFiftyThousand();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WindowEndingAtFirstMatch();
    state.ResumeTiming();
    const double start = CpuSeconds();
    records::PageDown();
    total += CpuSeconds() - start;
  }
  if (records::browse.rows[records::kBrowseRows].recno != kRecords) state.SkipWithError("PgDn missed the matches");
  const double per_run = total / static_cast<double>(state.iterations());
  if (g_bench.plain_cpu_seconds > 0) state.counters["of_plain"] = per_run / g_bench.plain_cpu_seconds;
  selection::state.code.clear();
}

BENCHMARK(FillNoSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFileScan)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexOrderScan)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexStepsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectionTestOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectivePgDn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Setup()) {
    std::fprintf(stderr, "browse_bench: could not build the database\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::int16_t status = 0;
  engine::CloseIndex(shell::state.index_handle, status);
  engine::CloseData(shell::state.data_handle, status, 0);
  engine::SetFiles(nullptr);
  std::filesystem::remove_all(g_bench.folder);
  return 0;
}
