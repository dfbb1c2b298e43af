/*
 * Turns a password into a backup key and uses it to seal or open one header and parts told apart
 * by an id. new_backup_key starts an export, and backup_key_from_password derives the key again
 * from the parameters stored in a bundle. Header and parts share that key but differ in associated
 * data: the header uses the bare prefix, while a part adds a label and its id.
 */
#include "crypto_core/backup.hpp"

#include <algorithm>

#include "crypto_core/aad.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {

namespace {

// The associated data is built from the constant magic, not from bundle.magic, so without this
// comparison a changed magic field would go unnoticed when the blob is opened.
std::expected<void, CryptoError> check_magic(const EncryptedBundle& bundle) {
  if (bundle.magic != labels::backup_magic)
    return std::unexpected(CryptoError::invalid_argument("bundle magic mismatch"));
  return {};
}

std::vector<std::uint8_t> part_aad(const KdfParams& kdf, std::span<const std::uint8_t> part_id) {
  return AadBuilder().add(backup_aad_prefix(kdf)).add(labels::backup_part).add(part_id).take();
}

}  // namespace

std::array<std::uint8_t, 68> backup_aad_prefix(const KdfParams& kdf) {
  std::array<std::uint8_t, 68> prefix{};
  std::copy(labels::backup_magic.begin(), labels::backup_magic.end(), prefix.begin());
  const auto encoding = kdf_encoding(kdf);
  // Magic and encoding together must come to 68 bytes: std::copy checks no bounds, and a shorter
  // pair would leave zeros at the end.
  std::copy(encoding.begin(), encoding.end(), prefix.begin() + labels::backup_magic.size());
  return prefix;
}

std::expected<BackupKey, CryptoError> new_backup_key(std::string_view password, const KdfCost& cost) {
  auto kdf = new_kdf_params(cost);
  if (!kdf) return std::unexpected(kdf.error());
  auto key = derive_password_key(password, *kdf);
  if (!key) return std::unexpected(key.error());
  return BackupKey{std::move(*key), std::move(*kdf)};
}

std::expected<BackupKey, CryptoError> backup_key_from_password(std::string_view password,
                                                               const EncryptedBundle& bundle) {
  if (auto ok = check_magic(bundle); !ok) return std::unexpected(ok.error());
  // Nothing here tests the key against the blob, so success does not mean the password was right;
  // that shows only when something is opened.
  auto key = derive_password_key(password, bundle.kdf);
  if (!key) return std::unexpected(key.error());
  return BackupKey{std::move(*key), bundle.kdf};
}

std::expected<EncryptedBundle, CryptoError> seal_backup_header(const BackupKey& key,
                                                               std::span<const std::uint8_t> header) {
  auto sealed = seal_blob(key.key, header, backup_aad_prefix(key.kdf));
  if (!sealed) return std::unexpected(sealed.error());
  return EncryptedBundle{std::string(labels::backup_magic), key.kdf, std::move(*sealed)};
}

std::expected<base::SecretBytes, CryptoError> open_backup_header(const base::SecretKey32& key,
                                                                 const EncryptedBundle& bundle) {
  if (auto ok = check_magic(bundle); !ok) return std::unexpected(ok.error());
  // The prefix is rebuilt from the bundle's own parameters, so they must encode to the same bytes
  // as at sealing.
  return open_blob(key, bundle.blob, backup_aad_prefix(bundle.kdf));
}

std::expected<SealedBlob, CryptoError> seal_backup_part(const BackupKey& key, std::span<const std::uint8_t> part_id,
                                                        std::span<const std::uint8_t> plaintext) {
  return seal_blob(key.key, plaintext, part_aad(key.kdf, part_id));
}

std::expected<base::SecretBytes, CryptoError> open_backup_part(const BackupKey& key,
                                                               std::span<const std::uint8_t> part_id,
                                                               const SealedBlob& sealed) {
  // The parameters come from the key and the id from the caller, since the prefix built here takes
  // neither from the blob; both must match those used in seal_backup_part.
  return open_blob(key.key, sealed, part_aad(key.kdf, part_id));
}

}  // namespace crypto_core
