// An item body and its transfer record, both ways. Each record variant
// carries a fixed subset of its body's fields; the fields it leaves out are
// listed by keep_fields_the_record_lacks.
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

// An edit sent through the record cannot hold the fields the record leaves
// out (an identity's gender, date of birth, nationality and address; a Wi-Fi
// network's security and hidden flag; a database's type and connection
// string; four licence fields): they are taken from the stored body when the
// kind did not change, so an edit never wipes them.
void keep_fields_the_record_lacks(vault_core::ItemBody& edited, const vault_core::ItemBody& stored);

}  // namespace safecore::items
