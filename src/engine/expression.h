// The expression compiler and evaluator behind CompileExpression and
// EvaluateExpression, callable without a data file: the compiler takes the
// field layout directly, the evaluator returns its status. The evaluator
// keeps its value stack and scratch text in one program-wide state that
// is reused from one evaluation to the next, so that evaluating does not
// allocate once the buffers have grown to the sizes the expression needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"

namespace engine {

// Compiles `source` against `fields`. On success `code` receives the
// compiled form and `type` "C", "N" or "L" ("O" for an empty expression);
// on failure `code` holds the partial code and a 00 byte and `type` "E".
// Returns 0, 106, 129, 132, 133, 134, 136, 137 or 138; 126 (memory) leaves
// `code` and `type` as they were.
std::int16_t CompileWithFields(const std::vector<FieldDesc>& fields, std::string_view source,
                               std::string& code, std::string& type);

// The same, saying where a failure was found: `failed_at` receives the
// offset in `source` of the token the compiler stopped at (its length when
// the text ended first); it is left as it was on success.
std::int16_t CompileWithFields(const std::vector<FieldDesc>& fields, std::string_view source,
                               std::string& code, std::string& type, std::size_t& failed_at);

// Runs `code` on `record`; `recno` is what RECNO() gives. `result`
// receives the value as text, or the empty string on failure. Returns 0 or
// the status of the first failure (114, 129, 130, 139 to 149).
std::int16_t EvaluateCode(std::string_view code, double recno, std::string_view record, std::string& result);

// Releases the evaluator's buffers (tests).
void ResetExpressionState();

}  // namespace engine
