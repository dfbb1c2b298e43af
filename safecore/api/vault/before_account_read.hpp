// What every unlock (password or biometric) settles in the data directory
// before it reads the account: an interrupted key rotation, then an
// interrupted shared-vault rebuild. Their outcomes are not examined. With
// the core's state at hand, what an earlier run left in the trash is then
// queued for removal.
#pragma once

#include <filesystem>

namespace safecore::session {
class CoreState;
}

namespace safecore::api::vault {

void settle_interrupted_changes(const std::filesystem::path& data_dir);
void settle_interrupted_changes(session::CoreState& state, const std::filesystem::path& data_dir);

}  // namespace safecore::api::vault
