/*
 * Seals and opens kept records under a key that is derived anew on each call from the VMK and the
 * labels' context, so nothing opens unless the same labels are given both times.
 */
#include "crypto_core/kept_seal.hpp"

#include "crypto_core/blake3.hpp"

namespace crypto_core {

namespace {

base::SecretKey32 kept_key(const VaultKeys& keys, const KeptLabels& labels) {
  base::SecretKey32 key;
  blake3::derive_key(labels.context, keys.vmk.bytes(), key.mutable_bytes());
  return key;
}

std::span<const std::uint8_t> aad_bytes(const KeptLabels& labels) {
  return {reinterpret_cast<const std::uint8_t*>(labels.aad.data()), labels.aad.size()};
}

}  // namespace

std::expected<SealedBlob, CryptoError> seal_kept(const VaultKeys& keys, const KeptLabels& labels,
                                                 std::span<const std::uint8_t> plaintext) {
  return seal_blob(kept_key(keys, labels), plaintext, aad_bytes(labels));
}

std::optional<base::SecretBytes> open_kept(const VaultKeys& keys, const KeptLabels& labels, const SealedBlob& sealed) {
  auto opened = open_blob(kept_key(keys, labels), sealed, aad_bytes(labels));
  // Every failure of open_blob becomes an empty optional, so callers handle altered bytes just
  // like a wrong key.
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

}  // namespace crypto_core
