// Reading every record of a 1,000,000-record data file (150 bytes a record,
// in the page cache) with ReadRecord, directly (mode 0) and through the
// block cache (mode 4), next to a plain sequential read of the same file in
// 64 KiB blocks. The mode-4 run reports its speed as a share of the plain
// read's bytes per second ("of_plain"); the goal is at least 0.25 with the
// default 64 KB pool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"

namespace {

constexpr int kRecords = 1000000;
constexpr std::size_t kRecordLength = 150;
constexpr std::size_t kPlainBlock = 64 * 1024;

struct BenchFile {
  std::filesystem::path folder;
  std::unique_ptr<engine::FolderFiles> files;
  std::size_t size = 0;
  // Bytes per second of the latest PlainRead run. It stays 0 until that benchmark has run, for
  // example when a filter picks only ReadAllRecords.
  double plainBytesPerSecond = 0;
};

BenchFile g_bench;

// BENCH.DBF: 1 + 40 + 30 + 10 + 12 + 8 + 1 + 48 = 150 bytes a record.
bool MakeFile() {
  char pattern[] = "/tmp/ravel-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  g_bench.folder = pattern;
  g_bench.files = std::make_unique<engine::FolderFiles>(g_bench.folder.string());
  // Must come before CreateDataFile, so that the engine makes BENCH.DBF in the fresh folder. The
  // engine gets a plain pointer while g_bench keeps ownership.
  engine::SetFiles(g_bench.files.get());
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 40, 0},  {"CITY", 'C', 30, 0}, {"ZIP", 'C', 10, 0},
                                                {"AMOUNT", 'N', 12, 2}, {"DUE", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},
                                                {"NOTE", 'C', 48, 0}};
  if (engine::CreateDataFile("BENCH", fields) != 0) return false;
  const std::string path = g_bench.files->Path("BENCH.DBF");
  // The records are written straight into the file the engine created, without going through the
  // engine, so the record count in the header has to be patched by hand below.
  std::FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  unsigned char header[32];
  if (std::fread(header, 1, sizeof header, out) != sizeof header) return false;
  const long headerLength = header[8] | header[9] << 8;
  // The count goes in low byte first: 1,000,000 is 0x0F4240, so bytes 4 to 7 become 0x40, 0x42,
  // 0x0F and 0.
  header[4] = kRecords & 0xFF;
  header[5] = (kRecords >> 8) & 0xFF;
  header[6] = (kRecords >> 16) & 0xFF;
  header[7] = 0;
  // Going back to the start makes the write replace the header just read; C also requires a seek
  // between reading and writing on one stream.
  std::fseek(out, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, out);
  std::fseek(out, headerLength, SEEK_SET);
  std::string record(kRecordLength, ' ');
  for (int i = 1; i <= kRecords; ++i) {
    std::snprintf(record.data() + 1, 40, "Customer %d", i);
    // AMOUNT starts at 1 + 40 + 30 + 10 = 81 and fills 12 bytes; DUE and ACTIVE follow at 93 as
    // one 9-byte piece. CITY, ZIP and NOTE keep the blanks the record was filled with.
    std::memcpy(record.data() + 81, "     1234.56", 12);
    std::memcpy(record.data() + 93, "20260101T", 9);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fputc(0x1A, out);
  // Taken after the end mark, so the size covers the header, 150,000,000 bytes of records and that
  // last byte.
  g_bench.size = static_cast<std::size_t>(std::ftell(out));
  return std::fclose(out) == 0;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void PlainRead(benchmark::State& state) {
  const std::string path = g_bench.files->Path("BENCH.DBF");
  std::vector<char> buffer(kPlainBlock);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Opened anew in each iteration so that reading starts at byte 0 again; the open and close are
    // part of the measured time.
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bench.size));
  g_bench.plainBytesPerSecond = static_cast<double>(state.iterations() * g_bench.size) / seconds;
}

void ReadAllRecords(benchmark::State& state) {
  const auto mode = static_cast<std::int16_t>(state.range(0));
  std::int16_t handle = 0, status = 0, type = 0;
  // Opened once outside the timed loop, so unlike in PlainRead the cost of opening is not counted.
  engine::OpenData(handle, status, "BENCH", type, mode);
  if (status != 0) {
    state.SkipWithError("OpenData failed");
    return;
  }
  std::string record;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int n = 1; n <= kRecords; ++n) {
      engine::ReadRecord(handle, status, static_cast<double>(n), record);
      if (status != 0) {
        state.SkipWithError("ReadRecord failed");
        break;
      }
    }
    benchmark::DoNotOptimize(record.data());
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  engine::CloseData(handle, status, 0);
  const double bytes = static_cast<double>(state.iterations()) * kRecords * kRecordLength;
  // For example, 150,000,000 bytes in 0.1 s are 1.5 GB/s, which against a plain read of 5 GB/s
  // gives 0.3. Without a plain figure the counter is left out, which avoids dividing by zero.
  if (g_bench.plainBytesPerSecond > 0) state.counters["of_plain"] = bytes / seconds / g_bench.plainBytesPerSecond;
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecords * kRecordLength));
}

// Registered first because benchmarks run in this order by default, and ReadAllRecords needs the
// speed measured here.
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadAllRecords)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeFile()) {
    std::fprintf(stderr, "could not write the benchmark file\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Detaches the engine from the file object that g_bench frees at program exit.
  engine::SetFiles(nullptr);
  std::filesystem::remove_all(g_bench.folder);
  return 0;
}
