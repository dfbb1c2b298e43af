/*
 * Carries a vault's identity secret over from the old vault keys to the new ones by opening the
 * wrapped secret and sealing it again.
 */
#include "safecore/api/rotation/identity_secret.hpp"

#include "crypto_core/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/json_files.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

std::expected<void, FfiError> reseal_identity_secret(const fs::path& vault_folder,
                                                     const crypto_core::VaultKeys& old_keys,
                                                     const crypto_core::VaultKeys& new_keys) {
  auto wrapped = api::shared_vault::read_wrapped_identity(vault_folder);
  if (!wrapped) return std::unexpected(std::move(wrapped.error()));
  // A vault without an identity secret has nothing to carry over: that is success, and no file is
  // created.
  if (!*wrapped) return {};
  auto identity = crypto_core::open_identity_secret(**wrapped, old_keys);
  if (!identity) return std::unexpected(FfiError::from_crypto_error(identity.error()));
  auto resealed = crypto_core::seal_identity_secret(*identity, new_keys);
  if (!resealed) return std::unexpected(FfiError::from_crypto_error(resealed.error()));
  // Written only once opening and sealing have both succeeded, so a crypto error leaves the folder
  // as it was.
  return write_json_file(vault_folder / identity_secret_file_name, *resealed, base::json::Layout::pretty);
}

}  // namespace safecore::api::rotation
