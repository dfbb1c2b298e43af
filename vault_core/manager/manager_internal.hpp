// Shared by the sources of the vault handle; not part of its interface.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "base/random.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

// The handle's four locks with what each guards. When held together they
// are taken in this order: batch, index, signing, verifying.
struct VaultManager::Locks {
  std::mutex batch_mutex;
  std::optional<ManifestPayload> batch_manifest;
  std::uint32_t pending_saves = 0;

  std::mutex index_mutex;
  SessionIndex index;

  std::mutex signing_mutex;
  std::optional<crypto_core::SigningKey> signing_key;

  std::mutex verifying_mutex;
  std::optional<crypto_core::VerifyingKey> verifying_key;
};

// The manifest is sealed like an item whose id is the nil UUID.
inline constexpr crypto_core::RawId manifest_seal_id{};

inline VaultError random_failure(const base::RandomError&) {
  return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng));
}

inline base::Uuid vault_uuid(const VaultKeys& keys) { return base::Uuid{keys.vault_id}; }

// Whether the record is the one of this item in this vault: a genuine file
// copied under another item's name, or from another vault, is not.
inline bool record_belongs(const ItemRecord& record, const base::Uuid& id, const VaultKeys& keys) {
  return record.id == id && record.vault_id == vault_uuid(keys);
}

}  // namespace vault_core::manager
