// The plain documents of a shared vault on a remote store (member list,
// identities, invitations) and this device's anchor against a rolled-back
// member list. Signatures are carried, never made or checked, here; the
// shared-vault code signs exactly the bytes the encoders below produce.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "sync_core/error.hpp"
#include "sync_core/remote_store.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace sync_core {

using DocSignature = std::array<std::uint8_t, 64>;

// The member list and identity records are the vault component's.
using vault_core::shared_vault::IdentityDoc;
using vault_core::shared_vault::MemberEntry;
using vault_core::shared_vault::MemberList;
using vault_core::shared_vault::MemberRole;

struct InviteEntry {
  base::Uuid shared_vault_id{};
  std::string invited_by;
  std::string name_sealed_b64;
  std::int64_t invited_at = 0;
  friend bool operator==(const InviteEntry&, const InviteEntry&) = default;
};

struct LocalMembersVersion {
  std::uint64_t last_seen_version = 0;
  std::int64_t last_seen_at = 0;
  friend bool operator==(const LocalMembersVersion&, const LocalMembersVersion&) = default;
};

template <class Doc>
struct SignedDoc {
  Doc doc;
  DocSignature signature{};
};

// "<id>/members.json" and "<id>/members.json.sig".
std::string members_doc_path(const base::Uuid& shared_vault_id);
std::string members_sig_path(const base::Uuid& shared_vault_id);
// ASCII letters, digits and "+-._@" stay; every other character becomes "_".
std::string safe_doc_key(std::string_view user_id);

// The exact bytes that are signed and stored.
std::string encode_member_list_compact(const MemberList& list);
std::string encode_identity_doc_pretty(const IdentityDoc& doc);
std::string encode_invites_pretty(const std::vector<InviteEntry>& invites);
std::string encode_local_members_version(const LocalMembersVersion& anchor);

SyncResult<void> encode_member_list(const RemoteStore& store, const base::Uuid& expected_id, const MemberList& list,
                                    const DocSignature& signature);
SyncResult<SignedDoc<MemberList>> fetch_member_list(const RemoteStore& store, const base::Uuid& shared_vault_id);
SyncResult<void> publish_identity_doc(const RemoteStore& store, const IdentityDoc& doc, const DocSignature& signature);
SyncResult<SignedDoc<IdentityDoc>> fetch_identity_doc(const RemoteStore& store, std::string_view user_id);

// Empty when the invitee has no list.
SyncResult<std::vector<InviteEntry>> fetch_invites(const RemoteStore& store, std::string_view invitee);
// Replaces the entry of the same shared vault (moving it to the end).
SyncResult<void> record_invite(const RemoteStore& store, std::string_view invitee, InviteEntry entry);
// Writes nothing when the vault is not listed; deletes the list when it empties.
SyncResult<void> remove_invite(const RemoteStore& store, std::string_view invitee, const base::Uuid& shared_vault_id);

// A remote version below the last seen one is a rollback.
SyncResult<void> check_members_version(std::optional<std::uint64_t> last_seen, std::uint64_t remote_version);
// "<dir>/shared_vaults/<id>/last_seen_members_version.json"; none when absent.
SyncResult<std::optional<std::uint64_t>> read_last_seen_members_version(const std::filesystem::path& dir,
                                                                        const base::Uuid& shared_vault_id);
SyncResult<void> write_last_seen_members_version(const std::filesystem::path& dir, const base::Uuid& shared_vault_id,
                                                 std::uint64_t version,
                                                 const base::Clock& clock = base::system_clock());

}  // namespace sync_core

template <>
struct base::json::Record<sync_core::InviteEntry> {
  using T = sync_core::InviteEntry;
  static constexpr std::string_view name = "InviteEntry";
  static constexpr auto fields =
      std::make_tuple(required("shared_vault_id", &T::shared_vault_id), required("invited_by", &T::invited_by),
                      required("name_sealed_b64", &T::name_sealed_b64), required("invited_at", &T::invited_at));
};

template <>
struct base::json::Record<sync_core::LocalMembersVersion> {
  using T = sync_core::LocalMembersVersion;
  static constexpr std::string_view name = "LocalMembersVersion";
  static constexpr auto fields =
      std::make_tuple(required("last_seen_version", &T::last_seen_version), required("last_seen_at", &T::last_seen_at));
};
