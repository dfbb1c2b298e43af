// The first half of a key rotation: everything decided and every key made
// before a file changes. The plan of what takes part, the new account key
// set with every entry under the new account key, and each rotated vault's
// old and new keys.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/api/rotation/plan.hpp"
#include "safecore/api/rotation/sync_first.hpp"
#include "safecore/core_result.hpp"

namespace safecore::api::rotation {

struct PreparedRotation {
  RotationPlan plan;
  crypto_core::account::RekeyResult rekeyed;       // per vault in plan order; the new account key
  crypto_core::AccountKeySet new_account;          // entries in the old key set's order
  std::vector<DeletedVaultEntry> deleted_entries;  // re-wrapped: those the old account key opened
  std::vector<RemoteRekeyedAt> synced_vaults;      // as sync_vaults_first found them
};

// Plans, checks the current password and makes the new keys. Reads only;
// the synced vaults are brought up to date before (sync_vaults_first).
CoreResult<PreparedRotation> prepare_rotation(const std::filesystem::path& data_dir,
                                              const base::SecretString& current_password,
                                              const base::SecretString& next_password,
                                              const crypto_core::KdfCost& cost);

}  // namespace safecore::api::rotation
