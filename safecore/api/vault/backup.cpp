// The api::vault ends of the encrypted backup, on the process's core state.
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/backup/encrypted_backup.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

std::expected<BackupStatsDto, FfiError> export_encrypted_backup(std::string path,
                                                                ::base::SecretString backup_password) {
  return ffi_result(backup::export_encrypted_backup(session::core_state(), path, backup_password.view()));
}

std::expected<BackupStatsDto, FfiError> import_encrypted_backup(std::string path,
                                                                ::base::SecretString backup_password) {
  return ffi_result(backup::import_encrypted_backup(session::core_state(), path, backup_password.view()));
}

}  // namespace safecore::api::vault
