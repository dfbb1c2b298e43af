// An item record's decrypted payload in its JSON value form, as the
// automatic conflict merge compares and merges it.
#pragma once

#include "base/json/value.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/item_record.hpp"

namespace vault_core {

// The value holds the payload's texts in wiping strings; the payload itself
// is wiped before this returns.
VaultResult<base::json::Value> payload_json_value(const crypto_core::VaultKeys& keys, const ItemRecord& record);

}  // namespace vault_core
