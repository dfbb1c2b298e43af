// What a key rotation does with sync: every synced vault is brought up to
// date with its remote before any key changes (noting the rotation time of
// the keyset bundle found there), and after the commit each one's new key
// set is published and synced again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "safecore/core_result.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::rotation {

struct RemoteRekeyedAt {
  std::string vault_id;
  std::optional<std::int64_t> rekeyed_at;  // of the remote keyset bundle; none without one
  friend bool operator==(const RemoteRekeyedAt&, const RemoteRekeyedAt&) = default;
};

// Syncs every synced vault; a shared vault's outcome is ignored, any other
// failure is Unavailable "rekey_needs_sync: <id>: <error>". One entry per
// synced personal vault, in listing order.
CoreResult<std::vector<RemoteRekeyedAt>> sync_vaults_first(session::CoreState& state,
                                                           const std::filesystem::path& data_dir);

// The rotated key set of each synced personal vault published and synced;
// one "<id>: <error>" per vault that failed (its publish marker stays).
std::vector<std::string> publish_rotated_vaults(session::CoreState& state, const std::filesystem::path& data_dir,
                                                std::int64_t rekeyed_at);

}  // namespace safecore::api::rotation
