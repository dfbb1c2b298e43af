// The keyset bundle ("keyset.bundle" in a vault's remote folder): the account
// key set and the vault's key slot, so that a device knowing only the master
// password can join, with two sealed tags that bind the bundle's version and
// its password material to a holder of the vault's keys. Nothing here
// unwraps a key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "sync_core/error.hpp"
#include "sync_core/remote_store.hpp"
#include "sync_core/sealer.hpp"

namespace sync_core {

inline constexpr std::string_view keyset_bundle_file_name = "keyset.bundle";

struct KeysetBundle {
  static constexpr std::uint16_t current_schema_version = 2;
  std::uint16_t schema_version = current_schema_version;
  base::Uuid vault_id{};
  std::uint64_t bundle_version = 0;
  std::int64_t pushed_at = 0;  // Unix ms; 0 before 1970
  base::Uuid pushed_by{};
  crypto_core::AccountKeySet account;
  crypto_core::VaultKeySlot keyslot;
  std::optional<std::string> version_tag;  // Base64 of the sealed version tag text
  std::optional<std::int64_t> rekeyed_at;
  std::optional<std::int64_t> password_changed_at;
  std::optional<std::string> account_tag;  // Base64 of the sealed account tag text
  friend bool operator==(const KeysetBundle&, const KeysetBundle&) = default;
};

// "<vault id>/keyset.bundle".
std::string keyset_bundle_path(const base::Uuid& vault_id);

// Compact JSON; absent optional fields are left out.
SyncResult<std::vector<std::uint8_t>> encode_keyset_bundle(const KeysetBundle& bundle);
// A reader error is Serialization with the reader's message.
SyncResult<KeysetBundle> decode_keyset_bundle(std::string_view json);

// Gets and checks a bundle: the schema (at most 2), then that the bundle, its
// key slot and (when given) the expected id name the vault and that account
// and key slot name the same account. Tags are not checked. A missing bundle
// is the store's RemoteNotFound.
SyncResult<KeysetBundle> fetch_keyset_bundle(const RemoteStore& store, const base::Uuid& vault_id,
                                             const std::optional<base::Uuid>& expected_vault_id = std::nullopt);

std::string version_tag_text(const base::Uuid& vault_id, std::uint64_t bundle_version, std::int64_t pushed_at);
// BLAKE3 over the compact kdf and wrapped_ark records, in hex: the password
// material only.
std::string account_digest(const crypto_core::AccountKeySet& account);
std::string account_tag_text(const base::Uuid& vault_id, std::uint64_t bundle_version, std::int64_t password_changed_at,
                             const crypto_core::AccountKeySet& account);
// Seals a tag text and gives its Base64 form.
SyncResult<std::string> make_keyset_tag(std::string_view text, const SyncSealer& sealer);

// True for a tag that opens to this bundle's own version tag text, false for
// no tag; any other tag is DataCorrupted.
SyncResult<bool> verify_keyset_version_tag(const KeysetBundle& bundle, const SyncSealer& sealer);

struct AccountTagCheck {
  bool verified = false;
  std::int64_t password_changed_at = 0;  // the bundle's; meaningful only when verified
};
// Never fails: a missing, damaged or foreign tag is simply not verified.
AccountTagCheck verify_account_tag(const KeysetBundle& bundle, const SyncSealer& sealer);

// Same KDF parameters and salt, and the same wrapped account root key.
bool same_password_material(const crypto_core::AccountKeySet& a, const crypto_core::AccountKeySet& b);

}  // namespace sync_core
