// The sync error lives with the sync engine; the core names it here.
#pragma once

#include "sync_core/error.hpp"

namespace safecore::sync {

using sync_core::SyncError;

}  // namespace safecore::sync
