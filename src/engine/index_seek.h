// Positioning an index by a key's beginning, for walks that visit only the
// entries whose keys begin in a certain way and step over the rest by
// seeking. Kept outside the twenty operations, whose SeekIndex tells only
// whether an equal key exists.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Positions the index at its first entry whose key is at or after `key`
// (a character key compared over the length of `key`, which may be shorter
// than the key length) and returns that entry's key and record number.
// Status 0, 123 when every key lies before `key` (the position is then
// after the last entry), or the status of a failure.
void SeekAtOrAfter(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno);

// Positions the index at its last entry whose key lies before `key`
// (compared the same way) and returns its key and record number. Status 0,
// 123 when no key lies before `key`, or the status of a failure.
void SeekBefore(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno);

}  // namespace engine
