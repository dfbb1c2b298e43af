// Small steps that several item operations share inside a session.
#pragma once

#include <optional>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/session/session.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::items {

// The item's manifest entry, trashed and archived ones included; NotFound
// when the manifest has none.
vault_core::VaultResult<vault_core::ItemMetadata> manifest_entry(const session::Session& session, const base::Uuid& id);

// Views of an optional vault id argument as with_session_or_active takes it.
inline std::optional<std::string_view> vault_arg(const std::optional<std::string>& vault_id) {
  if (!vault_id) return std::nullopt;
  return std::string_view(*vault_id);
}

}  // namespace safecore::items
