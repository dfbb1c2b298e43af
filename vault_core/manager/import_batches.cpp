#include "vault_core/manager/import_batches.hpp"

#include <utility>

#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/import/lastpass/import.hpp"
#include "vault_core/import/one_pif/import.hpp"
#include "vault_core/import/one_pux/import.hpp"

namespace vault_core::manager {

VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> archive) {
  return vault.run_batch(keys, [&] { return import::one_pux::import_bundle(vault, keys, archive); });
}

VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               import::one_pux::OpenedBundle bundle) {
  return vault.run_batch(keys, [&] { return import::one_pux::import_opened(vault, keys, std::move(bundle)); });
}

VaultResult<ImportResultDto> import_1pif_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::string_view text) {
  return vault.run_batch(keys, [&] { return import::one_pif::import_text(vault, keys, text); });
}

VaultResult<ImportResultDto> import_bitwarden_batch(const VaultManager& vault, const VaultKeys& keys,
                                                    std::string_view text) {
  return vault.run_batch(keys, [&] { return import::bitwarden::import_json(vault, keys, text); });
}

VaultResult<ImportResultDto> import_cxf_batch(const VaultManager& vault, const VaultKeys& keys, std::string_view text) {
  return vault.run_batch(keys, [&] { return import::cxf::import_document(vault, keys, text); });
}

VaultResult<ImportResultDto> import_lastpass_batch(const VaultManager& vault, const VaultKeys& keys,
                                                   std::string_view text) {
  return vault.run_batch(keys, [&] { return import::lastpass::import_csv(vault, keys, text); });
}

VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> database, std::string_view password,
                                               std::optional<std::span<const std::uint8_t>> key_file) {
  return vault.run_batch(keys, [&] { return import::kdbx::import_entries(vault, keys, database, password, key_file); });
}

VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               const import::kdbx::Database& database) {
  return vault.run_batch(keys, [&] { return import::kdbx::import_opened(vault, keys, database); });
}

}  // namespace vault_core::manager
