// What a sync status means for the badge, the health card and the status
// labels, read from the kinds the core gave its last error and warnings.
// Synchronous, no core calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QDateTime>

#include "app_core/services/sync_service.hpp"

namespace app_core::services {

enum class SyncState : std::uint8_t { Synced, Syncing, Offline, Error, Attention, LocalOnly };

// The remote holds another account's vault: adopt it and merge.
bool is_foreign_vault(const SyncStatus* status) noexcept;
// The vault's keys were rotated on another device: rejoin with the new password.
bool is_vault_rekeyed(const SyncStatus* status) noexcept;

// A LAN sync whose paired computer is not answering.
bool lan_peer_offline(const SyncStatus* status) noexcept;

// now − last success, never negative; none without a status or a success.
std::optional<std::chrono::milliseconds> since_last_success(const SyncStatus* status, const QDateTime& now);

// The badge state; never `Offline`, which only the badge itself shows.
SyncState sync_state_of(const SyncStatus* status, bool syncing = false) noexcept;

}  // namespace app_core::services
