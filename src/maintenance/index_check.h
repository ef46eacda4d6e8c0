// The index as the maintenance commands see it: the key of one record, and
// the opening of the index for a rebuild (emptied, ready to be filled
// again). Whether a key expression fits the open data file is
// shell::VerifyKeyExpression.
//
// Everything here works on shell::state: the data handle the expression is
// compiled against, the index name and handle, and the status variable.
#pragma once

#include <cstdint>
#include <string>

namespace maintenance {

// The index an opening for rebuilding leaves behind: the compiled key
// (empty: no keys are to be added), and the key length and key type read
// from the index (type 0 is a character key).
struct RebuildKey {
  std::string compiled;
  std::int16_t length = 0;
  std::int16_t type = 0;
};

// The key of `record` (deletion flag first) as record number `recno`: the
// text of a character key as evaluated, a numeric key in its number text
// form. `status` receives the evaluator's status; `key` is empty on failure.
void ComputeKey(const std::string& compiled, const std::string& record, double recno, std::string& key,
                std::int16_t& status);

// Opens the index named in shell::state in mode 7 (open, empty, buffered),
// its handle in shell::state.index_handle, and checks its key expression.
// Returns false when the index could not be opened: the prompt "Press
// ESCAPE to Continue." has been shown and one key read, and nothing was
// emptied. True otherwise, with `key` filled; its compiled key is empty
// when there is no index name or when the key expression does not fit the
// data file (then "Index expression does not match file structure." is on
// row 25, the index stays empty).
bool OpenIndexForRebuilding(RebuildKey& key);

}  // namespace maintenance
