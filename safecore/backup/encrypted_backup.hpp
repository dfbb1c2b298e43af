// Exporting the active vault into one password-protected backup file, and
// importing such a file into the active vault as new items. The file format
// and the per-item work are the vault layer's; this is the session step
// around them. The sessions lock is held for the whole export or import.
#pragma once

#include <string_view>

#include "crypto_core/kdf.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::backup {

// Creates or replaces the file at `path` (taken as given); a failed export
// leaves a file already there as it was. `kdf_cost` is what the backup key
// is derived with; only tests and benchmarks pass another than the default.
CoreResult<api::vault::BackupStatsDto> export_encrypted_backup(
    session::CoreState& state, std::string_view path, std::string_view password,
    const crypto_core::KdfCost& kdf_cost = crypto_core::account_kdf_cost);

// Adds the backup's items to the active vault beside the ones there.
CoreResult<api::vault::BackupStatsDto> import_encrypted_backup(session::CoreState& state, std::string_view path,
                                                               std::string_view password);

}  // namespace safecore::backup
