// The published Credential Exchange Format (version 1): a header with
// accounts, each holding items whose credentials are typed parts
// ("basic-auth", "passkey", "totp", "note", "credit-card", "wifi", "api-key",
// "ssh-key", "custom-fields", ...) made of editable fields. Read into the
// flattened items the importer converts.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "vault_core/import/cxf/records.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::cxf {

// Whether the document is the published form (a header with "accounts")
// rather than the flattened one with "items".
bool is_published_document(const base::json::Value& document) noexcept;

struct PublishedItems {
  std::vector<CxfItem> items;
  // Per item (1-based, counted over every account), what was left out.
  std::vector<std::pair<std::size_t, std::string>> notes;
};

// The items of every account; collections become their items' tags. Fails
// with a text saying why the document cannot be read (another major version).
std::expected<PublishedItems, std::string> read_published(const base::json::Value& document, Language language);

}  // namespace vault_core::import::cxf
