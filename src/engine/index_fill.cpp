// Filling an index from its data file; see index_fill.h.
#include "engine/index_fill.h"

#include "engine/engine.h"
#include "engine/index_build.h"
#include "engine/record_run.h"
#include "engine/status.h"

namespace engine {

namespace {

// Every record's key into the build under way.
std::int16_t AddEveryKey(std::int16_t data, const std::string& compiled, const NewIndex& index, IndexFill& fill) {
  std::int16_t status = kOk, type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  if (status != kOk) return status;
  ExpectBuildKeys(count);
  std::string record, key;
  // Kept apart from status, which belongs to the read itself: the callback can only stop the run
  // by returning false, so its own error travels here.
  std::int16_t failed = kOk;
  // The records are read in large runs through the cache, one after the other.
  ReadRecordRun(data, status, 1, record, [&](double recno) {
    // The count taken before the run is the upper limit; a record past it ends the run uncounted.
    if (recno > count) return false;
    ++fill.records;
    std::int16_t code = kOk;
    EvaluateExpression(code, compiled, recno, record, key);
    // A key that fails to compute costs only its own record, and the run goes on.
    if (code != kOk) {
      ++fill.left_out;
      return true;
    }
    // With keylen 5, "AB" gains three blanks and "ABCDEFG" becomes "ABCDE"; a negative length
    // gives an empty key instead of wrapping to a huge size.
    if (index.keytype == 0) key.resize(index.keylen > 0 ? static_cast<std::size_t>(index.keylen) : 0, ' ');
    AddBuildKey(code, key, recno);
    if (code == kDuplicateKey) {
      ++fill.left_out;
    } else if (code != kOk) {
      failed = code;
      return false;
    } else {
      ++fill.keys;
    }
    return true;
  });
  if (failed != kOk) return failed;
  // A read error matters only if records are missing: with a count of 100 it is returned after 60
  // records, but dropped after all 100.
  if (status != kOk && fill.records < count) return status;
  return kOk;
}

}  // namespace

std::int16_t FillIndex(std::int16_t data, const std::string& compiled, const NewIndex& index, IndexFill& fill) {
  fill = IndexFill{};
  std::int16_t status = kOk;
  std::int16_t layout = index.layout, unique = index.unique, keylen = index.keylen, keytype = index.keytype;
  std::string expression = index.expression;
  const std::int16_t mode = index.replace ? kBuildReplacing : kBuildNew;
  StartIndexBuild(status, index.name, layout, unique, expression, keylen, keytype, mode);
  if (status != kOk) return status;
  status = AddEveryKey(data, compiled, index, fill);
  if (status == kOk) FinishIndexBuild(status);
  // Reached by a failed fill and a failed finish alike; a build that never started has already
  // returned above.
  if (status != kOk) AbandonIndexBuild();
  return status;
}

}  // namespace engine
