#include "safecore/api/shared_vault/rebuild.hpp"

#include <string>

namespace safecore::api::shared_vault {

CoreResult<void> rebuild_with_new_key(session::CoreState&, const api::sync::VaultRoundHold&, std::string_view,
                                      const vault_core::shared_vault::Marker&, const base::SecretKey32&) {
  // Until the rebuild exists the vault stays on its key and is not synced:
  // a round under the old key would mix two keys in one remote copy.
  return std::unexpected(FfiError::Unavailable{"shared vault rebuild is not available yet"});
}

}  // namespace safecore::api::shared_vault
