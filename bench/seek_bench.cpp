// Specific Record on the indexed field: the first screen of the browse
// window after the selection MID$(NAME,1,8).EQ."baker 12" (typed in lower
// case; the names are stored capitalised), on databases of 100,000,
// 1,000,000 and 10,000,000 records (NAME C 20 in random order, CITY C 15;
// the index on NAME made by the bulk builder), opened as the program opens
// them (block cache on, the default 64 KB pool), the files in the page
// cache.
//
//   first screen   the window's fill from the top with the selection newly
//                  in force (its key bound worked out anew, no candidates
//                  known): the seek to the keys that begin with the typed
//                  text and the 19 records read; goal: at most 1 ms, the
//                  same for every size;
//   drawing        the window's drawing afterwards (DrawBrowse);
//   whole walk     the same fill with the selection joined by .OR. with
//                  itself, which passes the same records but has no bound:
//                  the walk through the index testing every entry as it went
//                  before (the pass in record order made when the misses
//                  call for it), the baseline measured in the same run.
//
// Every figure is the median of its rounds (9, fewer for the whole walk of
// the larger files). Works in a fresh folder under /tmp; an argument "small"
// leaves out the 10,000,000 records.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "console/console.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/index_build.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/candidates.h"
#include "selection/key_bound.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace {

constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kRecordLength = 1 + kNameWidth + 15;
constexpr char kSelection[] = "MID$(NAME,1,8).EQ.\"baker 12\"";

using bench::Fail;
using bench::Median;

double Milliseconds(const std::function<void()>& work) { return 1000 * bench::Seconds(work); }

// Record r's name: one of 25 surnames, capitalised, and a number of seven
// digits, both drawn at random.
std::string NameOf(std::mt19937_64& random) {
  static const char* const kSurnames[] = {"Adams", "Baker",  "Clark", "Davis",  "Evans", "Foster", "Green",
                                          "Hill",  "Irwin",  "Jones", "King",   "Lewis", "Moore",  "Nash",
                                          "Owens", "Parker", "Quinn", "Reed",   "Smith", "Turner", "Upton",
                                          "Vance", "Walker", "Young", "Zimmer"};
  char name[kNameWidth + 1];
  std::snprintf(name, sizeof name, "%-*s", static_cast<int>(kNameWidth),
                (std::string(kSurnames[random() % 25]) + " " + std::to_string(1000000 + random() % 9000000)).c_str());
  return std::string(name, kNameWidth);
}

// PEOPLE<count>.DBF and its index on NAME.
std::string MakeDatabase(engine::FolderFiles& files, int count) {
  const std::string name = "PEOPLE" + std::to_string(count);
  const std::vector<engine::NewField> fields = {{"NAME", 'C', kNameWidth, 0}, {"CITY", 'C', 15, 0}};
  if (engine::CreateDataFile(name, fields) != 0) Fail("CreateDataFile", -1);
  std::FILE* out = bench::OpenForRecords(files.Path(name + ".DBF"), count);
  std::int16_t status = 0, layout = 3, unique = 0, key_length = kNameWidth, key_type = 0;
  std::string expression = "NAME";
  engine::StartIndexBuild(status, name, layout, unique, expression, key_length, key_type, 2);
  if (status != 0) Fail("StartIndexBuild", status);
  std::mt19937_64 random(static_cast<unsigned>(count));
  std::string record(kRecordLength, ' ');
  for (int r = 1; r <= count; ++r) {
    const std::string person = NameOf(random);
    std::memcpy(record.data() + 1, person.data(), kNameWidth);
    std::memcpy(record.data() + 1 + kNameWidth, "BOSTON         ", 15);
    std::fwrite(record.data(), 1, record.size(), out);
    engine::AddBuildKey(status, person, r);
    if (status != 0) Fail("AddBuildKey", status);
  }
  std::fputc(0x1A, out);
  if (std::fclose(out) != 0) Fail("writing the file", -1);
  engine::FinishIndexBuild(status);
  if (status != 0) Fail("FinishIndexBuild", status);
  return name;
}

// Opens the database as the program's, as the open procedure leaves it.
void Open(const std::string& name) {
  shell::ProgramState& s = shell::state;
  std::int16_t type = 0, memo = 0;
  constexpr std::int16_t kCaching = 4;
  engine::OpenData(s.data_handle, s.status, name, type, kCaching);
  if (s.status != 0) Fail("OpenData", s.status);
  engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                      s.last_update);
  std::int16_t unique = 0;
  std::string expression;
  engine::OpenIndex(s.index_handle, s.status, name, type, unique, expression, s.index_key_length, s.index_key_type,
                    kCaching);
  if (s.status != 0) Fail("OpenIndex", s.status);
  s.key_expression = expression.substr(0, expression.find_last_not_of(' ') + 1);
  if (!records::BuildFieldTable()) Fail("BuildFieldTable", -1);
  selection::ResetSelection();
  records::OpenBrowse();
}

void Close() {
  std::int16_t status = 0;
  engine::CloseIndex(shell::state.index_handle, status);
  engine::CloseData(shell::state.data_handle, status, 0);
}

// `expression` as the selection newly in force.
void Choose(const std::string& expression) {
  std::string type;
  selection::state.expression = expression;
  engine::CompileExpression(shell::state.data_handle, shell::state.status, expression, selection::state.code, type);
  if (shell::state.status != 0 || type != "L") Fail("the selection", shell::state.status);
  selection::ForgetCandidates();
  selection::ForgetKeyBound();
  selection::state.start_key.clear();
  selection::state.start_recno = 0;
}

struct Figures {
  double first = 0;
  double drawing = 0;
  double whole = 0;
  int rows = 0;
};

Figures Measure(const std::string& name, int whole_rounds) {
  Open(name);
  Figures f;
  std::vector<double> first, drawing, whole;
  std::vector<double> rows, whole_rows;
  for (int r = 0; r < 9; ++r) {
    Choose(kSelection);
    first.push_back(Milliseconds(selection::FillBrowse));
    drawing.push_back(Milliseconds(records::DrawBrowse));
    for (int row = 1; row <= records::kBrowseRows; ++row) rows.push_back(records::browse.rows[row].recno);
  }
  const std::string unbounded = std::string("(") + kSelection + ").OR.(" + kSelection + ")";
  for (int r = 0; r < whole_rounds; ++r) {
    Choose(unbounded);
    whole.push_back(Milliseconds(selection::FillBrowse));
    for (int row = 1; row <= records::kBrowseRows; ++row) whole_rows.push_back(records::browse.rows[row].recno);
  }
  rows.resize(whole_rows.size());
  if (rows != whole_rows) Fail("the same records in both fills", -1);
  f.first = Median(first);
  f.drawing = Median(drawing);
  f.whole = Median(whole);
  f.rows = records::browse.filled;
  Close();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bool small = argc > 1 && std::string(argv[1]) == "small";
  bench::FreshFolder fresh("/tmp/ravel-seek-bench-XXXXXX");
  engine::FolderFiles& files = fresh.files();
  const std::filesystem::path& folder = fresh.path();

  std::vector<int> sizes = {100000, 1000000};
  if (!small) sizes.push_back(10000000);
  std::vector<Figures> all;
  for (const int count : sizes) {
    const std::string name = MakeDatabase(files, count);
    const Figures f = Measure(name, count >= 10000000 ? 3 : 5);
    all.push_back(f);
    std::printf("%9d records: first screen %.3f ms (%d rows), drawing %.3f ms; whole walk %.3f ms: %.4f x the whole walk\n",
                count, f.first, f.rows, f.drawing, f.whole, f.first / f.whole);
    std::filesystem::remove(folder / (name + ".DBF"));
    std::filesystem::remove(folder / (name + ".NDX"));
  }
  std::printf("first screen at %d records against %d: %.2f x\n", sizes.back(), sizes.front(),
              all.back().first / all.front().first);
  return 0;
}
