#include "safecore/api/sync/sync_now.hpp"

#include <utility>

#include "base/encoding.hpp"
#include "base/log.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/shared_vault/refresh.hpp"
#include "safecore/api/sync/keyset_checks.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/lan_sync/client/cert_verifiers.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/health.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;
namespace engine = sync_core::engine;

namespace {

// The failures the status screens explain by kind.
std::optional<sync_core::SyncProblem> sync_problem_of(const CoreFailure& failure) {
  const FfiError* error = failure.ffi_error();
  if (error == nullptr) return std::nullopt;
  if (error->is<FfiError::SyncStoreUnreadable>()) return sync_core::SyncProblem::store_manifest_unreadable;
  if (error->is<FfiError::ClockSkewed>()) return sync_core::SyncProblem::clock_skewed;
  if (error->is<FfiError::ForeignVault>()) return sync_core::SyncProblem::foreign_vault;
  if (error->is<FfiError::Unavailable>()) return sync_core::SyncProblem::backend_unavailable;
  if (is_vault_rekeyed(*error)) return sync_core::SyncProblem::vault_rekeyed;
  return std::nullopt;
}

std::optional<base::FfiErrorKind> recorded_variant(const CoreFailure& failure) {
  const FfiError* error = failure.ffi_error();
  if (error == nullptr) return std::nullopt;
  return base::ffi_error_kind_at(static_cast<std::size_t>(error->tag()));
}

base::ErrorCause recorded_cause(const CoreFailure& failure) {
  const FfiError* error = failure.ffi_error();
  return error == nullptr ? base::ErrorCause::None : error->cause();
}

std::optional<SyncProblemDto> sync_problem_dto(const std::optional<std::string>& name) {
  const auto problem = name ? sync_core::sync_problem_named(*name) : std::nullopt;
  if (!problem) return std::nullopt;
  switch (*problem) {
    case sync_core::SyncProblem::store_manifest_unreadable: return SyncProblemDto::store_manifest_unreadable;
    case sync_core::SyncProblem::clock_skewed: return SyncProblemDto::clock_skewed;
    case sync_core::SyncProblem::foreign_vault: return SyncProblemDto::foreign_vault;
    case sync_core::SyncProblem::vault_rekeyed: return SyncProblemDto::vault_rekeyed;
    case sync_core::SyncProblem::backend_unavailable: return SyncProblemDto::backend_unavailable;
  }
  return std::nullopt;
}

SyncWarningKindDto warning_kind_dto(engine::SyncWarningKind kind) {
  switch (kind) {
    case engine::SyncWarningKind::other: break;
    case engine::SyncWarningKind::not_uploaded: return SyncWarningKindDto::not_uploaded;
    case engine::SyncWarningKind::not_downloaded: return SyncWarningKindDto::not_downloaded;
    case engine::SyncWarningKind::deferred: return SyncWarningKindDto::deferred;
    case engine::SyncWarningKind::remote_folder_missing: return SyncWarningKindDto::remote_folder_missing;
  }
  return SyncWarningKindDto::other;
}

// One kind for each warning; a record written before kinds were kept gives `other`.
std::vector<SyncWarningKindDto> recorded_warning_kinds(const sync_core::SyncHealth& health) {
  std::vector<SyncWarningKindDto> kinds;
  kinds.reserve(health.last_warnings.size());
  for (std::size_t at = 0; at < health.last_warnings.size(); ++at)
    kinds.push_back(at < health.last_warning_kinds.size()
                        ? warning_kind_dto(sync_core::sync_warning_kind_named(health.last_warning_kinds[at]))
                        : SyncWarningKindDto::other);
  return kinds;
}

void record_outcome(const fs::path& folder, const CoreResult<engine::SyncReport>& outcome, const base::Clock& clock) {
  if (!metadata_readable(folder / sync_config_file_name)) return;
  if (!outcome) {
    const FfiError* error = outcome.error().ffi_error();
    // A locked vault says nothing about the remote: the last real attempt stays shown.
    if (error == nullptr || error->get_if<FfiError::NotUnlocked>() != nullptr) return;
  }
  auto recorded = outcome ? sync_core::record_sync_success(folder, *outcome, clock)
                          : sync_core::record_sync_failure(
                                folder, outcome.error().describe(), clock, sync_problem_of(outcome.error()),
                                recorded_variant(outcome.error()), recorded_cause(outcome.error()));
  if (!recorded) base::log_line("[Orbalen] record sync health failed: " + recorded.error().display());
}

std::optional<std::string> lan_fingerprint(const SyncConfig& config) {
  if (config.provider != "lan" || !config.lan_cert_der_b64) return std::nullopt;
  auto der = base::base64_decode(*config.lan_cert_der_b64, base::Base64Form::standard_padded);
  if (!der) return std::nullopt;
  return lan_sync::client::sha256_hex(*der);
}

SyncStatusDto status_of(const std::optional<SyncConfig>& config, const std::optional<sync_core::SyncHealth>& health,
                        const base::Uuid& device) {
  SyncStatusDto status;
  status.device_id = device.to_string();
  if (!config) return status;
  status.enabled = true;
  status.provider = config->provider;
  status.folder_path = config->folder_path;
  status.webdav_url = config->webdav_url;
  status.webdav_username = config->webdav_username;
  status.conflict_policy = config->conflict_policy;
  status.lan_cert_fingerprint = lan_fingerprint(*config);
  if (!health) return status;
  if (health->last_success_at && *health->last_success_at > 0) status.last_success_at = health->last_success_at;
  if (health->last_attempt_at > 0) status.last_attempt_at = health->last_attempt_at;
  status.last_error = health->last_error;
  status.last_warnings = health->last_warnings;
  status.last_warning_kinds = recorded_warning_kinds(*health);
  status.pending_conflicts = health->pending_conflicts;
  if (health->last_error) {
    status.last_error_kind = sync_problem_dto(health->last_error_kind);
    status.last_error_variant = health->last_error_variant;
    status.last_error_cause = health->last_error_cause;
  }
  status.clock_offset_minutes = health->clock_offset_minutes;
  return status;
}

}  // namespace

std::string conflict_kind_text(engine::ConflictKind kind) {
  switch (kind) {
    case engine::ConflictKind::EditEdit: return "both_edited";
    case engine::ConflictKind::DeleteEdit: return "local_deleted_remote_edited";
    case engine::ConflictKind::EditDelete: return "remote_deleted_local_edited";
  }
  return "both_edited";
}

SyncLogDto sync_log_of(const engine::SyncReport& report) {
  SyncLogDto log;
  log.started_at = report.started_at;
  log.finished_at = report.finished_at;
  log.uploaded = report.items_uploaded;
  log.downloaded = report.items_downloaded;
  log.local_trashed = report.deletions_applied;
  log.remote_trashed = report.deletions_uploaded;
  log.conflicts_resolved = report.conflicts_resolved;
  log.pending_conflicts = report.pending_conflicts;
  log.warnings = report.warnings;
  log.warning_kinds.reserve(report.warnings.size());
  for (std::size_t at = 0; at < report.warnings.size(); ++at)
    log.warning_kinds.push_back(warning_kind_dto(report.warning_kind(at)));
  log.conflicts.reserve(report.unresolved_conflicts.size());
  for (const auto& conflict : report.unresolved_conflicts)
    log.conflicts.push_back({conflict.id.to_string(), conflict_kind_text(conflict.kind), conflict.local.updated_at,
                             conflict.remote.updated_at, conflict.local.version, conflict.remote.version});
  log.no_changes = report.items_uploaded == 0 && report.items_downloaded == 0 && report.deletions_applied == 0 &&
                   report.deletions_uploaded == 0 && report.items_purged == 0 && report.purges_pushed == 0 &&
                   report.attachments_not_synced == 0;
  log.master_password_changed_elsewhere = report.password_changed_elsewhere;
  if (report.clock_offset_ms) log.clock_offset_minutes = sync_core::offset_in_minutes(*report.clock_offset_ms);
  return log;
}

namespace sync_now_detail {

bool is_unavailable(const CoreFailure& failure) {
  const FfiError* error = failure.ffi_error();
  return error != nullptr && error->get_if<FfiError::Unavailable>() != nullptr;
}

// The round once more at the paired computer's new address. The address is
// kept only when that round succeeds: anyone can announce the fingerprint,
// and the pin refusing an impostor must not leave the configuration at it.
void retry_at_moved_peer(session::CoreState& state, const std::optional<std::string>& vault_id,
                         const ConflictDecisions& decisions, const std::filesystem::path& folder,
                         const lan_sync::mdns::PeerDiscovery& discover, CoreResult<engine::SyncReport>& outcome) {
  auto moved = moved_lan_peer(folder, discover);
  if (!moved) return;
  const auto path = folder / sync_config_file_name;
  auto config = read_sync_config(path);
  if (!config || !*config) return;
  const SyncConfig original = **config;
  SyncConfig updated = original;
  updated.lan_host = moved->host;
  updated.lan_port = moved->port;
  if (!write_sync_config(path, updated)) return;
  outcome = shared_vault::refresh_memberships(state, vault_id, decisions);
  if (!outcome)
    if (auto restored = write_sync_config(path, original); !restored)
      base::log_failure("restore lan peer address failed", restored.error().display());
}

}  // namespace sync_now_detail

CoreResult<SyncLogDto> sync_now_with_decisions(session::CoreState& state, const std::optional<std::string>& vault_id,
                                               const ConflictDecisions& decisions) {
  return sync_now_with_decisions(state, vault_id, decisions, &lan_sync::mdns::discover_peers);
}

CoreResult<SyncLogDto> sync_now_with_decisions(session::CoreState& state, const std::optional<std::string>& vault_id,
                                               const ConflictDecisions& decisions,
                                               const lan_sync::mdns::PeerDiscovery& discover) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto outcome = shared_vault::refresh_memberships(state, vault_id, decisions);
  if (!outcome && sync_now_detail::is_unavailable(outcome.error()))
    sync_now_detail::retry_at_moved_peer(state, vault_id, decisions, target->folder, discover, outcome);
  record_outcome(target->folder, outcome, state.clock());
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return sync_log_of(*outcome);
}

CoreResult<SyncStatusDto> get_sync_status(session::CoreState& state, const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto config = read_sync_config(target->folder / sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  auto device = vault_device_id(target->folder);
  if (!device) return std::unexpected(std::move(device.error()));
  return status_of(*config, sync_core::read_sync_health(target->folder), *device);
}

CoreResult<ConfiguredRemote> open_configured_remote(session::CoreState& state, const std::string& vault_id,
                                                    const std::filesystem::path& folder) {
  auto config = read_sync_config(folder / sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(sync_not_configured());
  auto secrets = load_sync_secrets(state, vault_id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  auto store = open_remote_store(state, **config, *secrets, vault_id);
  if (!store) return std::unexpected(std::move(store.error()));
  auto uuid = state.with_session(vault_id, [](session::Session& session) -> vault_core::VaultResult<base::Uuid> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(std::move(doc.error()));
    return doc->vault_id;
  });
  if (!uuid) return std::unexpected(std::move(uuid.error()));
  return ConfiguredRemote{std::move(*store), *uuid};
}

CoreResult<void> publish_rekey_and_sync(session::CoreState& state, const std::string& vault_id,
                                        std::int64_t rekeyed_at) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto remote = open_configured_remote(state, vault_id, target->folder);
  if (!remote) return std::unexpected(std::move(remote.error()));
  if (auto published =
          publish_rekeyed_keyset(state, vault_id, target->folder, remote->vault_uuid, *remote->store, rekeyed_at);
      !published)
    return std::unexpected(std::move(published.error()));
  auto synced = sync_now_with_decisions(state, vault_id, {});
  if (!synced) return std::unexpected(std::move(synced.error()));
  return {};
}

// ---- Bridge functions 64, 187 and 188.

std::expected<SyncStatusDto, FfiError> get_sync_status(std::optional<std::string> vault_id) {
  return ffi_result(get_sync_status(session::core_state(), vault_id));
}

std::expected<SyncLogDto, FfiError> sync_now(std::optional<std::string> vault_id) {
  return ffi_result(sync_now_with_decisions(session::core_state(), vault_id, {}));
}

std::expected<SyncLogDto, FfiError> sync_now_with_decisions(
    std::optional<std::string> vault_id, std::vector<std::pair<std::string, std::string>> decisions) {
  return ffi_result(sync_now_with_decisions(session::core_state(), vault_id, decisions));
}

}  // namespace safecore::api::sync
