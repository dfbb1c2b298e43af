// Running a sync of one vault for the UI and showing how the last ones went:
// the round's report as the UI's sync log, the outcome recorded in the
// vault's sync health record, and the vault's status from its configuration
// and that record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/uuid.hpp"
#include "generated/safecore/api/sync/records.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lan_sync/mdns/mdns_service.hpp"
#include "sync_core/engine/context.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// The UI's names for the engine's counts and conflict kinds.
SyncLogDto sync_log_of(const sync_core::engine::SyncReport& report);
std::string conflict_kind_text(sync_core::engine::ConflictKind kind);

// One round (a locked vault records nothing), its outcome recorded when the
// vault has a configuration. A paired LAN computer that no longer answers is
// looked for by its fingerprint; found elsewhere, the round runs once more
// there, and the new address stays only when that round succeeds.
CoreResult<SyncLogDto> sync_now_with_decisions(session::CoreState& state, const std::optional<std::string>& vault_id,
                                               const ConflictDecisions& decisions);
CoreResult<SyncLogDto> sync_now_with_decisions(session::CoreState& state, const std::optional<std::string>& vault_id,
                                               const ConflictDecisions& decisions,
                                               const lan_sync::mdns::PeerDiscovery& discover);
// Creates the device id file when it is missing.
CoreResult<SyncStatusDto> get_sync_status(session::CoreState& state, const std::optional<std::string>& vault_id);
// A configured vault's remote store, opened with its sealed secrets, and the
// vault's own id as its remote names it; "not configured" is an error.
struct ConfiguredRemote {
  RemoteStorePtr store;
  base::Uuid vault_uuid{};
};
CoreResult<ConfiguredRemote> open_configured_remote(session::CoreState& state, const std::string& vault_id,
                                                    const std::filesystem::path& folder);
// After a key rotation: the rotated key set published, then a sync.
CoreResult<void> publish_rekey_and_sync(session::CoreState& state, const std::string& vault_id,
                                        std::int64_t rekeyed_at);

}  // namespace safecore::api::sync
