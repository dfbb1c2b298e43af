/*
 * Builds a re-encrypted copy of a vault in a staged folder, while the live folder is only read
 * from. The work runs in a fixed order: copy the tree, save the new key slot into the copy,
 * re-encrypt it, then verify it under the new keys. Each step works on what the one before left in
 * the staged folder, and the first error ends the run.
 */
#include "safecore/rotation/stage_vault.hpp"

#include <system_error>

#include "safecore/account_store/files.hpp"
#include "safecore/files.hpp"
#include "safecore/rotation/identity_secret.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "vault_core/manager/rekey.hpp"

namespace safecore::rotation {

namespace fs = std::filesystem;

namespace {

// Served to LAN peers under the old keys; rebuilt by LAN sharing.
constexpr std::string_view lan_share_folder = "lan-share";
// With them gone the sync layer sees the staged vault as not yet synced.
constexpr std::string_view sync_state_files[] = {"sync.keyset.version.json", "sync.manifest.local.json"};

// A link to a folder does not count, because the link itself is examined. A path that cannot be
// read gives false.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

std::expected<void, FfiError> copy_vault(const fs::path& live, const fs::path& staged) {
  if (auto copied = copy_dir_recursive(live, staged); !copied)
    return std::unexpected(FfiError::from_io_error(std::move(copied.error())));
  // Gives the copy this folder whenever the live vault has one, and adds none to a vault without
  // it.
  if (is_folder(live / lan_share_folder))
    if (auto made = create_folder_tree(staged / lan_share_folder); !made)
      return std::unexpected(FfiError::from_io_error(std::move(made.error())));
  // Removal results are dropped, so a vault that lacks these files does not fail staging.
  for (std::string_view name : sync_state_files) (void)remove_path(staged / name);
  return {};
}

// The identity secret is resealed in a step of its own after the rekey, and verification comes
// last with the new keys alone.
std::expected<std::uint64_t, FfiError> reencrypt(const fs::path& staged, const StagedVaultKeys& keys) {
  const vault_core::SealedVaultFile sync_secrets{"sync.secrets.enc", session::sync_secrets_item_id};
  auto report = vault_core::manager::rekey_vault(staged, keys.old_keys, keys.new_keys, {&sync_secrets, 1});
  if (!report) return std::unexpected(FfiError::from_core_error(std::move(report.error())));
  if (auto resealed = reseal_identity_secret(staged, keys.old_keys, keys.new_keys); !resealed)
    return std::unexpected(std::move(resealed.error()));
  // The rekey rewrites in place without rolling back: nothing is swapped in unchecked.
  if (auto verified = vault_core::manager::verify_rekeyed_vault(staged, keys.new_keys); !verified)
    return std::unexpected(FfiError::from_core_error(std::move(verified.error())));
  // Counts items and attachments only: 12 items and 3 attachments give 15, and the resealed
  // secrets add nothing.
  return report->items + report->attachments;
}

}  // namespace

// Nothing is cleaned up here: after an error the staged folder may hold a partial copy or a mix of
// old and new ciphertext, and must not be taken for a finished vault.
std::expected<std::uint64_t, FfiError> stage_vault(const fs::path& live, const fs::path& staged,
                                                   const StagedVaultKeys& keys) {
  if (auto copied = copy_vault(live, staged); !copied) return std::unexpected(std::move(copied.error()));
  if (auto saved = account_store::save_key_slot(staged, keys.slot); !saved)
    return std::unexpected(std::move(saved.error()));
  return reencrypt(staged, keys);
}

}  // namespace safecore::rotation
