// Item encryption: each payload under its own fresh item key, the item key
// wrapped under the vault's IKEK. Also used for the vault's other sealed
// records, each under a 16-byte id its owner fixes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {

std::expected<EncryptedItemBlob, CryptoError> seal_item(std::span<const std::uint8_t> payload, const RawId& item_id,
                                                        const VaultKeys& keys);

// A seal whose payload is given in pieces (see XChaChaPieceSealer): `head`
// is the record with its fresh wrapped key and nonce and an empty
// ciphertext, which the sealer's pieces and then its tag make up. Sealing
// all of a payload this way gives what seal_item would under the same key
// and nonce.
struct ItemSealInPieces {
  EncryptedItemBlob head;
  XChaChaPieceSealer sealer;
};
std::expected<ItemSealInPieces, CryptoError> begin_item_seal(const RawId& item_id, const VaultKeys& keys);

// `room` and `read_beside_tag` as xchacha_open takes them.
std::expected<base::SecretBytes, CryptoError> open_item(const EncryptedItemBlob& record, const RawId& item_id,
                                                        const VaultKeys& keys, base::SecretBytes room = {},
                                                        const PlaintextReader* read_beside_tag = nullptr);

std::vector<std::uint8_t> item_key_wrap_aad(const RawId& vault_id, const RawId& item_id);
std::vector<std::uint8_t> item_blob_aad(const RawId& vault_id, const RawId& item_id);

}  // namespace crypto_core
