/*
 * Starts, reports on and stops one LAN sync server that is held in a slot shared by the three
 * operations, so each locks that slot before touching the server. A start first resolves the
 * vault, reads its published id, settles the share folder and may write a sync configuration; then
 * it takes the lock and creates or reuses the server. A stop drops the server first and looks at
 * the vault's configuration afterwards. The overloads without a state parameter run the same
 * operations on the process's core state and convert their results for the bridge.
 */
#include "safecore/api/sync/lan_server_control.hpp"

#include <utility>

#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/server/lan_address.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

namespace lan_control_detail {

using lan_sync::server::LanSyncServer;

// Stands for a slot lock that gave no guard. Without the guard the server pointer must not be
// read, so callers return this at once.
CoreFailure slot_poisoned() { return FfiError::Internal{std::string(lan_sync::server::lan_server_poisoned)}; }

// The vault's published id, read from its descriptor under its session.
CoreResult<std::string> served_vault_uuid(session::CoreState& state, const std::string& vault_id) {
  // The lambda spells out its return type because one path returns an unexpected error and the
  // other a string, which could not be deduced together. The argument picks the session, while the
  // returned id comes from the vault's own document.
  return state.with_session(vault_id, [](session::Session& session) -> std::expected<std::string, FfiError> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(FfiError::from_core_error(std::move(doc.error())));
    return doc->vault_id.to_string();
  });
}

// Strips the six ASCII blanks from both ends and leaves inner ones alone, so " /srv/my share\n"
// becomes "/srv/my share". Text made of blanks alone comes back empty, which share_folder_of
// treats as no request.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A requested folder is returned as typed apart from the trimming, and is not created here. With
// no request, or a blank one, the folder inside the vault is used and created first.
CoreResult<fs::path> share_folder_of(const fs::path& vault_folder, const std::optional<std::string>& requested) {
  if (requested) {
    std::string folder = trimmed(*requested);
    if (!folder.empty()) return fs::path(folder);
  }
  fs::path folder = vault_folder / lan_share_folder_name;
  if (auto created = create_folder_tree(folder); !created)
    return std::unexpected(FfiError::from_io_error(std::move(created.error())));
  return folder;
}

// The default share folder becomes the vault's sync target when the vault
// has none yet.
CoreResult<void> default_sync_config(const fs::path& vault_folder, const fs::path& share_folder) {
  // The comparison works on path text and does not touch the disk: "/v/a/../lan-share" equals
  // "/v/lan-share", but a symbolic link to that folder does not. A share folder elsewhere leaves
  // the vault's configuration alone.
  if (share_folder.lexically_normal() != (vault_folder / lan_share_folder_name).lexically_normal()) return {};
  const fs::path config_path = vault_folder / sync_config_file_name;
  auto existing = read_sync_config(config_path);
  // A configuration that cannot be read is an error and not the same as having none; otherwise the
  // write below could replace settings that still exist.
  if (!existing) return std::unexpected(std::move(existing.error()));
  // Whatever provider the vault already uses wins, so starting the server does not move a vault
  // away from its present sync target.
  if (*existing) return {};
  SyncConfig config;
  // This exact name matters later: stop_lan_sync_server compares with it to decide whether to turn
  // sync off, and the store factory opens folder_path as a local folder for it.
  config.provider = "lan_share";
  config.conflict_policy = "lww";
  config.folder_path = share_folder.string();
  if (auto written = write_sync_config(config_path, config); !written)
    return std::unexpected(std::move(written.error()));
  return {};
}

// Accepts null for a stopped server; port, pairing code and certificate then keep the record's
// defaults, while the host is filled in either way. Callers hold the slot lock during the call, so
// the server cannot be replaced while it is read.
LanServerInfoDto info_of(const LanSyncServer* server) {
  LanServerInfoDto info;
  info.running = server != nullptr;
  if (server != nullptr) {
    info.port = server->port();
    info.pairing_code = server->pairing_code();
    info.cert_der_b64 = server->cert_der_b64();
  }
  info.host = lan_sync::server::local_lan_address();
  return info;
}

}  // namespace lan_control_detail

CoreResult<LanServerInfoDto> start_lan_sync_server(session::CoreState& state,
                                                   const std::optional<std::string>& share_folder,
                                                   const std::optional<std::string>& vault_id,
                                                   const LanServerOptions& options) {
  using namespace lan_control_detail;
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  // Read before the slot is locked, so a vault whose session or document is unavailable refuses
  // the start without disturbing a server that already runs.
  auto published = served_vault_uuid(state, target->id);
  if (!published) return std::unexpected(std::move(published.error()));
  auto folder = share_folder_of(target->folder, share_folder);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto configured = default_sync_config(target->folder, *folder); !configured)
    return std::unexpected(std::move(configured.error()));

  auto slot = lan_sync::server::lan_server_slot().lock();
  if (!slot) return std::unexpected(slot_poisoned());
  // A reference into the guarded slot, valid while the guard above lives. Assigning to it is what
  // keeps the new server alive after this function returns.
  std::unique_ptr<LanSyncServer>& running = **slot;
  // A running server is kept with the folder, clock and limits it was started with. The steps
  // after this block still apply to it: a second start sets the vault id, advertises again and
  // asks for a new pairing code.
  if (!running) {
    const base::Clock& clock = options.clock != nullptr ? *options.clock : base::system_clock();
    auto started = LanSyncServer::start(*folder, target->folder / lan_state_folder_name, clock, options.limits);
    if (!started) return std::unexpected(std::move(started.error()));
    running = std::move(*started);
  }
  running->set_vault_id(std::move(*published));
  running->advertise();
  if (auto code = running->new_pairing_code(); !code) return std::unexpected(std::move(code.error()));
  return info_of(running.get());
}

CoreResult<LanServerInfoDto> lan_sync_server_status(session::CoreState& /*state*/) {
  auto slot = lan_sync::server::lan_server_slot().lock();
  if (!slot) return std::unexpected(lan_control_detail::slot_poisoned());
  return lan_control_detail::info_of((**slot).get());
}

CoreResult<void> stop_lan_sync_server(session::CoreState& state, const std::optional<std::string>& vault_id) {
  {
    // The inner scope releases the lock before the vault work below. The server is already gone by
    // then, so an unknown vault or an unreadable configuration gives an error but does not keep
    // the server running.
    auto slot = lan_sync::server::lan_server_slot().lock();
    if (!slot) return std::unexpected(lan_control_detail::slot_poisoned());
    (**slot).reset();
  }
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto config = read_sync_config(target->folder / sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  // Sync is turned off just for a vault that syncs through the share folder; one set to "webdav",
  // for example, keeps its settings. Passing the resolved id keeps both steps on the same vault
  // even if the active vault changes in between.
  if (*config && (*config)->provider == "lan_share") return disable_sync(state, target->id);
  return {};
}

// ---- Bridge functions 85, 183 and 185.

std::expected<LanServerInfoDto, FfiError> lan_sync_server_status() {
  return ffi_result(lan_sync_server_status(session::core_state()));
}

std::expected<LanServerInfoDto, FfiError> start_lan_sync_server(std::optional<std::string> share_folder,
                                                                std::optional<std::string> vault_id) {
  return ffi_result(start_lan_sync_server(session::core_state(), share_folder, vault_id));
}

std::expected<void, FfiError> stop_lan_sync_server(std::optional<std::string> vault_id) {
  return ffi_result(stop_lan_sync_server(session::core_state(), vault_id));
}

}  // namespace safecore::api::sync
