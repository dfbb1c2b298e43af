// The bridge's functions of moving items between vaults, on the process's state.
#include <utility>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/moves/item_moves.hpp"

namespace safecore::api::vault {

// `source` is a view into `from_vault_id`, which is held by value and so lives until the move
// returns. A missing source vault is passed on as nullopt, not replaced here.
std::expected<std::string, FfiError> move_item(std::string item_id, std::optional<std::string> from_vault_id,
                                               std::string to_vault_id) {
  std::optional<std::string_view> source;
  if (from_vault_id) source = *from_vault_id;
  return ffi_result(moves::move_item(session::core_state(), item_id, source, to_vault_id));
}

// Both vaults must be named here, unlike in move_item, where the source may be left out.
std::expected<std::uint32_t, FfiError> move_all_items(std::string source_vault_id, std::string target_vault_id) {
  return ffi_result(moves::move_all_items(session::core_state(), source_vault_id, target_vault_id));
}

}  // namespace safecore::api::vault
