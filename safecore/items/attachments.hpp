// Files attached to a live item: added (at most 52,428,800 bytes), read
// back and removed. Each add or removal raises the item's version by one.
#pragma once

#include <optional>
#include <string_view>

#include "base/secret.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using VaultArg = std::optional<std::string_view>;  // absent: the active vault

CoreResult<api::vault::AttachmentDto> add_attachment(session::CoreState& state, std::string_view item_id,
                                                     std::string_view filename, std::string_view mime_type,
                                                     const base::SecretBytes& data, VaultArg vault_id);
CoreResult<base::SecretBytes> read_attachment(session::CoreState& state, std::string_view item_id,
                                              std::string_view attachment_id, VaultArg vault_id);
CoreResult<void> remove_attachment(session::CoreState& state, std::string_view item_id, std::string_view attachment_id,
                                   VaultArg vault_id);

}  // namespace safecore::items
