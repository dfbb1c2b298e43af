// The Bitwarden importer: an unencrypted JSON export read in one pass, each
// item becoming a login, secure note, card or identity with its custom
// fields, its folder as a tag and its favourite mark.
#pragma once

#include <string_view>

#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::bitwarden {

// Serialization with the reader's text (problem, line and column) when the
// export does not read; nothing has been created then.
VaultResult<ImportResultDto> import_json(std::string_view text, const CreateItem& create, Language language);

VaultResult<ImportResultDto> import_json(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                         std::string_view text, Language language);

}  // namespace vault_core::import::bitwarden
