// The bridge's functions of deleted vaults, on the process's state.
#include <utility>

#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/vault_deletion/operations.hpp"

namespace safecore::api::vaults {

// Expects the id of a vault, whereas purge_deleted_vault and restore_deleted_vault below expect a
// deleted_id. Both kinds are plain strings, so the compiler does not catch one used for the other.
std::expected<void, FfiError> delete_vault(std::string vault_id) {
  return ffi_result(vault_deletion::delete_vault(session::core_state(), vault_id));
}

std::expected<std::vector<DeletedVault>, FfiError> list_deleted_vaults() {
  return ffi_result(vault_deletion::list_deleted_vaults(session::core_state()));
}

std::expected<void, FfiError> purge_deleted_vault(std::string deleted_id) {
  return ffi_result(vault_deletion::purge_deleted_vault(session::core_state(), deleted_id));
}

// Unlike the purge, success carries a string, which the caller should take from the result and not
// assume equal to deleted_id.
std::expected<std::string, FfiError> restore_deleted_vault(std::string deleted_id) {
  return ffi_result(vault_deletion::restore_deleted_vault(session::core_state(), deleted_id));
}

}  // namespace safecore::api::vaults
