// api::vault::list_items_with_conflicts: the bridge's own body over the vault
// store's listing of kept conflict copies.
#include <string>
#include <utility>
#include <vector>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

// The ids of the items of the vault (the active one when absent) that have at
// least one kept conflict copy, in ascending order of their 16 bytes, which
// is also the order of their lower-case hyphenated texts.
std::expected<std::vector<std::string>, FfiError> list_items_with_conflicts(std::optional<std::string> vault_id) {
  auto listed = session::core_state().with_session_or_active(items::vault_arg(vault_id), [](session::Session& session) {
    return session.manager.sync_staging().list_items_with_conflicts();
  });
  if (!listed) return ffi_result(CoreResult<std::vector<std::string>>(std::unexpected(std::move(listed.error()))));
  std::vector<std::string> ids;
  ids.reserve(listed->size());
  for (const base::Uuid& id : *listed) ids.push_back(id.to_string());
  return ids;
}

}  // namespace safecore::api::vault
