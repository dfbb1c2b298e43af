#include "sync_core/health.hpp"

#include "base/json/codec.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/time/now.hpp"

namespace sync_core {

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
  SyncHealth health;
  health.last_attempt_at = now;
  health.last_success_at = now;
  health.last_warnings = report.warnings;
  health.pending_conflicts = report.pending_conflicts;
  health.items_uploaded = report.items_uploaded;
  health.items_downloaded = report.items_downloaded;
  return write_sync_health(vault_folder, health);
}

SyncResult<void> record_sync_failure(const std::filesystem::path& vault_folder, std::string_view error_text,
                                     const base::Clock& clock) {
  SyncHealth health = read_sync_health(vault_folder).value_or(SyncHealth{});
  health.last_attempt_at = vault_core::time::now_ms(clock);
  health.last_error = std::string(error_text);
  return write_sync_health(vault_folder, health);
}

}  // namespace sync_core
