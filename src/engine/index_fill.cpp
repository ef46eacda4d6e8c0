// Filling an index from its data file; see index_fill.h.
#include "engine/index_fill.h"

#include "engine/engine.h"
#include "engine/status.h"

namespace engine {

std::int16_t FillIndex(std::int16_t data, std::int16_t index, const std::string& compiled, std::int16_t keytype,
                       std::int16_t keylen, IndexFill& fill) {
  fill = IndexFill{};
  std::int16_t status = kOk, type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  if (status != kOk) return status;
  std::string record, key;
  for (double recno = 1; recno <= count; ++recno) {
    ReadRecord(data, status, recno, record);
    if (status != kOk) return status;
    ++fill.records;
    EvaluateExpression(status, compiled, recno, record, key);
    if (status != kOk) {
      ++fill.left_out;
      continue;
    }
    if (keytype == 0) key.resize(keylen > 0 ? static_cast<std::size_t>(keylen) : 0, ' ');
    AddKey(index, status, key, recno);
    if (status == kDuplicateKey) {
      ++fill.left_out;
    } else if (status != kOk) {
      return status;
    } else {
      ++fill.keys;
    }
  }
  return kOk;
}

}  // namespace engine
