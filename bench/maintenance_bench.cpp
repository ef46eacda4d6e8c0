// Maintenance speed: building an index in one pass, Re-Index and Purge of a
// 1,000,000-record data file (117 bytes a record, key ZIP of 10 bytes in
// random order, the file in the page cache), each printed as a ratio to a
// floor measured in the same run:
//
//   build:     StartIndexBuild, AddBuildKey for 1,000,000 random 10-byte
//              keys, FinishIndexBuild (file synced and renamed included),
//              against a std::sort of the same (key, record number) pairs;
//              once more with a memory budget of 4 MB, so that sorted runs
//              go to the scratch file and are merged;
//   re-index:  the engine's path of Re-Index (OpenData in mode 4, then for
//              every record ReadRecord, EvaluateExpression of the key and
//              AddBuildKey, then FinishIndexBuild and CloseData), and the
//              whole Re-Index command on the headless screen (progress
//              screen and a line for every record), from the first record
//              read to the index closed, against the engine's plain mode-4
//              scan of the same file (OpenData, ReadRecord of every record,
//              CloseData);
//   purge:     the Purge command with 10% of the records deleted (a fresh
//              copy of the file each round), in seconds and against the
//              scan;
//   peer:      when pgdbf is installed, its whole conversion of the same
//              file (the program run, its output thrown away) as the floor
//              for the program create --index BENCH --key ZIP (run the same
//              way, the index file removed before each round) and for the
//              Re-Index command in a terminal (a child process on a pseudo
//              terminal with the terminal backend, the screen's output read
//              and thrown away, timed from the command's start to its end).
//
// Every figure is the median of the rounds (5 unless the first argument
// says otherwise). A second argument "before" adds one round of Re-Index's
// engine path as it was before the bulk builder (AddKey for every key).
// Works in a fresh folder under /tmp.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index_build.h"
#include "engine/memfiles.h"
#include "maintenance/purge.h"
#include "maintenance/reindex.h"
#include "platform/backend.h"
#include "platform/terminal.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace {

using Clock = std::chrono::steady_clock;
using Key = std::array<char, 10>;

constexpr int kRecords = 1000000;
constexpr std::size_t kRecordLength = 117;
constexpr std::size_t kZipAt = 56;  // after the flag, NAME (30) and CITY (25)
constexpr std::size_t kSmallBudget = 4u << 20;

using bench::Fail;
using bench::Median;
using bench::Seconds;

Key RandomKey(std::mt19937_64& random) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  Key k{};
  for (char& c : k) c = alphabet[random() % 36];
  return k;
}

// ---- Building alone ----------------------------------------------------------

using Pair = std::pair<Key, std::uint32_t>;

// The pairs sorted with their own order, or with the keys compared by
// memcmp (the quicker of the two).
double SortPairs(const std::vector<Key>& keys, bool bytewise) {
  std::vector<Pair> pairs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) pairs[i] = {keys[i], static_cast<std::uint32_t>(i + 1)};
  if (!bytewise) return Seconds([&] { std::sort(pairs.begin(), pairs.end()); });
  return Seconds([&] {
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
      const int c = std::memcmp(a.first.data(), b.first.data(), a.first.size());
      return c != 0 ? c < 0 : a.second < b.second;
    });
  });
}

double BuildIndex(const std::vector<Key>& keys) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (const Key& k : keys) texts.emplace_back(k.data(), k.size());
  return Seconds([&] {
    std::int16_t status = 0, layout = 3, unique = 0, keylen = 10, keytype = 0, mode = 2;
    std::string expr = "KEY";
    engine::StartIndexBuild(status, "KEYS.NDX", layout, unique, expr, keylen, keytype, mode);
    if (status != 0) Fail("StartIndexBuild", status);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      engine::AddBuildKey(status, texts[i], static_cast<double>(i + 1));
      if (status != 0) Fail("AddBuildKey", status);
    }
    engine::FinishIndexBuild(status);
    if (status != 0) Fail("FinishIndexBuild", status);
  });
}

// ---- The data file -------------------------------------------------------------

// BENCH.DBF: 1 + 30 + 25 + 10 + 12 + 8 + 1 + 30 = 117 bytes a record; every
// tenth record deleted when `deleted`. Its index BENCH.NDX on ZIP is made
// by the first Re-Index.
void MakeFile(engine::FolderFiles& files, bool deleted) {
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 30, 0},  {"CITY", 'C', 25, 0}, {"ZIP", 'C', 10, 0},
                                                {"AMOUNT", 'N', 12, 2}, {"DUE", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},
                                                {"NOTE", 'C', 30, 0}};
  if (engine::CreateDataFile("BENCH", fields) != 0) Fail("CreateDataFile", -1);
  std::FILE* out = bench::OpenForRecords(files.Path("BENCH.DBF"), kRecords);
  std::mt19937_64 random(42);
  std::string record(kRecordLength, ' ');
  for (int i = 1; i <= kRecords; ++i) {
    record[0] = deleted && i % 10 == 0 ? '*' : ' ';
    std::snprintf(record.data() + 1, 30, "Customer %-20d", i);
    record[30] = ' ';
    const Key zip = RandomKey(random);
    std::memcpy(record.data() + kZipAt, zip.data(), zip.size());
    std::memcpy(record.data() + 66, "     1234.5620260101T", 21);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fputc(0x1A, out);
  if (std::fclose(out) != 0) Fail("writing the file", -1);
}

double ScanFile() {
  return Seconds([] {
    std::int16_t handle = 0, status = 0, type = 0;
    engine::OpenData(handle, status, "BENCH", type, 4);
    if (status != 0) Fail("OpenData", status);
    std::string record;
    for (int n = 1; n <= kRecords; ++n) {
      engine::ReadRecord(handle, status, static_cast<double>(n), record);
      if (status != 0) Fail("ReadRecord", status);
    }
    engine::CloseData(handle, status, 0);
  });
}

// How a key reaches the index: the bulk builder, or AddKey.
struct KeySink {
  std::function<void()> start;
  std::function<void(const std::string&, double)> add;
  std::function<void()> finish;
};

// The engine's path of Re-Index: the key of every record read in mode 4
// and handed to `sink`, from the first record read to the index closed.
double ReIndexPath(const KeySink& sink) {
  return Seconds([&sink] {
    std::int16_t data = 0, status = 0, type = 0;
    engine::OpenData(data, status, "BENCH", type, 4);
    if (status != 0) Fail("OpenData", status);
    std::string code, result;
    engine::CompileExpression(data, status, "ZIP", code, result);
    if (status != 0) Fail("CompileExpression", status);
    sink.start();
    std::string record, key;
    for (int n = 1; n <= kRecords; ++n) {
      const double recno = n;
      engine::ReadRecord(data, status, recno, record);
      if (status != 0) Fail("ReadRecord", status);
      engine::EvaluateExpression(status, code, recno, record, key);
      if (status != 0) Fail("EvaluateExpression", status);
      sink.add(key, recno);
    }
    sink.finish();
    engine::CloseData(data, status, 0);
  });
}

double ReIndexEnginePath() {
  std::int16_t status = 0;
  return ReIndexPath({[&] {
                        std::int16_t layout = 3, unique = 0, keylen = 10, keytype = 0, mode = 2;
                        std::string expr = "ZIP";
                        engine::StartIndexBuild(status, "BENCH", layout, unique, expr, keylen, keytype, mode);
                        if (status != 0) Fail("StartIndexBuild", status);
                      },
                      [&](const std::string& key, double recno) {
                        engine::AddBuildKey(status, key, recno);
                        if (status != 0) Fail("AddBuildKey", status);
                      },
                      [&] {
                        engine::FinishIndexBuild(status);
                        if (status != 0) Fail("FinishIndexBuild", status);
                      }});
}

// Re-Index's engine path as it was before the bulk builder: every key
// added with AddKey to an index made by OpenIndex in mode 6.
double ReIndexByAddKey() {
  std::int16_t index = 0, status = 0;
  return ReIndexPath({[&] {
                        std::int16_t layout = 3, unique = 0, keylen = 10, keytype = 0, mode = 6;
                        std::string expr = "ZIP";
                        engine::OpenIndex(index, status, "BENCH", layout, unique, expr, keylen, keytype, mode);
                        if (status != 0) Fail("OpenIndex", status);
                      },
                      [&](const std::string& key, double recno) {
                        engine::AddKey(index, status, key, recno);
                        if (status != 0) Fail("AddKey", status);
                      },
                      [&] { engine::CloseIndex(index, status); }});
}

// What the open procedure leaves for a maintenance command: the counts and
// the field table of the file, the files closed.
void OpenAsProgram() {
  shell::ProgramState& s = shell::state;
  s.data_name = "BENCH";
  s.index_name = "BENCH";
  std::int16_t type = 0, memo = 0;
  engine::OpenData(s.data_handle, s.status, s.data_name, type, 4);
  if (s.status != 0) Fail("OpenData", s.status);
  engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                      s.last_update);
  if (!records::BuildFieldTable()) Fail("BuildFieldTable", -1);
  engine::CloseData(s.data_handle, s.status, 0);
}

double Command(void (*command)()) {
  OpenAsProgram();
  selection::state.reindex_key = " ZIP        ";
  platform::ResetHeadless();
  return Seconds(command);
}

// ---- Against pgdbf -------------------------------------------------------------

extern "C" char** environ;

// The seconds a program takes from its start to its exit, run in `folder`
// with its standard output (and error) sent to /dev/null; -1 when it could
// not be run or failed.
double RunProgram(const std::vector<std::string>& words, const std::filesystem::path& folder) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  if (spawned == 0) ::waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::filesystem::current_path(before);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds;
}

// The pgdbf on the PATH, or the empty text.
std::string FindPgdbf() {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::filesystem::path candidate = std::filesystem::path(dir) / "pgdbf";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// The word that makes this program the child below.
constexpr char kTerminalChild[] = "reindex-in-terminal";

// In the child, whose terminal is the pseudo terminal: the Re-Index command
// with the terminal backend, its seconds written to descriptor `times`.
int RunChildReIndex(const std::filesystem::path& folder, int times) {
  engine::FolderFiles files(folder.string());
  engine::SetFiles(&files);
  std::string message;
  double seconds = -1;
  if (platform::StartTerminal(message)) {
    OpenAsProgram();
    selection::state.reindex_key = " ZIP        ";
    seconds = Seconds(maintenance::ReIndex);
    platform::StopTerminal();
  }
  engine::SetFiles(nullptr);
  return ::write(times, &seconds, sizeof seconds) == sizeof seconds ? 0 : 1;
}

// The Re-Index command run in a fresh process of this program whose
// terminal is a pseudo terminal: the terminal backend draws into it, this
// process reads and drops what it shows. The seconds of the command, or -1.
double ReIndexInTerminal(const std::filesystem::path& folder) {
  int master = -1;
  int times[2];
  if (::pipe(times) != 0) return -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return -1;
  if (child == 0) {
    ::close(times[0]);
    const std::string fd = std::to_string(times[1]);
    ::execl("/proc/self/exe", "maintenance_bench", kTerminalChild, folder.c_str(), fd.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(times[1]);
  char drop[65536];
  while (::read(master, drop, sizeof drop) > 0) {
  }
  double seconds = -1;
  if (::read(times[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  ::close(times[0]);
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seconds;
}

void ComparePeer(const std::filesystem::path& folder, int rounds) {
  const std::string pgdbf = FindPgdbf();
  if (pgdbf.empty()) {
    std::printf("pgdbf not found on the PATH (apt-get install pgdbf): no comparison with it\n");
    return;
  }
  std::vector<double> peer, create, terminal;
  for (int r = 0; r < rounds; ++r) {
    peer.push_back(RunProgram({pgdbf, "BENCH.DBF"}, folder));
    std::filesystem::remove(folder / "BENCH.NDX");
    create.push_back(RunProgram({RAVEL_CREATE_PROGRAM, "--index", "BENCH", "--key", "ZIP"}, folder));
    terminal.push_back(ReIndexInTerminal(folder));
  }
  for (const auto* figures : {&peer, &create, &terminal}) {
    if (std::find(figures->begin(), figures->end(), -1.0) != figures->end()) Fail("a program of the comparison", -1);
  }
  const double floor = Median(peer);
  std::printf("pgdbf %s of the same file: %.3f s\n", pgdbf.c_str(), floor);
  std::printf("create --index BENCH --key ZIP: %.3f s: %.2f x pgdbf\n", Median(create), Median(create) / floor);
  std::printf("re-index, whole command in a terminal: %.3f s: %.2f x pgdbf\n", Median(terminal),
              Median(terminal) / floor);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kTerminalChild) return RunChildReIndex(argv[2], std::atoi(argv[3]));
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bench::FreshFolder fresh("/tmp/ravel-maint-bench-XXXXXX");
  engine::FolderFiles& files = fresh.files();
  const std::filesystem::path& folder = fresh.path();

  std::mt19937_64 random(20240315);
  std::vector<Key> keys(kRecords);
  for (Key& k : keys) k = RandomKey(random);
  std::vector<double> sort, bytewise, build, merged;
  for (int r = 0; r < rounds; ++r) {
    sort.push_back(SortPairs(keys, false));
    bytewise.push_back(SortPairs(keys, true));
    build.push_back(BuildIndex(keys));
    engine::SetIndexBuildMemoryForTests(kSmallBudget);
    merged.push_back(BuildIndex(keys));
    engine::SetIndexBuildMemoryForTests(0);
  }
  std::printf("%d rounds, medians\n", rounds);
  std::printf("build of %d random 10-byte keys: %.3f s, std::sort of the pairs %.3f s: %.2f x the sort\n", kRecords,
              Median(build), Median(sort), Median(build) / Median(sort));
  std::printf("  against the sort with keys compared by memcmp (%.3f s): %.2f x\n", Median(bytewise),
              Median(build) / Median(bytewise));
  std::printf("  with a budget of 4 MB (sorted runs merged from the scratch file): %.3f s: %.2f x the sort\n",
              Median(merged), Median(merged) / Median(sort));

  MakeFile(files, false);
  std::vector<double> scan, path, command;
  for (int r = 0; r < rounds; ++r) {
    scan.push_back(ScanFile());
    path.push_back(ReIndexEnginePath());
    command.push_back(Command(maintenance::ReIndex));
  }
  const double floor = Median(scan);
  std::printf("mode-4 scan of %d records of %zu bytes: %.3f s\n", kRecords, kRecordLength, floor);
  std::printf("re-index, engine path: %.3f s: %.2f x the scan\n", Median(path), Median(path) / floor);
  std::printf("re-index, whole command on the headless screen: %.3f s: %.2f x the scan\n", Median(command),
              Median(command) / floor);
  ComparePeer(folder, rounds);
  if (argc > 2 && std::string(argv[2]) == "before") {
    const double before = ReIndexByAddKey();
    std::printf("re-index, engine path with AddKey into an index made by OpenIndex (one round): %.3f s: %.2f x the scan\n",
                before, before / floor);
  }

  std::filesystem::remove(folder / "BENCH.DBF");
  MakeFile(files, true);
  std::filesystem::copy_file(folder / "BENCH.DBF", folder / "ORIGINAL.DBF");
  Command(maintenance::ReIndex);
  std::filesystem::copy_file(folder / "BENCH.NDX", folder / "ORIGINAL.NDX");
  std::vector<double> purge;
  for (int r = 0; r < rounds; ++r) {
    std::filesystem::copy_file(folder / "ORIGINAL.DBF", folder / "BENCH.DBF",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(folder / "ORIGINAL.NDX", folder / "BENCH.NDX",
                               std::filesystem::copy_options::overwrite_existing);
    purge.push_back(Command(maintenance::Purge));
  }
  std::printf("purge with 10%% deleted, whole command: %.3f s: %.2f x the scan\n", Median(purge),
              Median(purge) / floor);

  return 0;
}
