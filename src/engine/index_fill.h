// Building a new index with one key per record of its data file, the way
// Re-Index builds an index: records 1 to the count in order, deleted ones
// included, each record's key computed with the compiled key expression, a
// character key padded with blanks or cut to the key length, all of it
// through the bulk builder (index_build.h). Not one of the twenty
// operations: `create --index` builds an index for a data file that has
// none through this one call.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct IndexFill {
  double records = 0;   // records read
  double keys = 0;      // keys added
  double left_out = 0;  // records whose key could not be computed, or a duplicate in a unique index
};

// The index to build, described as OpenIndex's create arguments: its file
// name, layout, unique flag, key expression, key length and key type (0
// character, any other numeric), and whether an index of that name is
// replaced (otherwise its existence fails the build with 80).
struct NewIndex {
  std::string name;
  std::int16_t layout = 3;
  std::int16_t unique = 0;
  std::string expression;
  std::int16_t keylen = 0;
  std::int16_t keytype = 0;
  bool replace = false;
};

// Builds `index` with the key of every record of the open data file
// `data`, computed with `compiled`. Returns 0 when every record was read and
// every key the index could take is in it, or the status of the first read
// or write that failed: the build stops there and leaves no new file (an
// index it was to replace stays as it was). `fill` counts what was done.
std::int16_t FillIndex(std::int16_t data, const std::string& compiled, const NewIndex& index, IndexFill& fill);

}  // namespace engine
