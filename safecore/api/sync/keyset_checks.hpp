// The keyset bundle of a synced personal vault ("<vault uuid>/keyset.bundle")
// around a round: before it, a refusal to sync into another account's
// storage and the publication of a rotation this device made; after it, the
// bundle made sure of, this device's newer master password pushed, or the
// newer one of another device adopted.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/ffi_error.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// The prefix the UI recognises to offer rejoining a vault rotated elsewhere.
using sync_core::vault_rekeyed_text;
// The error of a vault whose keys another device rotated, however it was
// reached (the round's keyset check or this device's pending publication).
bool is_vault_rekeyed(const FfiError& error);
inline constexpr std::string_view lan_peer_unpublished_text = "lan peer has not published a vault yet";

// The rotation's publication journal ("sync.rekey.publish.json").
struct RekeyJournal {
  std::int64_t rekeyed_at = 0;
  std::optional<std::int64_t> remote_rekeyed_at_before;
  friend bool operator==(const RekeyJournal&, const RekeyJournal&) = default;
};
// The object form (keys in any order, others ignored) or the two-element
// array; none for anything else.
std::optional<RekeyJournal> parse_rekey_journal(std::string_view text);
// None when the file is missing, unreadable or does not parse.
std::optional<RekeyJournal> read_rekey_journal(const std::filesystem::path& vault_folder);

std::optional<base::Uuid> parse_vault_uuid(const std::optional<std::string>& text);

// ForeignVault when the storage holds another account's vault and nothing
// shows this vault belongs there; a check that cannot be made passes.
std::expected<void, FfiError> check_foreign_vault(const sync_core::RemoteStore& store, const base::Uuid& vault_uuid,
                                                  std::string_view provider);

// Runs the journal's pending publication, if any; the "vault_rekeyed"
// Corrupted error (journal kept) when another device rotated meanwhile.
std::expected<void, FfiError> publish_pending_rekey(session::CoreState& state, std::string_view vault_id,
                                                    const std::filesystem::path& vault_folder,
                                                    const base::Uuid& vault_uuid, const sync_core::RemoteStore& store);
// Wipes the vault's remote area and publishes a first bundle of the new keys.
std::expected<void, FfiError> publish_rekeyed_keyset(session::CoreState& state, std::string_view vault_id,
                                                     const std::filesystem::path& vault_folder,
                                                     const base::Uuid& vault_uuid, const sync_core::RemoteStore& store,
                                                     std::int64_t rekeyed_at);
// Never fails (each failure is logged); true when another device's newer
// master password was adopted.
bool reconcile_keyset_after_sync(session::CoreState& state, const std::filesystem::path& vault_folder,
                                 const base::Uuid& vault_uuid, const sync_core::RemoteStore& store);
// The next version of the bundle, from this device's account and key slot.
std::expected<void, FfiError> push_keyset_bundle(session::CoreState& state, const std::filesystem::path& data_dir,
                                                 const std::filesystem::path& vault_folder,
                                                 const base::Uuid& vault_uuid, const sync_core::RemoteStore& store,
                                                 std::string_view vault_id);

}  // namespace safecore::api::sync
