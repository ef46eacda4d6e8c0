// Filling a new, empty index with one key per record of its data file, the
// way Re-Index builds an index: records 1 to the count in order, deleted
// ones included, each record's key computed with the compiled key
// expression, a character key padded with blanks or cut to the key length.
// Not one of the twenty operations: `create --index` builds an index for a
// data file that has none through this one call.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct IndexFill {
  double records = 0;   // records read
  double keys = 0;      // keys added
  double left_out = 0;  // records whose key could not be computed, or a duplicate in a unique index
};

// Adds to the open index `index` (of key type `keytype`: 0 character, any
// other numeric; character keys of `keylen` bytes) the key of every record
// of the open data file `data`, computed with `compiled`. Returns 0 when
// every record was read and every key the index could take is in it, or the
// status of the first read or write that failed (the fill stops there).
// `fill` counts what was done.
std::int16_t FillIndex(std::int16_t data, std::int16_t index, const std::string& compiled, std::int16_t keytype,
                       std::int16_t keylen, IndexFill& fill);

}  // namespace engine
