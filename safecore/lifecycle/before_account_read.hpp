// What every unlock (password or biometric) settles in the data directory
// before it reads the account: an interrupted key rotation, then an
// interrupted shared-vault rebuild. Their outcomes are not examined.
#pragma once

#include <filesystem>

namespace safecore::lifecycle {

void settle_interrupted_changes(const std::filesystem::path& data_dir);

}  // namespace safecore::lifecycle
