// The key bound of a selection: when every record that can pass it has an
// index key that begins with a known text, the browse window's walks through
// the index (its fill, the scrolling up and down) seek to the keys that
// begin so and step over the others unread, instead of testing every entry.
// They find the same records in the same order as a walk through the whole
// index that tests every entry. The selection walk of the print commands
// still visits every entry: a column report's trailer shows the last record
// it read.
//
// A bound is known for a selection made by the criteria entry (Specific
// Record, or Multiple Select with every condition joined by .AND.) that
// holds a condition MID$(F,1,n).EQ."V" on the character field F that is
// the whole key or its first part (F, F+..., UPPER(F), UPPER(F)+...): a
// record passing it has a key beginning with the first L = min(n, |V|,
// width of F, key length) bytes of V, in either case of each letter, since
// .EQ. compares with a to z as A to Z. A key may begin with any mix of the
// cases: the walks go through the keys in index order, and from a key that
// does not begin with V (by fold) seek the next (or previous) text that
// does. Any other selection has no bound and is walked as before.
//
// The bound belongs to one selection code and one index: it is worked out
// again when either changes, and only when the selection expression
// compiles to the selection code in force.
#pragma once

#include <cstdint>
#include <string>

namespace selection {

struct KeyBound {
  // What it was worked out for.
  std::string code;
  std::string key_expression;
  std::int16_t index_handle = 0;
  bool known = false;
  // The beginning every key in the bound has, a to z as A to Z; empty:
  // no bound.
  std::string folded;
};

// The bound of the selection in force, worked out when it is not yet known
// for this selection code and index.
const KeyBound& CurrentKeyBound();

// Forgets the bound (a new opening of the database).
void ForgetKeyBound();

// Whether `key` lies in the bound (always true without one).
bool InKeyBound(const KeyBound& bound, const std::string& key);

// The next (op 1) or previous (op -1) index entry in the bound from the
// entry the index is on; the engine status (123 when there is none).
std::int16_t StepInBound(std::string& key, double& recno, std::int16_t op);

// From the entry (key, recno) the index is on: that entry when it lies in
// the bound, otherwise the next one that does (123 when there is none).
std::int16_t SettleInBound(std::string& key, double& recno);

}  // namespace selection
