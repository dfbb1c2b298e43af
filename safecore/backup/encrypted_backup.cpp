/*
 * Runs the vault layer's backup writer and reader inside a session of the active vault. Both
 * directions refuse an empty password first, then do their work in a callback that has the
 * session's manager and keys. The counts that come back are turned into the same reply record by
 * stats_of.
 */
#include "safecore/backup/encrypted_backup.hpp"

#include <filesystem>

#include "safecore/vaults/meta.hpp"
#include "vault_core/backup/backup.hpp"

namespace safecore::backup {

namespace {

api::vault::BackupStatsDto stats_of(const vault_core::backup::BackupCounts& counts) {
  api::vault::BackupStatsDto stats;
  stats.items = counts.items;
  stats.attachments = counts.attachments;
  stats.attachments_failed = counts.missing_attachments;
  stats.earlier_import_taken_back = counts.earlier_import_taken_back;
  stats.already_here = counts.already_here;
  stats.vault_name = counts.vault_name;
  return stats;
}

}  // namespace

CoreResult<api::vault::BackupStatsDto> export_encrypted_backup(session::CoreState& state, std::string_view path,
                                                               std::string_view password,
                                                               const crypto_core::KdfCost& kdf_cost) {
  // Checked before a session is asked for, so this error comes back even when no vault is open,
  // and the output file is untouched.
  if (password.empty()) return std::unexpected(FfiError::InvalidInput{"export password is empty"});
  vault_core::backup::BackupOptions options;
  options.chinese_texts = state.reply_language().chinese();
  options.kdf_cost = kdf_cost;
  const std::filesystem::path output(path);
  return state.with_session_or_active(
      std::nullopt, [&](session::Session& session) -> vault_core::VaultResult<api::vault::BackupStatsDto> {
        // The backup names its vault, so that a restore can say which one it holds.
        if (auto meta = vaults::read_vault_meta(session.manager.root())) options.vault_name = meta->display_name;
        // Also reached when the vault's meta could not be read: the name then keeps its default
        // and the export goes on.
        auto counts = vault_core::backup::write_backup(session.manager, session.keys, password, output, options);
        if (!counts) return std::unexpected(std::move(counts.error()));
        return stats_of(*counts);
      });
}

CoreResult<api::vault::BackupStatsDto> import_encrypted_backup(session::CoreState& state, std::string_view path,
                                                               std::string_view password) {
  if (password.empty()) return std::unexpected(FfiError::InvalidInput{"import password is empty"});
  const std::filesystem::path input(path);
  // Import adds items, so it asks for a writable session, where the export takes the plain one.
  return state.with_writable_session_or_active(
      std::nullopt, [&](session::Session& session) -> vault_core::VaultResult<api::vault::BackupStatsDto> {
        auto counts = vault_core::backup::read_backup(session.manager, session.keys, input, password);
        if (!counts) return std::unexpected(std::move(counts.error()));
        return stats_of(*counts);
      });
}

}  // namespace safecore::backup
