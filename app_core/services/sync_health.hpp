// What a sync status means for the badge, the health card and the status
// labels, and the two tests that recognise the recovery errors in any
// error text. Synchronous, no core calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QDateTime>

#include "app_core/services/sync_service.hpp"

namespace app_core::services {

enum class SyncState : std::uint8_t { Synced, Syncing, Offline, Error, Attention, LocalOnly };

enum class SyncWarningKind : std::uint8_t { NotUploaded, NotDownloaded, Deferred, RemoteFolderMissing };

// The remote holds another account's vault: adopt it and merge. Tested on
// the error's text form; none is empty text.
bool is_foreign_vault_error(std::optional<std::string_view> error_text) noexcept;
// The vault's keys were rotated on another device: rejoin with the new password.
bool is_vault_rekeyed_error(std::optional<std::string_view> error_text) noexcept;

// The kind of a warning the UI shows, or none.
std::optional<SyncWarningKind> sync_warning_kind(std::string_view warning) noexcept;

// A LAN sync whose paired computer is not answering.
bool lan_peer_offline(const SyncStatus* status) noexcept;

// now − last success, never negative; none without a status or a success.
std::optional<std::chrono::milliseconds> since_last_success(const SyncStatus* status, const QDateTime& now);

// The badge state; never `Offline`, which only the badge itself shows.
SyncState sync_state_of(const SyncStatus* status, bool syncing = false) noexcept;

}  // namespace app_core::services
