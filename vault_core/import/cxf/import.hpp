// The Credential Exchange importer: every exported item yields at most one
// main item, whose kind follows from what it holds (login, card, Wi-Fi, API
// token, SSH key, secure note), and one custom item per usable passkey.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/cxf/records.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::cxf {

// Serialization with the reader's text (ending with line and column) when
// the document does not read; nothing has been created then.
VaultResult<ImportResultDto> import_document(std::string_view text, const CreateItem& create, Language language);

VaultResult<ImportResultDto> import_document(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                             std::string_view text, Language language);

// The main item first when there is one, then the passkey items in the order
// of "passkeys" (may be empty), and a line for each passkey left out and why.
struct ConvertedItem {
  std::vector<ItemPayload> payloads;
  std::vector<std::string> left_out;
};

// Fails only when the random source gives no id for a custom field.
VaultResult<ConvertedItem> convert_item(CxfItem item, Language language);

// A passkey as an item of its own, as this importer keeps each usable one;
// or, when it cannot be signed in with, the line that says it was left out.
VaultResult<std::variant<ItemPayload, std::string>> passkey_payload(CxfPasskey passkey, const OptionalText& item_title,
                                                                    const Texts& texts);

// Trimmed, or nothing when blank.
OptionalText non_blank(base::SecretString text);

}  // namespace vault_core::import::cxf
