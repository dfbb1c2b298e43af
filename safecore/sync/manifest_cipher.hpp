// The sync engine's sealer interface, by the core's name for it.
#pragma once

#include "safecore/sync/error.hpp"
#include "sync_core/sealer.hpp"

namespace safecore::sync {

using ManifestCipher = sync_core::SyncSealer;

}  // namespace safecore::sync
