// Re-Index File.
#include "maintenance/reindex.h"

#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/engine.h"
#include "engine/write_access.h"
#include "engine/index_build.h"
#include "engine/record_run.h"
#include "engine/status.h"
#include "maintenance/index_check.h"
#include "maintenance/job.h"
#include "maintenance/progress.h"
#include "records/field_table.h"
#include "records/number_format.h"
#include "selection/selection.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace maintenance {
namespace {

using engine::kBadKeyLength;
using engine::kBadRecordNumber;
using engine::kDuplicateKey;
using engine::kFileNotFound;
constexpr std::int16_t kOpenDirect = 0;
constexpr std::int16_t kBuildReplacing = 2;
constexpr std::int16_t kDBase3Index = 3;
// A numeric index holds 8-byte numbers whatever length is asked for; this
// is the length asked for.
constexpr std::int16_t kNumericKeyLength = 10;
constexpr std::int16_t kCharacterKey = 0;
constexpr std::int16_t kNumericKey = -1;
constexpr char kSampleDate[] = "19800101";

// What the new index is built from: the key expression as written into
// the index, the old index's unique flag, and the compiled key with its
// type, length and sample.
struct Build {
  std::string expression;
  std::int16_t unique = 0;
  std::string compiled;
  std::string type;
  std::int16_t key_length = 0;
  std::int16_t first_key_failure = 0;  // status of the first key the index refused (not a duplicate)
  bool read_all = false;               // the build went through to the last record
};

// The entry picked in the field pick list (one blank, the name padded to
// 10, one blank), or the first field's name padded to 10 when no field was
// picked in this run.
std::string NewKeyExpression() {
  if (!selection::state.reindex_key.empty()) return selection::state.reindex_key;
  return records::field_table.entries[1].name;
}

// Reads the old index's unique flag; true when there is a key to build.
// The old file is closed again unchanged. An index that exists but cannot
// be read is the very case the index error messages send the user here
// for: it is built anew, without unique keys, since its flag is lost.
bool ReadOldIndex(std::int16_t& unique) {
  shell::ProgramState& s = shell::state;
  if (s.index_name.empty()) return false;
  std::int16_t index_type = 0;
  std::string expression;
  std::int16_t key_length = 0;
  std::int16_t key_type = 0;
  engine::OpenIndex(s.index_handle, s.status, s.index_name, index_type, unique, expression, key_length,
                    key_type, kOpenDirect);
  if (s.status != 0) {
    shell::ShowError(s.status);
    unique = 0;
    if (s.status != kFileNotFound) return true;
    // The error line stays until a key: "Missing index expression." follows.
    shell::GetKey();
    return false;
  }
  engine::CloseIndex(s.index_handle, s.status);
  if (s.status != 0) shell::ShowError(s.status);
  return true;
}

// One field's text in the made-up record of an empty file.
std::string SampleField(std::int16_t number) {
  std::string name;
  std::string type;
  std::int16_t width = 0;
  std::int16_t decimals = 0;
  std::int16_t status = 0;
  engine::GetFieldInfo(shell::state.data_handle, status, number, name, type, width, decimals);
  if (status != 0) return {};
  if (type == "C") return std::string(static_cast<std::size_t>(width), 'X');
  if (type == "N") return records::FormatNumber(1, width, decimals);
  if (type == "D") return kSampleDate;
  if (type == "L") return "N";
  if (type == "M") return std::string(10, ' ');
  return {};
}

// Record 1, or a made-up record when the file has none.
std::string SampleRecord() {
  shell::ProgramState& s = shell::state;
  std::string record;
  engine::ReadRecord(s.data_handle, s.status, 1.0, record);
  if (s.status == 0) return record;
  std::string made(1, ' ');  // the deletion flag
  for (std::int16_t field = 1; field <= s.field_count; ++field) made += SampleField(field);
  made.resize(s.record_length > 0 ? static_cast<std::size_t>(s.record_length) : 0, ' ');
  return made;
}

// Compiles the key and works out its length from the sample record. False
// after a failure, which row 25 shows; the old index is then untouched.
bool PrepareKey(Build& build) {
  shell::ProgramState& s = shell::state;
  engine::CompileExpression(s.data_handle, s.status, build.expression, build.compiled, build.type);
  if (s.status != 0 || build.type == "E") {
    shell::ShowError(s.status);
    return false;
  }
  if (build.type != "C" && build.type != "N") {
    shell::ShowErrorNotice("Index expression must result in character or numeric data.");
    return false;
  }
  std::string sample_key;
  engine::EvaluateExpression(s.status, build.compiled, 1.0, SampleRecord(), sample_key);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  build.key_length = build.type == "N" ? kNumericKeyLength : static_cast<std::int16_t>(sample_key.size());
  return true;
}

// Starts the new index, built beside the old one, which stays until the
// build ends. False after a failure.
bool StartBuild(Build& build) {
  shell::ProgramState& s = shell::state;
  std::int16_t index_type = kDBase3Index;
  std::int16_t key_type = build.type == "N" ? kNumericKey : kCharacterKey;
  engine::StartIndexBuild(s.status, s.index_name, index_type, build.unique, build.expression, build.key_length,
                          key_type, kBuildReplacing);
  if (s.status == 0) {
    engine::ExpectBuildKeys(s.record_count);
    return true;
  }
  shell::ShowError(s.status);
  return false;
}

// Adds the key of one record; shows the record when its key went in. False
// when the build itself failed (the error line shows it; the old index
// stays).
bool IndexRecord(Build& build, Progress& progress, const std::string& record, double recno) {
  shell::ProgramState& s = shell::state;
  std::string key;
  std::int16_t status = 0;
  ComputeKey(build.compiled, record, recno, key, status);
  if (status != 0) return true;
  if (build.type == "C") key = shell::FitKey(key, build.key_length);
  engine::AddBuildKey(s.status, key, recno);
  if (s.status == 0) {
    ShowRecordLine(progress, record);
    return true;
  }
  if (s.status == kDuplicateKey) return true;
  if (s.status == kBadKeyLength || s.status == kBadRecordNumber) {
    if (build.first_key_failure == 0) build.first_key_failure = s.status;
    return true;
  }
  shell::ShowError(s.status);
  return false;
}

// Reads the records in record-number order into the new index until the
// last record, Esc, or a record that cannot be read. False when the build
// failed and there is nothing to keep.
bool ReadRecords(Build& build, Progress& progress) {
  shell::ProgramState& s = shell::state;
  std::string record;
  bool failed = false;
  bool stopped = false;
  double last = 0;
  std::int16_t status = 0;
  if (progress.record_count >= 1) {
    engine::ReadRecordRun(s.data_handle, status, 1, record, [&](double recno) {
      stopped = selection::EscapeWaiting();
      if (stopped) return false;
      if (selection::PassesSelection(record, recno) && !IndexRecord(build, progress, record, recno)) {
        failed = true;
        return false;
      }
      UpdateProgress(progress, recno);
      last = recno;
      return recno < progress.record_count;
    });
  }
  if (failed) return false;
  if (stopped) return true;
  if (last < progress.record_count) {
    s.status = status;
    shell::ShowError(status);
    return true;
  }
  build.read_all = true;
  return true;
}

// Fills the new index; the record lines stand on the screen however it
// ends. False when the build failed.
bool FillIndex(Build& build) {
  Progress progress = StartProgress(shell::state.record_count);
  const bool filled = ReadRecords(build, progress);
  DrawRecordLines(progress);
  return filled;
}

// The one place where a build ends and the new index, with the keys of
// every record read, replaces the old one: after the last record, Esc, or
// a record that could not be read. A failure here leaves the old index.
// When the index holds every record, the mark of an interrupted change
// comes off the data file, whose index now matches it.
void CompleteBuild(const Build& build) {
  shell::ProgramState& s = shell::state;
  std::int16_t status = 0;
  engine::FinishIndexBuild(status);
  if (status != 0) {
    shell::ShowError(status);
    return;
  }
  // Keys the index could not take leave records out of it: say so.
  if (build.first_key_failure != 0) {
    shell::ShowError(build.first_key_failure);
    return;
  }
  if (!build.read_all) return;
  // A data file that is not to be changed keeps its mark, as every byte.
  std::string read_only;
  if (engine::DataReadOnly(s.data_handle, read_only) != 0 || !read_only.empty()) return;
  engine::ClearInterruptedChange(s.data_handle, s.status);
  if (s.status != 0) shell::ShowError(s.status);
}

void RunReIndex() {
  shell::ProgramState& s = shell::state;
  Build build;
  build.expression = NewKeyExpression();
  // A data file that cannot be opened is the cause to show: nothing can be
  // built from it.
  if (!OpenJobData()) return;
  const bool have_key = ReadOldIndex(build.unique);
  s.index_handle = 0;
  s.status = 0;
  ShowProgressScreen("INDEXING FILE");
  if (!have_key) {
    shell::ShowErrorNotice("Missing index expression.");
    return;
  }
  if (!PrepareKey(build) || !StartBuild(build)) return;
  if (FillIndex(build)) CompleteBuild(build);
}

}  // namespace

void ReIndex() {
  RunReIndex();
  EndJob();
}

}  // namespace maintenance
