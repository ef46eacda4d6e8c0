// Computing keys and starting the index's rebuild.
#include "maintenance/index_check.h"

#include "engine/engine.h"
#include "engine/index_build.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace maintenance {
namespace {

// Evaluates a compiled key expression for one record, and starts the rebuild of the index named in
// shell::state, leaving in a RebuildKey what adding keys will need. The data file must be open
// before a rebuild starts, because the expression is checked against it and s.record_count sets
// how many keys to expect.
constexpr std::int16_t kBuildAgain = 0;

}  // namespace

void ComputeKey(const std::string& compiled, const std::string& record, double recno, std::string& key,
                std::int16_t& status) {
  engine::EvaluateExpression(status, compiled, recno, record, key);
  if (status != 0) key.clear();
}

bool OpenIndexForRebuilding(RebuildKey& key) {
  shell::ProgramState& s = shell::state;
  key = RebuildKey{};
  if (s.index_name.empty()) return true;
  std::int16_t index_type = 0;
  std::int16_t unique = 0;
  std::string expression;
  engine::StartIndexBuild(s.status, s.index_name, index_type, unique, expression, key.length, key.type,
                          kBuildAgain);
  if (s.status != 0) {
    // Why, before the prompt: the error line stays until a key.
    shell::ShowError(s.status);
    shell::GetKey();
    shell::ShowPrompt(shell::kPromptContinue);
    shell::GetKey();
    return false;
  }
  key.building = true;
  engine::ExpectBuildKeys(s.record_count);
  std::string type;
  if (!shell::VerifyKeyExpression(expression, key.compiled, type)) {
    // With building still true and no compiled key, the caller finishes the rebuild but adds no
    // entries.
    key.compiled.clear();
    shell::ShowNotice("Index expression does not match file structure.");
  }
  return true;
}

}  // namespace maintenance
