/*
 * Keeps the record of a vault's last sync attempts as a JSON file in its folder, and translates
 * problems and warning kinds to and from the names stored there. A successful run builds a new
 * record from the engine's report, while a failed run reads the old record, replaces the attempt
 * time and the error fields and writes the rest back unchanged. Both end in the same atomic write,
 * whose failure comes back as a Vault error.
 */
#include "sync_core/health.hpp"

#include "base/json/codec.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/time/now.hpp"

namespace sync_core {

std::string_view sync_problem_name(SyncProblem problem) noexcept {
  // These names are stored in the file, so renaming one makes records already written
  // unrecognisable. The return after the switch is reached only by a value outside the
  // enumerators.
  switch (problem) {
    case SyncProblem::store_manifest_unreadable: return "store_manifest_unreadable";
    case SyncProblem::clock_skewed: return "clock_skewed";
    case SyncProblem::foreign_vault: return "foreign_vault";
    case SyncProblem::vault_rekeyed: return "vault_rekeyed";
    case SyncProblem::backend_unavailable: return "backend_unavailable";
  }
  return "store_manifest_unreadable";
}

std::optional<SyncProblem> sync_problem_named(std::string_view name) noexcept {
  // Compares against sync_problem_name, so the two directions cannot drift apart. A new problem
  // must join this list too, or its stored name reads back as none.
  for (const auto problem : {SyncProblem::store_manifest_unreadable, SyncProblem::clock_skewed,
                             SyncProblem::foreign_vault, SyncProblem::vault_rekeyed, SyncProblem::backend_unavailable})
    if (sync_problem_name(problem) == name) return problem;
  return std::nullopt;
}

std::string_view sync_warning_kind_name(engine::SyncWarningKind kind) noexcept {
  using engine::SyncWarningKind;
  switch (kind) {
    case SyncWarningKind::other: return "other";
    case SyncWarningKind::not_uploaded: return "not_uploaded";
    case SyncWarningKind::not_downloaded: return "not_downloaded";
    case SyncWarningKind::deferred: return "deferred";
    case SyncWarningKind::remote_folder_missing: return "remote_folder_missing";
  }
  return "other";
}

engine::SyncWarningKind sync_warning_kind_named(std::string_view name) noexcept {
  using engine::SyncWarningKind;
  // `other` is not in the list because the final return yields it anyway, for its own name as for
  // an unknown one.
  for (const auto kind : {SyncWarningKind::not_uploaded, SyncWarningKind::not_downloaded, SyncWarningKind::deferred,
                          SyncWarningKind::remote_folder_missing})
    if (sync_warning_kind_name(kind) == name) return kind;
  return SyncWarningKind::other;
}

namespace {

// Whole minutes, toward zero.
std::optional<std::int64_t> health_offset_minutes(const std::optional<std::int64_t>& offset_ms) {
  if (!offset_ms) return std::nullopt;
  return offset_in_minutes(*offset_ms);
}

}  // namespace

std::int64_t offset_in_minutes(std::int64_t offset_ms) noexcept {
  constexpr std::int64_t minute = 60'000;
  // Adds half a minute before dividing, and mirrors this for negatives because integer division
  // cuts toward zero. So 90'000 ms gives 120'000 / 60'000 = 2, -90'000 gives -2, and -7'199'000
  // gives -(7'229'000 / 60'000) = -120.
  return offset_ms >= 0 ? (offset_ms + minute / 2) / minute : -((minute / 2 - offset_ms) / minute);
}

std::optional<SyncHealth> decode_sync_health(std::string_view json) {
  auto health = base::json::read<SyncHealth>(json);
  if (!health) return std::nullopt;
  return std::move(*health);
}

std::string encode_sync_health(const SyncHealth& health) {
  std::string out;
  base::json::Writer writer(out, base::json::Layout::pretty);
  base::json::write(writer, health);
  return out;
}

std::optional<SyncHealth> read_sync_health(const std::filesystem::path& vault_folder) {
  auto bytes = vault_core::read_file(vault_folder / sync_health_file_name);
  // A file that cannot be read and one that does not decode both end as none, so callers cannot
  // tell them apart.
  if (!bytes) return std::nullopt;
  return decode_sync_health(vault_core::as_text(*bytes));
}

SyncResult<void> write_sync_health(const std::filesystem::path& vault_folder, const SyncHealth& health) {
  auto written = vault_core::write_file_atomic(vault_folder / sync_health_file_name, encode_sync_health(health));
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

SyncResult<void> record_sync_success(const std::filesystem::path& vault_folder, const engine::SyncReport& report,
                                     const base::Clock& clock) {
  const std::int64_t now = vault_core::time::now_ms(clock);
  // Starting from an empty record is what clears the error, its kind, variant and cause left by an
  // earlier failure.
  SyncHealth health;
  health.last_attempt_at = now;
  health.last_success_at = now;
  health.last_warnings = report.warnings;
  // One kind is added per warning, in order, which keeps both lists the same length and matched by
  // position.
  for (std::size_t at = 0; at < report.warnings.size(); ++at)
    health.last_warning_kinds.emplace_back(sync_warning_kind_name(report.warning_kind(at)));
  health.pending_conflicts = report.pending_conflicts;
  health.items_uploaded = report.items_uploaded;
  health.items_downloaded = report.items_downloaded;
  health.clock_offset_minutes = health_offset_minutes(report.clock_offset_ms);
  return write_sync_health(vault_folder, health);
}

SyncResult<void> record_sync_failure(const std::filesystem::path& vault_folder, std::string_view error_text,
                                     const base::Clock& clock, std::optional<SyncProblem> problem,
                                     std::optional<base::FfiErrorKind> variant, base::ErrorCause cause) {
  // Without a usable old record this starts from defaults, so last_success_at stays empty.
  SyncHealth health = read_sync_health(vault_folder).value_or(SyncHealth{});
  health.last_attempt_at = vault_core::time::now_ms(clock);
  health.last_error = std::string(error_text);
  // Kind, variant and cause are assigned even when absent; otherwise those of an earlier failure
  // would stay beside the new error text.
  health.last_error_kind = problem ? std::optional<std::string>(sync_problem_name(*problem)) : std::nullopt;
  health.last_error_variant = variant ? std::optional<std::string>(base::ffi_error_kind_name(*variant)) : std::nullopt;
  health.last_error_cause =
      cause != base::ErrorCause::None ? std::optional<std::string>(base::error_cause_name(cause)) : std::nullopt;
  return write_sync_health(vault_folder, health);
}

}  // namespace sync_core
