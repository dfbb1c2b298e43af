// Small steps that several item operations share inside a session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/session.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::items {

// The item's manifest entry, trashed and archived ones included; NotFound
// when the manifest has none.
vault_core::VaultResult<vault_core::ItemMetadata> manifest_entry(const session::Session& session, const base::Uuid& id);

// How a failure of the disk names the item being written: its title in
// quotes, else its id.
std::string item_name(std::string_view title, const base::Uuid& id);
// The item named in the session as item_name names it, its id when the
// manifest has no entry for it.
std::string item_name(const session::Session& session, const base::Uuid& id);

// A failure of the disk while the item was written names it.
template <class T>
CoreResult<T> naming_item(CoreResult<T> result, std::string name) {
  if (result) return result;
  const FfiError* error = result.error().ffi_error();
  if (error == nullptr || !error->is<FfiError::DiskFailed>()) return result;
  return std::unexpected(FfiError(*error).naming_item(std::move(name)));
}

// Views of an optional vault id argument as with_session_or_active takes it.
inline std::optional<std::string_view> vault_arg(const std::optional<std::string>& vault_id) {
  if (!vault_id) return std::nullopt;
  return std::string_view(*vault_id);
}

}  // namespace safecore::items
