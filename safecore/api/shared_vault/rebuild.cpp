/*
 * Replaces a vault's local copy with one under a new key while keeping the changes that exist only
 * in the old copy. The new folder is built beside the old one while the vault is still open. Then
 * the session is taken out of the state, the last changes are read from it, the folders are
 * swapped, and the new vault is opened, pulled and given the missing items. The old session is
 * held until that succeeds, since each failure up to that point has to put it back. The final push
 * comes after the point of no return, and its failure is just logged.
 */
#include "safecore/api/shared_vault/rebuild.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/key_check.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/folder_swap.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/sync_services.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;

namespace {

// The files of the vault folder the rebuilt copy keeps as they are.
constexpr std::string_view kept_files[] = {"meta.json", "sync.config.json", "device_id"};

// Everything the old vault holds: after the pull, whatever the new vault
// lacks or holds in an older revision goes back in, so no change that reached
// only this device or the old remote is lost.
struct OldContent {
  // Goes with versions by item id: the revision of an item is looked up there, not in the item
  // itself.
  std::vector<session::ExportedItem> items;
  session::VersionMap versions;
};

using vault_core::manager::ItemListFilter;

// The default filter leaves out the trash, so reading the old vault yields live and archived
// items; pulled_versions passes a wider one.
std::expected<session::VersionMap, FfiError> item_versions(
    const session::Session& s, const ItemListFilter& filter = ItemListFilter::live_and_archived()) {
  auto listed = s.manager.listing().list_items(s.keys, filter);
  if (!listed) return std::unexpected(FfiError::from_core_error(std::move(listed.error())));
  session::VersionMap versions;
  for (const auto& entry : *listed) versions[entry.id] = entry.version;
  return versions;
}

// The trash included: an item deleted elsewhere at the revision this device
// holds stays deleted.
CoreResult<session::VersionMap> pulled_versions(session::CoreState& state, std::string_view vault_id) {
  return state.with_session(vault_id,
                            [](session::Session& s) { return item_versions(s, ItemListFilter::everything()); });
}

// A first read through a second handle over the folder and a clone of the
// keys: the vault stays usable and the sessions lock free while thousands
// of items are decrypted. Any failure (an item purged under it, say) leaves
// it empty, and the catch-up reads everything.
OldContent read_old_content(session::CoreState& state, std::string_view vault_id, const fs::path& folder) {
  // The lock is needed just for cloning the keys; the slow reading below runs on the clone.
  auto keys = state.with_session(
      vault_id, [](session::Session& s) -> std::expected<crypto_core::VaultKeys, FfiError> { return s.keys->clone(); });
  if (!keys) return {};
  auto opened = vault_core::manager::VaultManager::open(folder, state.clock());
  if (!opened) return {};
  const session::Session reader{std::move(*opened), std::move(*keys)};
  auto versions = item_versions(reader);  // listed first: a later change shows as newer
  if (!versions) return {};
  auto items = session::export_session_items(reader, {});
  if (!items) return {};
  return OldContent{std::move(*items), std::move(*versions)};
}

// With the session taken out of the state nothing changes the old vault any
// more: only what changed since the first read is read again, from it alone.
std::expected<OldContent, FfiError> catch_up(const session::Session& kept, OldContent first) {
  // Merges the first read with the later changes. The versions listed here, not those of the first
  // read, decide which items remain.
  auto now = item_versions(kept);
  if (!now) return std::unexpected(std::move(now.error()));
  session::VersionMap read_at;
  std::map<base::Uuid, session::ExportedItem> by_id;
  for (auto& item : first.items) {
    // Records the revision listed before the item was read. If it was listed at 4 and became 5
    // before the export, 4 is noted, the session holds 5, and the item is read again. An empty
    // first read leaves this map empty, so everything is exported.
    read_at[item.id] = first.versions[item.id];
    by_id.insert_or_assign(item.id, std::move(item));
  }
  auto changed = session::export_session_items(kept, read_at);
  if (!changed) return std::unexpected(std::move(changed.error()));
  // Later reads replace earlier ones under the same id.
  for (auto& item : *changed) by_id.insert_or_assign(item.id, std::move(item));
  OldContent current{{}, std::move(*now)};
  // Walking the current ids drops items that were read at first but have since been deleted or
  // moved to the trash, so they are not carried into the new vault.
  for (const auto& [id, version] : current.versions)
    if (auto held = by_id.find(id); held != by_id.end()) current.items.push_back(std::move(held->second));
  return current;
}

// Picks the old items that must go back in. With the old vault at revision 5, an item is carried
// if the new vault lacks it or holds 3, and left alone if the new vault holds 5 or 7. Equal
// revisions count as already there.
std::vector<session::ExportedItem> carried_items(OldContent old, const session::VersionMap& now) {
  std::vector<session::ExportedItem> carried;
  for (auto& item : old.items) {
    const auto held = now.find(item.id);
    if (held == now.end() || held->second < old.versions[item.id]) carried.push_back(std::move(item));
  }
  return carried;
}

// Works on the keys of the open session, so the vault must still be in the state; the call has to
// come before take_session.
CoreResult<crypto_core::account::SharedVaultRewrap> new_vault_keys(session::CoreState& state, std::string_view vault_id,
                                                                   const base::SecretKey32& new_key) {
  return state.with_session(
      vault_id, [&](session::Session& s) -> std::expected<crypto_core::account::SharedVaultRewrap, FfiError> {
        auto rewrapped = crypto_core::account::rewrap_shared_vault_keys(s.keys, new_key);
        if (!rewrapped) return std::unexpected(FfiError::from_crypto_error(std::move(rewrapped.error())));
        return std::move(*rewrapped);
      });
}

std::expected<void, FfiError> copy_kept_file(const fs::path& from, const fs::path& to) {
  // A file that cannot be examined, for instance because it does not exist, is skipped as a
  // success; one that is there but fails to read or write ends the build.
  if (!can_examine(from)) return {};
  auto text = read_file(from);
  if (!text) return std::unexpected(FfiError::from_io_error(std::move(text.error())));
  if (auto written = write_file_atomic(to, *text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

// Holds references and owns nothing, so the objects behind them must outlive the build_member_copy
// call.
struct NewCopy {
  const crypto_core::account::SharedVaultRewrap& rewrap;
  const sv::Marker& marker;
  const base::SecretKey32& new_key;
  const api::sync::SyncSecrets& secrets;
};

// Fills the new folder while the old one stays untouched. Creating the vault comes first because
// the later steps write into its folder. A failure can leave a partial folder, which the caller
// removes.
std::expected<void, FfiError> build_member_copy(const session::CoreState& state, const RebuildFolders& folders,
                                                const NewCopy& copy) {
  auto doc = vault_core::load_vault_doc(folders.vault);
  if (!doc) return std::unexpected(FfiError::from_core_error(std::move(doc.error())));
  auto created =
      vault_core::manager::VaultManager::create(folders.new_folder, copy.rewrap.keys, doc->display_name, state.clock());
  if (!created) return std::unexpected(FfiError::from_core_error(std::move(created.error())));
  if (auto saved = account_store::save_key_slot(folders.new_folder, copy.rewrap.slot); !saved) return saved;
  for (const std::string_view name : kept_files)
    if (auto copied = copy_kept_file(folders.vault / name, folders.new_folder / name); !copied) return copied;
  // The vault id is carried over from the old marker, but the key check is computed from the new
  // key, so the marker matches the key this copy is built around.
  const sv::Marker marker{copy.marker.shared_vault_id, crypto_core::shared_vault_key_check(copy.new_key)};
  if (auto marked = write_marker(folders.new_folder, marker); !marked) return marked;
  // The secrets were loaded through the old session and are stored here with the new keys, which
  // are the ones the rebuilt vault opens with.
  return api::sync::persist_sync_secrets(folders.new_folder, copy.rewrap.keys, copy.secrets);
}

CoreResult<void> open_rebuilt_vault(session::CoreState& state, std::string_view vault_id, const RebuildFolders& folders,
                                    crypto_core::VaultKeys keys) {
  // After the swap the regular vault path holds the new copy, which is why the new keys fit here.
  auto opened = vault_core::manager::VaultManager::open(folders.vault, state.clock());
  if (!opened) return std::unexpected(FfiError::from_core_error(std::move(opened.error())));
  if (auto inserted =
          state.insert_session(std::string(vault_id), session::Session{std::move(*opened), std::move(keys)});
      !inserted)
    return std::unexpected(std::move(inserted.error()));
  return {};
}

// Steps after the swap that roll back on failure: open, pull, carry over.
CoreResult<void> fill_rebuilt_vault(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                    std::string_view vault_id, const RebuildFolders& folders,
                                    crypto_core::VaultKeys keys, OldContent old) {
  // The session has to be in the state first: the sync, the version listing and the item copy
  // below all reach the vault by its id.
  if (auto opened = open_rebuilt_vault(state, vault_id, folders, std::move(keys)); !opened) return opened;
  const std::string id(vault_id);
  if (auto pulled = api::sync::run_vault_sync(state, held, id, {}, false); !pulled)
    return std::unexpected(std::move(pulled.error()));
  // Listed after the pull, so the comparison sees what the remote really delivered; listed
  // earlier, it would make nearly everything look missing.
  auto now = pulled_versions(state, vault_id);
  if (!now) return std::unexpected(std::move(now.error()));
  return session::copy_items_into_vault(state, vault_id, carried_items(std::move(old), *now),
                                        session::MissingItemIds::keep);
}

}  // namespace

CoreResult<void> rebuild_with_new_key(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                      std::string_view vault_id, const sv::Marker& marker,
                                      const base::SecretKey32& new_key) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  // Secrets and rewrapped keys are obtained before anything is written, so a failure up to here
  // needs no cleanup.
  auto secrets = api::sync::load_sync_secrets(state, vault_id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  auto rewrap = new_vault_keys(state, vault_id, new_key);
  if (!rewrap) return std::unexpected(std::move(rewrap.error()));
  const RebuildFolders folders = rebuild_folders(*data, vault_id, vault_core::time::now_ms(state.clock()));
  // No error check is needed: a failed first read comes back empty, and catch_up then reads
  // everything at the cost of a longer time without a session.
  OldContent first = read_old_content(state, vault_id, folders.vault);
  if (auto built = build_member_copy(state, folders, NewCopy{*rewrap, marker, new_key, *secrets}); !built) {
    (void)remove_tree(folders.new_folder);
    return std::unexpected(std::move(built.error()));
  }
  // From here on the vault has no session in the state, so each failure path below must put the
  // old one back.
  auto kept = state.take_session(vault_id);
  // Two cases share the cleanup: an error from the state is passed on, while a vault that was
  // locked in the meantime gives NotUnlocked.
  if (!kept || !*kept) {
    (void)remove_tree(folders.new_folder);
    if (!kept) return std::unexpected(std::move(kept.error()));
    return std::unexpected(FfiError::NotUnlocked{});
  }
  // Must come before the swap, while the kept session still reads the folder it was opened on.
  auto old = catch_up(**kept, std::move(first));
  if (!old) {
    (void)state.insert_session(std::string(vault_id), std::move(**kept));
    (void)remove_tree(folders.new_folder);
    return std::unexpected(std::move(old.error()));
  }
  if (auto swapped = swap_vault_folders(folders); !swapped) {
    (void)state.insert_session(std::string(vault_id), std::move(**kept));
    return std::unexpected(std::move(swapped.error()));
  }
  // The rewrapped keys and the old items are moved in and are gone afterwards; a rollback relies
  // on the kept session and the old folder instead.
  if (auto filled = fill_rebuilt_vault(state, held, vault_id, folders, std::move(rewrap->keys), std::move(*old));
      !filled) {
    // Undoes both halves, folders and session, which is why the old folder must survive until the
    // fill has succeeded.
    roll_back_rebuild(state, vault_id, folders, std::move(**kept));
    return filled;
  }
  // A failed push does not undo the rebuild: the carried items are already in the new local vault,
  // so the failure is logged and the call still succeeds. The old folder goes after this, and with
  // it the way back.
  if (auto pushed = api::sync::run_vault_sync(state, held, std::string(vault_id), {}, true); !pushed)
    base::log_line("[Orbalen] shared vault rebuild: push carried-over changes failed: " +
                   failure_debug(pushed.error()));
  (void)remove_tree(folders.old_folder);
  return {};
}

}  // namespace safecore::api::shared_vault
