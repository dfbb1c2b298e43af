#include "safecore/api/rotation/stage_vault.hpp"

#include <system_error>
#include <vector>

#include "safecore/account_store/files.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "vault_core/manager/rekey.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

namespace {

// Served to LAN peers under the old keys; rebuilt by LAN sharing.
constexpr std::string_view lan_share_folder = "lan-share";
// With them gone the sync layer sees the staged vault as not yet synced.
constexpr std::string_view sync_state_files[] = {"sync.keyset.version.json", "sync.manifest.local.json"};

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

// The staged vault takes the re-sealed files and hard links to the rest of
// the live folder, which stays as it is: nothing of the system writes a file
// in place outside staging, so a file shared by both names never changes.
std::expected<std::uint64_t, FfiError> stage_rekeyed(const fs::path& live, const fs::path& staged,
                                                     const StagedVaultKeys& keys) {
  const vault_core::SealedVaultFile sync_secrets{"sync.secrets.enc", session::sync_secrets_item_id};
  std::vector<fs::path> left_out{fs::path(lan_share_folder)};
  for (std::string_view name : sync_state_files) left_out.emplace_back(name);
  auto report =
      vault_core::manager::rekey_vault_into(live, staged, keys.old_keys, keys.new_keys, {&sync_secrets, 1}, left_out);
  if (!report) return std::unexpected(FfiError::from_core_error(std::move(report.error())));
  if (is_folder(live / lan_share_folder))
    if (auto made = create_folder_tree(staged / lan_share_folder); !made)
      return std::unexpected(FfiError::from_io_error(std::move(made.error())));
  return report->items + report->attachments;
}

std::expected<void, FfiError> finish_staged(const fs::path& staged, const StagedVaultKeys& keys) {
  if (auto saved = account_store::save_key_slot(staged, keys.slot); !saved)
    return std::unexpected(std::move(saved.error()));
  if (auto resealed = reseal_identity_secret(staged, keys.old_keys, keys.new_keys); !resealed)
    return std::unexpected(std::move(resealed.error()));
  // The rekey rewrites without rolling back: nothing is swapped in unchecked.
  if (auto verified = vault_core::manager::verify_rekeyed_vault(staged, keys.new_keys); !verified)
    return std::unexpected(FfiError::from_core_error(std::move(verified.error())));
  return {};
}

}  // namespace

std::expected<std::uint64_t, FfiError> stage_vault(const fs::path& live, const fs::path& staged,
                                                   const StagedVaultKeys& keys) {
  auto records = stage_rekeyed(live, staged, keys);
  if (!records) return records;
  if (auto finished = finish_staged(staged, keys); !finished) return std::unexpected(std::move(finished.error()));
  return records;
}

}  // namespace safecore::api::rotation
