// The member list's rules: who may change it, the fresh shared-vault key on
// every revocation, the canonical bytes that are signed, and which changes
// between the list a device last accepted and a newer one it may accept.
// Plain computations on values; nothing here touches a file or a store.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "crypto_core/sealing.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace vault_core::shared_vault {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// One user's access to one shared vault, in memory only; the key is wiped
// when replaced and when dropped.
struct SharedVaultAccess {
  std::string user_id;  // the acting user
  MemberList members;
  base::Uuid shared_vault_id{};
  base::SecretKey32 vault_key;
};

// Equal lengths, A-Z folded to a-z, every other byte exact.
bool user_ids_equal(std::string_view a, std::string_view b) noexcept;

const MemberEntry* find_member(const MemberList& list, std::string_view user_id) noexcept;
bool has_member(const MemberList& list, std::string_view user_id) noexcept;

// URL-safe Base64 without padding, strict; and its text.
VaultResult<base::SecretBytes> decode_key_text(std::string_view text);
std::string key_text(std::span<const std::uint8_t> bytes);

VaultResult<SharedVaultAccess> create_with_owner(std::string owner, const crypto_core::X25519PublicKey& x25519_public,
                                                 const Ed25519PublicKey& ed25519_public,
                                                 const base::Clock& clock = base::system_clock());

VaultResult<MemberEntry> add_member(SharedVaultAccess& access, std::string user_id,
                                    const crypto_core::X25519PublicKey& x25519_public,
                                    const Ed25519PublicKey& ed25519_public, MemberRole role,
                                    const base::Clock& clock = base::system_clock());

// Removes the user and seals a fresh key to everyone left. An access that
// returned an error is to be discarded.
VaultResult<void> hard_revoke(SharedVaultAccess& access, std::string_view user_id,
                              const base::Clock& clock = base::system_clock());

// The compact text that is signed and uploaded.
std::string canonical_bytes(const MemberList& list);

VaultResult<crypto_core::Ed25519Signature> sign_member_list(const SharedVaultAccess& access,
                                                            const crypto_core::SigningKey& signer);

// Any failure is SignatureInvalid.
VaultResult<void> verify_member_list(const MemberList& list, const crypto_core::Ed25519Signature& signature,
                                     const crypto_core::VerifyingKey& key);

// Not listed: InvalidArgument "members list does not include you"; a sealed
// key that is no 81-byte envelope or does not open: InvalidData "members
// list: your sealed key does not open". Neither is a wrong password.
VaultResult<SharedVaultAccess> open_as_member(MemberList list, std::string_view user_id,
                                              const base::SecretKey32& x25519_secret);

inline constexpr std::string_view transition_refused = "members list transition refused: ";

// Holds of every list: exactly one owner.
VaultResult<void> check_single_owner(const MemberList& list);
// What a newer list may change of the last accepted one: the owner stays the
// same user with the same keys, a user in both lists keeps both keys, and
// the same version means the same canonical bytes. InvalidData naming the rule.
VaultResult<void> check_transition(const MemberList& cached, const MemberList& fetched);

}  // namespace vault_core::shared_vault
