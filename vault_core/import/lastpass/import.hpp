// The LastPass CSV importer: every data row becomes one new item, a secure
// note when its "url" is the note marker, otherwise a login.
#pragma once

#include <string_view>

#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::lastpass {

// Every problem of a row becomes a message. The import fails only on a file
// that is not a LastPass CSV at all, or holds a header and no rows.
VaultResult<ImportResultDto> import_csv(std::string_view text, const CreateItem& create, Language language);

VaultResult<ImportResultDto> import_csv(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                        std::string_view text, Language language);

}  // namespace vault_core::import::lastpass
