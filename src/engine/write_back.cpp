// Writing back every open file's changed cached blocks; see write_back.h.
#include "engine/write_back.h"

#include "engine/pool.h"
#include "engine/status.h"

namespace engine {

void WriteBackCachedBlocks(std::int16_t& status) {
  status = pool::EnsurePool();
  if (status != kOk) return;
  constexpr pool::Kind kKinds[] = {pool::Kind::kData, pool::Kind::kIndex, pool::Kind::kMemo};
  for (std::int16_t slot = 1; slot <= pool::SlotCount(); ++slot) {
    for (const pool::Kind kind : kKinds) {
      // A free slot fails the check for all three kinds and is passed over; a taken one is flushed
      // under its own kind.
      if (pool::CheckHandle(slot, kind) != kOk) continue;
      const std::int16_t written = pool::FlushSlot(slot, false);
      // Later results can't replace an earlier failure, yet the loop goes on.
      if (status == kOk) status = written;
    }
  }
}

}  // namespace engine
