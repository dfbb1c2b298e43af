// The import formats' batch functions: each runs its importer inside one
// batch of the vault manager, so the items' files are flushed in one round
// and the manifest written once for each part of the import (a hundred
// saves, or a quarter of the vault once it is larger) and at the end,
// instead of for every item. The Bitwarden, Credential Exchange, LastPass
// and KeePass imports (and the saved logins the UI read from a browser's
// CSV) hand their items to an ImportWriter, which seals and
// writes them a group at a time on a few threads and saves each group as
// one: a part is then a hundred groups. An import that meets a full or read-only disk
// fails with that error and is taken back whole, its earlier parts
// included: the vault is as it was before the import, nothing half-written,
// and importing the file again later makes no duplicates. A kill ends the
// same way: the import's journal (import_journal.hpp) names its items, and
// the next unlock takes them back; the 1PUX and 1PIF imports, which create
// their items one by one, take their ids from the journal. Every format
// leaves out what the vault held before the import began
// (items_already_here.hpp), counted under one line. The caller has
// checked the input for emptiness and found the unlocked vault.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/l10n/message_source.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::one_pux {
struct OpenedBundle;
}
namespace vault_core::import::kdbx {
struct Database;
}

namespace vault_core::manager {

// Every message of an import is in `language`.
VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> archive, base::l10n::Language language);
VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               import::one_pux::OpenedBundle bundle, base::l10n::Language language);
VaultResult<ImportResultDto> import_1pif_batch(const VaultManager& vault, const VaultKeys& keys, std::string_view text,
                                               base::l10n::Language language);
VaultResult<ImportResultDto> import_bitwarden_batch(const VaultManager& vault, const VaultKeys& keys,
                                                    std::string_view text, base::l10n::Language language);
VaultResult<ImportResultDto> import_cxf_batch(const VaultManager& vault, const VaultKeys& keys, std::string_view text,
                                              base::l10n::Language language);
VaultResult<ImportResultDto> import_lastpass_batch(const VaultManager& vault, const VaultKeys& keys,
                                                   std::string_view text, base::l10n::Language language);
VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> database, std::string_view password,
                                               std::optional<std::span<const std::uint8_t>> key_file,
                                               base::l10n::Language language);
VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               const import::kdbx::Database& database, base::l10n::Language language);
VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               import::kdbx::Database&& database, base::l10n::Language language);
// Items read elsewhere (the logins of a browser's CSV export, which the UI
// reads), stored as an import of their own: those the vault holds already
// are skipped and counted.
VaultResult<ImportResultDto> import_items_batch(const VaultManager& vault, const VaultKeys& keys,
                                                std::vector<ItemPayload> items, base::l10n::Language language);

}  // namespace vault_core::manager
