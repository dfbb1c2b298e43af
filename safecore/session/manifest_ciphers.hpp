// The two ways the sync engine seals and opens a vault's sync manifest: with
// the keys of an unlocked session, or with keys held while a vault is being
// set up from sync storage. Both seal the manifest as an item envelope under
// the sync manifest's pseudo item id, so a sealed manifest never opens as an
// item, nor an item as a manifest.
#pragma once

#include <string>

#include "crypto_core/keys.hpp"
#include "safecore/session/state.hpp"
#include "safecore/sync/manifest_cipher.hpp"

namespace safecore::session {

// Applies the session access rule on every call and uses the session's keys
// under the sessions lock. An FfiError on the way (NotUnlocked, a crypto
// failure) is reported as Unavailable "manifest decrypt: " / "manifest
// encrypt: " and the error's debug form.
class SessionManifestCipher final : public sync::ManifestCipher {
 public:
  SessionManifestCipher(CoreState& state, std::string vault_id) : state_(state), vault_id_(std::move(vault_id)) {}

  std::expected<std::vector<std::uint8_t>, sync::SyncError> seal(std::span<const std::uint8_t> plain) const override;
  std::expected<base::SecretBytes, sync::SyncError> open(std::span<const std::uint8_t> sealed) const override;

 private:
  CoreState& state_;
  std::string vault_id_;
};

// No access rule and no lock; a crypto failure is SyncError::Crypto.
class KeyManifestCipher final : public sync::ManifestCipher {
 public:
  explicit KeyManifestCipher(const crypto_core::VaultKeys& keys) : keys_(keys) {}

  std::expected<std::vector<std::uint8_t>, sync::SyncError> seal(std::span<const std::uint8_t> plain) const override;
  std::expected<base::SecretBytes, sync::SyncError> open(std::span<const std::uint8_t> sealed) const override;

 private:
  const crypto_core::VaultKeys& keys_;
};

}  // namespace safecore::session
