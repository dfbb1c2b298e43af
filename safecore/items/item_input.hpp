// The item content the UI sends for a create or an update, checked and made
// into an item payload. Pure: no file, no lock, no session.
#pragma once

#include <expected>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::items {

// The first failing check wins (InvalidInput): "title is empty" (blank after
// trimming; the title is stored untrimmed), "unknown custom field type: " and
// the type as sent, then the project checks of the body. Each custom field
// gets a new id. An SSH key body is completed (a new key when the private key
// is blank; public key, fingerprint and type from the private key). The
// flags the input does not carry are false, reminder and attachments empty.
std::expected<vault_core::ItemPayload, FfiError> item_input_to_payload(api::vault::ItemInput input);

}  // namespace safecore::items
