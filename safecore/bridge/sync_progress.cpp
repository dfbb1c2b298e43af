// api::sync::sync_progress: the bridge's own body over the engine's transfer
// counters, which read 0 of 0 outside a round.
#include <algorithm>
#include <cstdint>

#include "generated/safecore/api/sync/functions.hpp"
#include "sync_core/engine/progress.hpp"

namespace safecore::api::sync {

SyncProgressDto sync_progress() {
  const auto snapshot = sync_core::engine::progress_snapshot();
  auto narrow = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)); };
  return {narrow(snapshot.done), narrow(snapshot.total)};
}

}  // namespace safecore::api::sync
