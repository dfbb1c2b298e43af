// An item body and its transfer record, both ways. Each record variant
// carries every field its body stores, so what an import kept is shown.
#pragma once

#include <expected>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/types/item_body.hpp"

namespace safecore::items {

api::vault::ItemBodyDto body_to_dto(const vault_core::ItemBody& body);

// The body of the record's kind, the fields it does not carry left empty.
// Project links and references are checked here: a blank stage is "stage is
// empty", a blank variable key "variable key is empty", an id that is no UUID
// "invalid uuid: ...", a value that is neither a literal alone nor both
// reference parts "variable value must be either literal or
// ref_item_id+ref_field" (all InvalidInput; environments before variables).
std::expected<vault_core::ItemBody, FfiError> body_from_dto(const api::vault::ItemBodyDto& dto);

// Fields that the edit forms have no room for (an identity's gender, date of
// birth, nationality and address; a Wi-Fi network's security; a database's
// type and connection string; four licence fields) are taken from the stored
// body when an edit leaves them absent and the kind did not change, so an
// edit never wipes them; a Wi-Fi network's hidden flag, which no form sets,
// always stays as stored.
void keep_fields_the_record_lacks(vault_core::ItemBody& edited, const vault_core::ItemBody& stored);

}  // namespace safecore::items
