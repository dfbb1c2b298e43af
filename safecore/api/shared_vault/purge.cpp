/*
 * Lists the whole store and deletes, one by one, the files under the vault's folder other than the
 * member list and its signature.
 */
#include "safecore/api/shared_vault/purge.hpp"

#include <string>
#include <string_view>

#include "safecore/api/sync/provider_state.hpp"

namespace safecore::api::shared_vault {

std::expected<void, FfiError> purge_remote_vault_files(const sync_core::RemoteStore& store,
                                                       const base::Uuid& shared_vault_id) {
  // The closing slash matters: without it, a sibling whose name merely begins with the id would
  // match too.
  const std::string prefix = shared_vault_id.to_string() + "/";
  const std::string list_path = prefix + "members.json";
  const std::string signature_path = list_path + ".sig";
  auto listed = store.list();
  if (!listed) return std::unexpected(api::sync::vault_error_from_sync(std::move(listed.error())));
  for (const auto& entry : *listed) {
    // Leading slashes are dropped for the comparison alone; the delete below uses the path exactly
    // as the store listed it.
    std::string_view path = entry.path;
    while (path.starts_with('/')) path.remove_prefix(1);
    if (!path.starts_with(prefix) || path == list_path || path == signature_path) continue;
    if (auto deleted = store.delete_file(entry.path); !deleted)
      return std::unexpected(api::sync::vault_error_from_sync(std::move(deleted.error())));
  }
  return {};
}

}  // namespace safecore::api::shared_vault
