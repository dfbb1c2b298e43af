// The list record of an item, built in one place from its manifest entry for
// every listing, search, lookup and item write; and the filter conversion of
// item listings. Nothing here decrypts an item.
#pragma once

#include <expected>
#include <string>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore {

// "login", "secure_note", ... by kind.
std::string item_kind_name(vault_core::ItemKind kind);

// The entry's summary with vault_id absent. supports_two_factor tells whether
// the entry's host belongs to a site of the two-factor directory.
api::vault::ItemSummary item_summary(const vault_core::ItemMetadata& entry);

// The vault layer's filter; a kind that is none of the kind names exactly is
// InvalidInput "unknown item_type: " and the kind as sent.
std::expected<vault_core::manager::ItemListFilter, FfiError> convert_item_filter(const api::vault::ItemFilter& filter);

}  // namespace safecore
