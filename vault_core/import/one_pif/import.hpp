// The 1PIF importer: one JSON record per line, separator lines between them.
// Each record is reshaped into a 1PUX item and goes through the same
// conversion; the items are created one by one through the vault manager.
#pragma once

#include <string_view>

#include "vault_core/error.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/manager/items_already_here.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::one_pif {

// InvalidData with the no-records text when no line holds JSON at all.
// With a journal, each item's id is in it before the item is written. An
// item `known` holds is left out.
VaultResult<ImportResultDto> import_text(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                         std::string_view text, Language language,
                                         manager::ImportJournal* journal = nullptr,
                                         manager::ItemsAlreadyHere* known = nullptr);

// The record in the 1PUX item form; a record that is not an object gives an
// item with nothing in it.
base::json::Value item_object(const base::json::Value& record);

}  // namespace vault_core::import::one_pif
