// The index as the maintenance commands see it: the key of one record, and
// the start of the index's rebuild. Whether a key expression fits the open data file is
// shell::VerifyKeyExpression.
//
// Everything here works on shell::state: the data handle the expression is
// compiled against, the index name and handle, and the status variable.
#pragma once

#include <cstdint>
#include <string>

namespace maintenance {

// The index a rebuild fills: whether a rebuild is under way (false when
// there is no index), the compiled key (empty: no keys are to be added), and
// the key length and key type read from the index (type 0 is a character
// key).
struct RebuildKey {
  bool building = false;
  std::string compiled;
  std::int16_t length = 0;
  std::int16_t type = 0;
};

// The key of `record` (deletion flag first) as record number `recno`: the
// text of a character key as evaluated, a numeric key in its number text
// form. `status` receives the evaluator's status; `key` is empty on failure.
void ComputeKey(const std::string& compiled, const std::string& record, double recno, std::string& key,
                std::int16_t& status);

// Starts a rebuild of the index named in shell::state (engine
// StartIndexBuild, mode 0: the new index keeps the old one's header and is
// filled with AddBuildKey; the old index stays in place until the rebuild
// is put in place) and checks its key expression. Returns false when the
// index could not be read: the prompt "Press ESCAPE to Continue." has been
// shown and one key read. True otherwise, with `key` filled; its compiled
// key is empty when there is no index name or when the key expression does
// not fit the data file (then "Index expression does not match file
// structure." is on row 25, and the index is rebuilt empty).
bool OpenIndexForRebuilding(RebuildKey& key);

}  // namespace maintenance
