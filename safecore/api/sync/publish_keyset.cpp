/*
 * Walks the data directory and pushes the account's key set to the remote storage of each vault
 * folder that qualifies. For each one, publish_to_remote loads the secrets, opens the store, reads
 * the vault's uuid under its session and hands all of it to the push. Its errors come back to the
 * loop, which logs them and goes on to the next folder.
 */
#include "safecore/api/sync/publish_keyset.hpp"

#include <expected>
#include <system_error>

#include "base/log.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/sync/keyset_checks.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

namespace {

// The account key set into the vault's keyset bundle on its sync storage.
std::expected<void, FfiError> publish_to_remote(session::CoreState& state, const fs::path& data_dir,
                                                const fs::path& folder, const SyncConfig& config) {
  // The folder's name serves as the vault id for the secrets, the store and the session. The uuid
  // read further down comes from the vault document and is passed to the push separately.
  const std::string vault_id = folder.filename().string();
  auto secrets = load_sync_secrets(state, vault_id);
  if (!secrets) return std::unexpected(FfiError::Internal{secrets.error().message});
  auto store = open_remote_store(state, config, *secrets, vault_id);
  if (!store) return std::unexpected(std::move(store.error()));
  auto uuid = state.with_session(vault_id, [](session::Session& session) -> vault_core::VaultResult<base::Uuid> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(std::move(doc.error()));
    return doc->vault_id;
  });
  if (!uuid) {
    // The session call can fail in two forms. An aborted one is described as Internal; the other
    // carries a ready bridge error, which is dereferenced after the abort case has been ruled out.
    if (uuid.error().is_aborted()) return std::unexpected(FfiError::Internal{uuid.error().describe()});
    return std::unexpected(*uuid.error().ffi_error());
  }
  return push_keyset_bundle(state, data_dir, folder, *uuid, **store, vault_id);
}

}  // namespace

void publish_account_keyset(session::CoreState& state, const fs::path& data_dir) {
  std::error_code error;
  fs::directory_iterator it(data_dir, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    std::error_code kind_error;
    // A separate error code keeps one unreadable entry from ending the walk: it counts as no
    // directory and is skipped. Folders without a key slot are skipped too.
    if (!it->is_directory(kind_error) || !account_store::has_key_slot(it->path())) continue;
    // A shared vault's bundle belongs to its members' shared storage, not to this account.
    if (account_store::folder_holds(it->path(), account_store::shared_vault_marker)) continue;
    auto config = read_sync_config(it->path() / sync_config_file_name);
    if (!config || !*config) continue;
    if (auto published = publish_to_remote(state, data_dir, it->path(), **config); !published)
      base::log_line("[Orbalen] push account bundle to " + (*config)->provider + " failed for " + it->path().string() +
                     ": " + published.error().display());
  }
}

void publish_account_keyset(const fs::path& data_dir) { publish_account_keyset(session::core_state(), data_dir); }

}  // namespace safecore::api::sync
