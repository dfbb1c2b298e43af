#include "safecore/api/shared_vault/refresh.hpp"

#include <algorithm>
#include <utility>

#include "base/log.hpp"
#include "crypto_core/key_check.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/folder_swap.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/purge.hpp"
#include "safecore/api/shared_vault/rebuild.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/sync_services.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;
using sync_core::engine::SyncReport;

namespace {

// What the membership step acts on once the vault is known to be shared.
struct SharedCopy {
  const api::sync::TargetVault& target;
  const sv::Marker& marker;
  const IdentityVault& identity;
  const std::string& my_user_id;
};

CoreResult<base::SecretKey32> listed_key(session::CoreState& state, const SharedCopy& copy,
                                         const sv::MemberList& fetched) {
  auto identity = unlock_identity(state, copy.identity);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto access = sv::open_as_member(fetched, copy.my_user_id, identity->x25519_secret);
  if (!access) return std::unexpected(FfiError::InvalidCredentials{});
  return std::move(access->vault_key);
}

// Rebuilds when the list's key for this user is not the one the folder is
// encrypted under. An unchanged sealed text needs no identity at all.
CoreResult<void> follow_key(session::CoreState& state, const api::sync::VaultRoundHold& held, const SharedCopy& copy,
                            const sv::MemberList& fetched, const sv::MemberEntry& mine) {
  const auto cached = cached_wrapped_key(
      read_members_cache(copy.identity.folder, copy.marker.shared_vault_id).value_or(sv::MemberList{}),
      copy.my_user_id);
  if (cached && *cached == mine.wrapped_vault_key_b64) return {};
  auto key = listed_key(state, copy, fetched);
  if (!key) return std::unexpected(std::move(key.error()));
  if (crypto_core::shared_vault_key_check(*key) == copy.marker.key_check) return {};
  return rebuild_with_new_key(state, held, copy.target.id, copy.marker, *key);
}

// A removal of this device cut short. Published: the remote copy is
// replaced by this one and the invitation withdrawn, as the removal would
// have done. Never published: the vault goes back to the listed key with its
// local changes.
CoreResult<void> settle_pending_removal(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                        const SharedCopy& copy, const sync_core::RemoteStore& store,
                                        const sv::MemberList& fetched, const RekeyPending& pending) {
  auto key = listed_key(state, copy, fetched);
  if (!key) return std::unexpected(std::move(key.error()));
  const std::string listed_check = crypto_core::shared_vault_key_check(*key);
  if (listed_check != copy.marker.key_check) {
    if (auto rebuilt = rebuild_with_new_key(state, held, copy.target.id, copy.marker, *key); !rebuilt) return rebuilt;
  } else if (listed_check == pending.key_check) {
    if (auto purged = purge_remote_vault_files(store, copy.marker.shared_vault_id); !purged)
      return std::unexpected(std::move(purged.error()));
    // The next round must upload every item again, not only changed ones.
    (void)remove_path(copy.target.folder / api::sync::local_manifest_file_name);
    if (pending.member_user_id) withdraw_invitation(store, *pending.member_user_id, copy.marker.shared_vault_id);
  }
  // The vault folder is now the one the removal settled on: the previous
  // content it left beside it is deleted, as the removal would have done.
  drop_old_folders(copy.target.folder);
  drop_rekey_pending(copy.identity.folder, copy.marker.shared_vault_id);
  return {};
}

// The titles of the items of the copy whose file is not the one its last
// round agreed on with the store (changed or made here since), sorted. An
// unreadable copy names none: the removal goes ahead all the same.
std::vector<std::string> unsynced_titles(session::CoreState& state, const api::sync::TargetVault& target) {
  session::AgreedBlobs agreed;
  if (auto text = read_file(target.folder / api::sync::local_manifest_file_name))
    if (auto manifest = sync_core::manifest::decode_sync_manifest(*text))
      for (const auto& item : manifest->items)
        if (!item.is_deleted() && !item.is_purged()) agreed[item.id] = item.blob_hash;
  std::vector<std::string> titles;
  auto changed = session::export_items_changed_since(state, target.id, agreed);
  if (!changed) {
    base::log_line("[Orbalen] unsynced changes of a removed shared vault unknown: " + changed.error().describe());
    return titles;
  }
  for (const auto& item : *changed) titles.emplace_back(item.payload.title.view());
  std::ranges::sort(titles);
  return titles;
}

CoreResult<void> finish_refresh(const IdentityVault& identity, const VerifiedMemberList& verified) {
  if (auto cached = write_members_cache(identity.folder, verified.list, verified.signature); !cached)
    return std::unexpected(std::move(cached.error()));
  return {};
}

// Steps 4 to 11: nothing here runs a sync round.
CoreResult<void> refresh_shared_copy(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                     const api::sync::TargetVault& target, const sv::Marker& marker) {
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  auto store = open_vault_sync_store(state, target.id, target.folder);
  if (!store) return std::unexpected(std::move(store.error()));
  // Trusted: a list chained neither to the cache nor to a pin must not be
  // able to remove this copy or hand it a key.
  auto verified = fetch_verified_member_list(identity->folder, **store, marker.shared_vault_id, FirstContact::Trusted);
  if (!verified && upload_recorded_list_signature(identity->folder, **store, marker.shared_vault_id))
    verified = fetch_verified_member_list(identity->folder, **store, marker.shared_vault_id, FirstContact::Trusted);
  if (!verified) return std::unexpected(std::move(verified.error()));
  const sv::MemberEntry* mine = sv::find_member(verified->list, *user_id);
  if (mine == nullptr) {
    // Read while the copy and its session are still here: the notice names them.
    std::vector<std::string> unsynced = unsynced_titles(state, target);
    if (auto forgotten = forget_shared_vault_copy(state, target.id, marker, *identity); !forgotten)
      return std::unexpected(std::move(forgotten.error()));
    return std::unexpected(FfiError::SharedVaultRemoved{std::move(unsynced)});
  }
  const SharedCopy copy{target, marker, *identity, *user_id};
  if (const auto pending = read_rekey_pending(identity->folder, marker.shared_vault_id)) {
    if (auto settled = settle_pending_removal(state, held, copy, **store, verified->list, *pending); !settled)
      return settled;
    return finish_refresh(*identity, *verified);
  }
  if (auto followed = follow_key(state, held, copy, verified->list, *mine); !followed)
    return std::unexpected(std::move(followed.error()));
  return finish_refresh(*identity, *verified);
}

CoreResult<void> make_identity_vault_active(session::CoreState& state, std::string_view vault_id,
                                            const IdentityVault& identity) {
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(std::move(active.error()));
  if (*active != vault_id) return {};
  const std::string next = identity.vault_id != vault_id ? identity.vault_id : std::string("default");
  if (auto set = state.set_active_vault_id(next); !set) return std::unexpected(std::move(set.error()));
  return {};
}

}  // namespace

bool vault_is_shared(std::string_view vault_id) {
  auto folder = vault_dir(vault_id);
  return folder && is_shared_vault(*folder);
}

std::optional<std::string> cached_wrapped_key(sv::MemberList list, std::string_view user_id) {
  const sv::MemberEntry* entry = sv::find_member(list, user_id);
  if (entry == nullptr) return std::nullopt;
  return entry->wrapped_vault_key_b64;
}

CoreResult<void> forget_shared_vault_copy(session::CoreState& state, std::string_view vault_id,
                                          const sv::Marker& marker, const IdentityVault& identity) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto moved = make_identity_vault_active(state, vault_id, identity); !moved) return moved;
  if (auto closed = state.close_session(vault_id); !closed) return std::unexpected(std::move(closed.error()));
  const std::filesystem::path folder = *data / vault_id;
  auto slot = account_store::load_key_slot(folder);
  if (can_examine(folder))
    if (auto removed = remove_tree(folder); !removed)
      return std::unexpected(FfiError::from_io_error(std::move(removed.error())));
  if (slot)
    if (auto dropped = account_store::remove_vault_entry(*data, slot->vault_id); !dropped)
      return std::unexpected(std::move(dropped.error()));
  (void)remove_tree(shared_dir(identity.folder, marker.shared_vault_id));
  return {};
}

CoreResult<SyncReport> refresh_memberships(session::CoreState& state, const std::optional<std::string>& vault_id,
                                           const api::sync::ConflictDecisions& decisions) {
  auto target = api::sync::resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  const api::sync::VaultRoundHold held = api::sync::hold_vault_rounds(target->folder);
  return refresh_memberships(state, held, target->id, decisions);
}

CoreResult<SyncReport> refresh_memberships(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                           const std::string& vault_id, const api::sync::ConflictDecisions& decisions) {
  auto target = api::sync::resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  if (vault_is_shared(target->id)) {
    if (auto marker = read_marker(target->folder)) {
      if (auto refreshed = refresh_shared_copy(state, held, *target, *marker); !refreshed)
        return std::unexpected(std::move(refreshed.error()));
    }
  }
  return api::sync::run_vault_sync(state, held, target->id, decisions, true);
}

}  // namespace safecore::api::shared_vault
