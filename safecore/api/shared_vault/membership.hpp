// The member list between this device and the shared storage: fetched and
// verified against the last list this device accepted (signer, signature,
// transition rules, anti-rollback anchor), published after a change, and
// opened with this user's identity.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/signing.hpp"
#include "safecore/ffi_error.hpp"
#include "sync_core/remote_store.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace safecore::api::shared_vault {

// Whom a list may be signed by when this device has no cache of it yet.
enum class FirstContact {
  // Any entry of the list itself: enough to show a list.
  Listing,
  // This user (user id and both keys of "identity.json") or a user pinned
  // with both keys: what joining and the refresh act on.
  Trusted,
};

struct VerifiedMemberList {
  vault_core::shared_vault::MemberList list;
  crypto_core::Ed25519Signature signature{};
};

// Writes nothing; the caller stores the cache (and so the anchor) once it
// has acted on the list.
std::expected<VerifiedMemberList, FfiError> fetch_verified_member_list(const std::filesystem::path& identity_folder,
                                                                       const sync_core::RemoteStore& store,
                                                                       const base::Uuid& shared_vault_id,
                                                                       FirstContact first_contact);

// Signs, uploads the list and its signature, then writes the cache and anchor.
std::expected<void, FfiError> publish_member_list(const std::filesystem::path& identity_folder,
                                                  const sync_core::RemoteStore& store,
                                                  const crypto_core::SigningKey& signer,
                                                  const vault_core::shared_vault::SharedVaultAccess& access);

std::expected<vault_core::shared_vault::SharedVaultAccess, FfiError> open_membership(
    const std::filesystem::path& identity_folder, const sync_core::RemoteStore& store,
    const base::SecretKey32& x25519_secret, std::string_view user_id, const base::Uuid& shared_vault_id,
    FirstContact first_contact);

}  // namespace safecore::api::shared_vault
