// Sharing the unlocked vault with the user's other devices on the local
// network: starting the LAN server (and, for the default share folder,
// making that folder the vault's own sync target), reading its state for
// the settings screen, and stopping it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "generated/safecore/api/sync/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lan_sync/server/https_listener.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

inline constexpr std::string_view lan_state_folder_name = "lan-server";
inline constexpr std::string_view lan_share_folder_name = "lan-share";

// What a server start uses besides the arguments (tests move the clock and
// shorten the connection limits).
struct LanServerOptions {
  const base::Clock* clock = nullptr;  // the system clock when null
  lan_sync::server::ConnectionLimits limits{};
};

CoreResult<LanServerInfoDto> start_lan_sync_server(session::CoreState& state,
                                                   const std::optional<std::string>& share_folder,
                                                   const std::optional<std::string>& vault_id,
                                                   const LanServerOptions& options = {});
CoreResult<LanServerInfoDto> lan_sync_server_status(session::CoreState& state);
CoreResult<void> stop_lan_sync_server(session::CoreState& state, const std::optional<std::string>& vault_id);

}  // namespace safecore::api::sync
