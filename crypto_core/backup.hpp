// Backup encryption: a key from the export password alone, one sealed header
// and any number of sealed parts, all bound to the export's KDF parameters.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/kdf.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

struct BackupKey {
  base::SecretKey32 key;
  KdfParams kdf;  // what the key was derived with
};

// A fresh salt and `cost` (callers other than tests keep the default).
std::expected<BackupKey, CryptoError> new_backup_key(std::string_view password, const KdfCost& cost = account_kdf_cost);

// Checks the magic before any key derivation.
std::expected<BackupKey, CryptoError> backup_key_from_password(std::string_view password,
                                                               const EncryptedBundle& bundle);

std::expected<EncryptedBundle, CryptoError> seal_backup_header(const BackupKey& key,
                                                               std::span<const std::uint8_t> header);
std::expected<base::SecretBytes, CryptoError> open_backup_header(const base::SecretKey32& key,
                                                                 const EncryptedBundle& bundle);

std::expected<SealedBlob, CryptoError> seal_backup_part(const BackupKey& key, std::span<const std::uint8_t> part_id,
                                                        std::span<const std::uint8_t> plaintext);
std::expected<base::SecretBytes, CryptoError> open_backup_part(const BackupKey& key,
                                                               std::span<const std::uint8_t> part_id,
                                                               const SealedBlob& sealed);

// The magic followed by the KDF encoding: 68 bytes.
std::array<std::uint8_t, 68> backup_aad_prefix(const KdfParams& kdf);

}  // namespace crypto_core
