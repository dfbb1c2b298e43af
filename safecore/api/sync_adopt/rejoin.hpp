// Rejoining a vault whose keys were rotated on another device: the data
// folder is replaced by a fresh join of the same vault, opened with the new
// master password, and this computer's changes that had not been synced are
// written into it. A vault this computer serves to its LAN peers keeps its
// share folder and LAN server state across the swap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "generated/safecore/api/rekey/records.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/sync_services.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::rekey {

inline constexpr std::string_view rejoin_share_infix = ".rejoin-lan-share-";
inline constexpr std::string_view rejoin_server_infix = ".rejoin-lan-server-";
inline constexpr std::string_view lan_share_missing_text = "lan share folder missing";

// The three siblings of the data folder a rejoin may fill, named with one
// millisecond value.
struct RejoinBackups {
  std::filesystem::path data;
  std::filesystem::path share;
  std::filesystem::path server;
};
RejoinBackups rejoin_backups(const std::filesystem::path& data_folder, std::int64_t ms);

CoreResult<RejoinResult> rejoin_rekeyed_vault(session::CoreState& state, const base::SecretString& master_password,
                                              const std::optional<std::string>& vault_id,
                                              const sync::LanServerOptions& lan_options = {});

// The vault's items changed since its last sync: every live or archived
// item the local sync manifest does not hold at its version (no readable
// manifest: every one).
CoreResult<std::vector<session::ExportedItem>> read_local_manifest(session::CoreState& state,
                                                                   const std::string& vault_id);

}  // namespace safecore::api::rekey
