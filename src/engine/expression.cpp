// CompileExpression and EvaluateExpression: the engine operations over the
// compiler and evaluator of expression.h.
#include "engine/expression.h"

#include <new>

#include "engine/engine.h"

namespace engine {

// Entry points that report through a status reference: compiling hands a data file's field layout
// to CompileWithFields, evaluating goes straight to EvaluateCode.
void CompileExpression(const std::int16_t& handle, std::int16_t& status, const std::string& source,
                       std::string& code, std::string& type) {
  try {
    std::vector<FieldDesc> fields;
    // Handle 0 compiles without a data file: the field list stays empty, so a field name fails
    // with 106.
    if (handle != 0) {
      status = DataFields(handle, fields);
      if (status != 0) return;
    }
    status = CompileWithFields(fields, source, code, type);
  } catch (const std::bad_alloc&) {
    status = 126;
  }
}

void EvaluateExpression(std::int16_t& status, const std::string& code, const double& recno,
                        const std::string& record, std::string& result) {
  status = EvaluateCode(code, recno, record, result);
}

}  // namespace engine
