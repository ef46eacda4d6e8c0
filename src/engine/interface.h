// Helpers shared by the engine's operations (not part of the public
// interface): the conversion of number arguments and the guard that turns
// running out of memory into status 126.
#pragma once

#include <cstdint>
#include <new>

#include "engine/status.h"

namespace engine {

// A record number or count given as a number: the fraction is dropped
// (toward zero). False when the result does not fit in 32 bits signed, or
// for NaN.
inline bool ToWholeNumber(double number, std::int64_t& out) {
  // NaN fails both comparisons.
  if (!(number > -2147483649.0 && number < 2147483648.0)) return false;
  out = static_cast<std::int64_t>(number);  // the conversion drops the fraction
  return true;
}

// Runs `work`, which returns a status; an allocation failure inside gives
// 126 ("Insuffient memory").
template <typename Work>
std::int16_t Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace engine
