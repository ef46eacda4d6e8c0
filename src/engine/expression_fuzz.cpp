// libFuzzer target for the expression compiler and evaluator. The first
// byte chooses what the rest is: expression text compiled against the test
// field layout and then evaluated, or raw bytes run as code. The text (or
// code) and the record buffer are separated by the first line feed. Any
// status outside those the two operations may give, a result left behind
// by a failure, a crash or an out-of-bounds read is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/clock.h"
#include "engine/expression.h"
#include "engine/expression_test_fields.h"

namespace {

bool CompileStatusAllowed(int status) {
  switch (status) {
    case 0: case 106: case 129: case 132: case 133: case 134: case 136: case 137: case 138: return true;
    default: return false;
  }
}

bool EvaluateStatusAllowed(int status) {
  return status == 0 || status == 114 || status == 129 || status == 130 || (status >= 139 && status <= 149);
}

void Evaluate(const std::string& code, std::string_view record) {
  std::string result = "left over";
  std::int16_t status = engine::EvaluateCode(code, 1, record, result);
  if (!EvaluateStatusAllowed(status) || (status != 0 && !result.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::SetClock([] { return engine::DateTime{1989, 1, 5, 14, 30, 5}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool as_code = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t split = rest.find('\n');
  std::string_view first = rest.substr(0, split);
  std::string_view record = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  if (as_code) {
    Evaluate(std::string(first), record);
    return 0;
  }
  std::string code;
  std::string type;
  std::int16_t status = engine::CompileWithFields(engine::testing::PeopleFields(), first, code, type);
  if (!CompileStatusAllowed(status)) std::abort();
  if (status != 0 && (type != "E" || code.empty() || code.back() != '\0')) std::abort();
  Evaluate(code, record);
  Evaluate(code, engine::testing::PeopleRecord({}));
  return 0;
}
