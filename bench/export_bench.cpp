// Export speed: ravel-export's work on a 1,000,000-record data file (117
// bytes a record in code page 1252, every tenth record deleted, the file in
// the page cache), each figure printed as a ratio to the engine's scan of
// the same file measured in the same run:
//
//   scan:          OpenData in mode 4, ReadRecordRun over every record,
//                  CloseData; the floor any export stands on;
//   export:        ExportRecords of every field in record order, the CSV
//                  written to a new file in the same folder (the one of the
//                  round before removed first, outside the timing);
//   export where:  the same with --where selecting about half the records;
//   export index:  the same in the order of an index on ZIP (keys in random
//                  order, so every record is a read of its own).
//
// Both read through the program's read-only file system, on one thread;
// the export makes its rows (and evaluates --where) on up to four helper
// threads meanwhile, so its figures are times on the clock. Every figure is
// the median of the rounds (5 unless the first argument says otherwise).
// Works in a fresh folder under /tmp; the target is an export at most 3
// times the scan.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index_fill.h"
#include "engine/record_run.h"
#include "tools/export_csv.h"
#include "tools/export_files.h"

namespace {

constexpr int kRecords = 1000000;
constexpr std::size_t kRecordLength = 117;
constexpr std::uint8_t kCp1252Driver = 0x03;

// A step refused with the export's own words.
[[noreturn]] void Fail(const char* what, const std::string& problem) {
  std::fprintf(stderr, "%s\n", problem.c_str());
  bench::Fail(what, 1);
}

// BENCH.DBF: NAME C30, CITY C25, ZIP C10, AMOUNT N12.2, DUE D8, ACTIVE L1,
// NOTE C30; cities with letters outside ASCII, notes with commas and quotes.
void MakeFile() {
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 30, 0},  {"CITY", 'C', 25, 0}, {"ZIP", 'C', 10, 0},
                                                {"AMOUNT", 'N', 12, 2}, {"DUE", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},
                                                {"NOTE", 'C', 30, 0}};
  const std::int16_t created = engine::CreateDataFile("BENCH", fields, false, kCp1252Driver);
  if (created != 0) bench::Fail("CreateDataFile", created);
  std::FILE* out = bench::OpenForRecords("BENCH.DBF", kRecords);
  const char* const cities[] = {"Boston", "Z\xFCrich", "S\xE3o Paulo", "K\xF8" "benhavn", "Montr\xE9" "al"};
  const char* const notes[] = {"", "Calls on Mondays", "Wants \"fast\" delivery, please", "Pays by cheque"};
  std::mt19937_64 random(42);
  std::string record(kRecordLength, ' ');
  for (int i = 1; i <= kRecords; ++i) {
    std::fill(record.begin(), record.end(), ' ');
    record[0] = i % 10 == 0 ? '*' : ' ';
    std::snprintf(record.data() + 1, 31, "Customer %-20d", i);
    const std::string city = cities[random() % 5];
    std::memcpy(record.data() + 31, city.data(), city.size());
    std::snprintf(record.data() + 56, 11, "%05d     ", static_cast<int>(random() % 100000));
    std::snprintf(record.data() + 66, 13, "%12.2f", static_cast<double>(random() % 1000000) / 100);
    std::snprintf(record.data() + 78, 9, "2026%02d%02d", static_cast<int>(random() % 12 + 1),
                  static_cast<int>(random() % 28 + 1));
    record[86] = random() % 2 == 0 ? 'T' : 'F';
    const std::string note = notes[random() % 4];
    std::memcpy(record.data() + 87, note.data(), note.size());
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fputc(0x1A, out);
  if (std::fclose(out) != 0) bench::Fail("writing the data file", -1);
}

// BENCH.NDX on ZIP, one key per record, as Re-Index builds it.
void MakeIndex() {
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, "BENCH", type, 4);
  if (status != 0) bench::Fail("OpenData", status);
  std::string code, result;
  engine::CompileExpression(data, status, "ZIP", code, result);
  engine::NewIndex index;
  index.name = "BENCH.NDX";
  index.expression = "ZIP";
  index.keylen = 10;
  engine::IndexFill fill;
  if (status == 0) status = engine::FillIndex(data, code, index, fill);
  if (status != 0) bench::Fail("FillIndex", status);
  engine::CloseData(data, status, 2);
}

double Scan() {
  return bench::Seconds([] {
    std::int16_t data = 0, status = 0, type = 0;
    engine::OpenData(data, status, "BENCH", type, 4);
    if (status != 0) bench::Fail("OpenData", status);
    std::string record;
    double seen = 0;
    engine::ReadRecordRun(data, status, 1, record, [&](double) {
      seen += record[0] == '*' ? 0 : 1;
      return true;
    });
    if (seen < kRecords / 2) bench::Fail("ReadRecordRun", status);
    engine::CloseData(data, status, 2);
  });
}

double Export(const std::vector<std::string>& args) {
  tools::ExportRequest request;
  std::string problem;
  if (!tools::ReadExportArguments(args, request, problem)) Fail("ReadExportArguments", problem);
  std::filesystem::remove(request.output);
  return bench::Seconds([&] {
    tools::CsvOutput output;
    if (!tools::OpenCsvOutput(request.output, tools::DatabaseFiles(request), output, problem)) {
      Fail("OpenCsvOutput", problem);
    }
    const tools::CsvSink sink = [&output](std::string_view bytes, std::string& why) {
      return tools::WriteCsvOutput(output, bytes, why);
    };
    double exported = 0;
    if (tools::ExportRecords(request, sink, exported, problem) != 0) Fail("ExportRecords", problem);
    if (!tools::FinishCsvOutput(output, problem)) Fail("FinishCsvOutput", problem);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char folder[] = "/tmp/export_bench_XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) bench::Fail("making a folder under /tmp", -1);
  MakeFile();
  MakeIndex();
  engine::SetFiles(&tools::ReadOnlyFiles());
  const std::vector<std::string> every = {"BENCH", "--output", "BENCH.CSV"};
  std::vector<std::string> where = every, indexed = every;
  where.insert(where.end(), {"--where", "IIF(ACTIVE,\"T\",\"F\") = \"T\" .AND. AMOUNT > 100"});
  indexed.insert(indexed.end(), {"--index", "BENCH"});
  std::vector<double> scan, all, selected, ordered;
  for (int round = 0; round < rounds; ++round) {
    scan.push_back(Scan());
    all.push_back(Export(every));
    selected.push_back(Export(where));
    ordered.push_back(Export(indexed));
  }
  const auto size = std::filesystem::file_size("BENCH.CSV");
  const double floor = bench::Median(scan);
  std::printf("1,000,000 records of 117 bytes, median of %d rounds\n", rounds);
  std::printf("scan (ReadRecordRun)   %8.3f s\n", floor);
  std::printf("export                 %8.3f s  %5.2fx the scan  (target at most 3x)\n", bench::Median(all),
              bench::Median(all) / floor);
  std::printf("export --where         %8.3f s  %5.2fx the scan\n", bench::Median(selected), bench::Median(selected) / floor);
  std::printf("export --index         %8.3f s  %5.2fx the scan  (%ju bytes of CSV)\n", bench::Median(ordered),
              bench::Median(ordered) / floor, static_cast<std::uintmax_t>(size));
  std::filesystem::remove_all(folder);
  return 0;
}
