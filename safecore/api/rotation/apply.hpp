// The second half of a key rotation: staging beside the live files, the
// commit, the swaps, and the unlock with the new password. Item writes are
// refused from the start of staging until it has committed or rolled back.
#pragma once

#include <filesystem>

#include "base/secret.hpp"
#include "generated/safecore/api/rekey/records.hpp"
#include "safecore/api/rotation/prepare.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::api::rotation {

// A failure before the commit leaves the old keys (the staged files are
// removed at once); one after it leaves the new keys, locked.
CoreResult<api::rekey::RotateKeysResult> apply_rotation(session::CoreState& state,
                                                        const std::filesystem::path& data_dir,
                                                        const PreparedRotation& prepared,
                                                        const session::VaultUpkeep& upkeep);

}  // namespace safecore::api::rotation
