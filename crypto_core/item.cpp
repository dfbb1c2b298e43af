/*
 * Seals and opens item payloads with two layers of keys. Sealing draws a random key, wraps it
 * under the vault's ikek and encrypts the payload with it, either at once or through a piecewise
 * sealer; opening checks the version, unwraps the key and then decrypts. Both layers carry the
 * vault and item ids as associated data, so a record opens only under the ids it was sealed with.
 */
#include "crypto_core/item.hpp"

#include "crypto_core/aad.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/record_version.hpp"
#include "crypto_core/wrap.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {

// Sealing and opening both build their associated data here, so a change of label or field order
// makes existing records unreadable.
std::vector<std::uint8_t> item_key_wrap_aad(const RawId& vault_id, const RawId& item_id) {
  return AadBuilder().add(labels::item_key_wrap).add(vault_id).add(item_id).take();
}

std::vector<std::uint8_t> item_blob_aad(const RawId& vault_id, const RawId& item_id) {
  return AadBuilder().add(labels::item_blob).add(vault_id).add(item_id).take();
}

namespace {

// Every seal has a key of its own, kept in the record wrapped under the vault's item key.
struct FreshItemKey {
  base::SecretKey32 key;
  WrappedKey wrapped;
};

// The key is returned both bare, for encrypting the payload now, and wrapped, for the record. If
// either step fails no key is handed out.
std::expected<FreshItemKey, CryptoError> fresh_item_key(const RawId& item_id, const VaultKeys& keys) {
  auto item_key = random_key32();
  if (!item_key) return std::unexpected(item_key.error());
  auto wrapped = wrap_key(keys.ikek, *item_key, item_key_wrap_aad(keys.vault_id, item_id));
  if (!wrapped) return std::unexpected(wrapped.error());
  return FreshItemKey{std::move(*item_key), std::move(*wrapped)};
}

}  // namespace

std::expected<EncryptedItemBlob, CryptoError> seal_item(std::span<const std::uint8_t> payload, const RawId& item_id,
                                                        const VaultKeys& keys) {
  auto fresh = fresh_item_key(item_id, keys);
  if (!fresh) return std::unexpected(fresh.error());
  auto sealed = seal_blob(fresh->key, payload, item_blob_aad(keys.vault_id, item_id));
  if (!sealed) return std::unexpected(sealed.error());
  // Only the wrapped key moves into the record; the bare one stays in `fresh` and goes away with
  // it on return.
  return EncryptedItemBlob{EncryptedItemBlob::current_version, std::move(fresh->wrapped), std::move(*sealed)};
}

std::expected<ItemSealInPieces, CryptoError> begin_item_seal(const RawId& item_id, const VaultKeys& keys) {
  auto fresh = fresh_item_key(item_id, keys);
  if (!fresh) return std::unexpected(fresh.error());
  auto nonce = random_array<xchacha_nonce_size>();
  if (!nonce) return std::unexpected(nonce.error());
  XChaChaPieceSealer sealer(fresh->key, *nonce, item_blob_aad(keys.vault_id, item_id));
  // The head must carry the very nonce the sealer was given, since opening reads it from the
  // record. The ciphertext stays empty until the caller adds the pieces and the tag.
  EncryptedItemBlob head{EncryptedItemBlob::current_version, std::move(fresh->wrapped), SealedBlob{*nonce, {}}};
  return ItemSealInPieces{std::move(head), std::move(sealer)};
}

std::expected<base::SecretBytes, CryptoError> open_item(const EncryptedItemBlob& record, const RawId& item_id,
                                                        const VaultKeys& keys, base::SecretBytes room,
                                                        const PlaintextReader* read_beside_tag) {
  if (auto ok = check_record_version(record.version, EncryptedItemBlob::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  // A wrong item id or vault key already fails here, before the payload is touched.
  auto item_key = unwrap_key(keys.ikek, record.wrapped_item_key, item_key_wrap_aad(keys.vault_id, item_id));
  if (!item_key) return std::unexpected(item_key.error());
  return open_blob(*item_key, record.blob, item_blob_aad(keys.vault_id, item_id), std::move(room), read_beside_tag);
}

}  // namespace crypto_core
