#include "app_core/services/service_error.hpp"

#include <array>
#include <utility>

namespace app_core::services {

namespace {

// The core's codes, in the order they are tried: a detail naming two of
// them takes the first. A refusal that wraps another error comes first.
constexpr std::array<std::pair<ErrorCause, std::string_view>, 29> core_codes{{
    {ErrorCause::RekeyNeedsSync, "rekey_needs_sync"},
    {ErrorCause::SyncNotConfigured, "sync not configured"},
    {ErrorCause::VaultRekeyed, "vault_rekeyed"},
    {ErrorCause::RelayUnauthenticated, "relay_unauthenticated"},
    {ErrorCause::RelayAuthKeyMissing, "relay_auth_key_missing"},
    {ErrorCause::KeysetTagLost, "lost its version tag"},
    {ErrorCause::KeysetTagMismatch, "version tag does not match"},
    {ErrorCause::LanNoWifi, "lan_no_wifi"},
    {ErrorCause::LanVpnBlocks, "lan_vpn_blocks"},
    {ErrorCause::LanUnpaired, "lan_unpaired"},
    {ErrorCause::LanPairingRejected, "lan pairing rejected"},
    {ErrorCause::LanUnreachable, "lan unreachable"},
    {ErrorCause::LanPeerUnpublished, "lan peer has not published a vault yet"},
    {ErrorCause::SharedVaultRemoved, "shared_vault_removed"},
    {ErrorCause::SharedStorageMissing, "shared_storage_missing"},
    {ErrorCause::SharedIdentityMissing, "shared_identity_missing"},
    {ErrorCause::MembersListSignature, "members list sign"},
    {ErrorCause::SyncAuthFailed, "sync_auth_failed"},
    {ErrorCause::StorageFull, "storage_full"},
    {ErrorCause::RateLimited, "rate_limited"},
    {ErrorCause::WebDavFolderMissing, "webdav_folder_missing"},
    {ErrorCause::NeedsHttps, "must use https"},
    {ErrorCause::SignatureInvalid, "vault signature invalid"},
    {ErrorCause::SignatureInvalid, "integrity check failed"},
    {ErrorCause::KeysetRegressed, "keyset bundle_version"},
    {ErrorCause::SyncCredentialsMissing, "sync_credentials_missing"},
    {ErrorCause::DefaultVaultUndeletable, "default vault cannot be deleted"},
    {ErrorCause::DeletedVaultKeyLost, "deleted vault cannot be restored"},
    {ErrorCause::Cancelled, "oauth_declined"},
}};

bool detail_names(std::string_view detail, std::string_view code) noexcept {
  return detail.find(code) != std::string_view::npos;
}

std::string_view cause_trim(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The core's display forms: a fixed text, or a fixed start before the
// variant's text field.
struct DisplayForm {
  ErrorKind kind;
  std::string_view start;
  bool has_detail;
};
constexpr std::array<DisplayForm, 19> display_forms{{
    {ErrorKind::VersionConflict, "item version conflict: ", false},
    {ErrorKind::NotUnlocked, "vault is locked", false},
    {ErrorKind::InvalidCredentials, "invalid master password or secret key", false},
    {ErrorKind::NotFound, "vault not found", false},
    {ErrorKind::AlreadyExists, "vault already exists at this path", false},
    {ErrorKind::Corrupted, "vault corrupted: ", true},
    {ErrorKind::SyncConflict, "sync conflict", false},
    {ErrorKind::InvalidInput, "invalid input: ", true},
    {ErrorKind::Io, "io error: ", true},
    {ErrorKind::Unavailable, "backend unavailable: ", true},
    {ErrorKind::RemoteIndexLost, "remote index is gone", false},
    {ErrorKind::ForeignVault, "remote belongs to another account's vault", false},
    {ErrorKind::Internal, "internal error: ", true},
    {ErrorKind::DataFolderInUse, "data folder in use by another process", false},
    {ErrorKind::SyncStoreUnreadable, "the sync manifest ", false},
    {ErrorKind::ClockSkewed, "the sync server refused the request because this computer's clock is off", false},
    {ErrorKind::SharedVaultRemoved, "shared_vault_removed: ", false},
    {ErrorKind::DiskFailed, "the disk reported an error writing ", true},
    {ErrorKind::DataFolderReadOnly, "the data folder is read-only", false},
}};

}  // namespace

ServiceError error_of_display_text(std::string_view display) {
  ServiceError error{std::string(display), ErrorKind::Other};
  // "vault schema version N is newer (older) than this client supports".
  if (display.starts_with("vault schema version ")) {
    error.kind =
        display.ends_with("newer than this client supports") ? ErrorKind::UnsupportedSchema : ErrorKind::SchemaTooOld;
    return error;
  }
  for (const auto& form : display_forms) {
    if (!display.starts_with(form.start)) continue;
    error.kind = form.kind;
    if (form.has_detail) error.detail = std::string(display.substr(form.start.size()));
    break;
  }
  error.cause = core_error_cause(error.kind, error.kind == ErrorKind::Other ? display : error.detail);
  if (error.kind == ErrorKind::Other) error.cause = core_error_cause(ErrorKind::Internal, display);
  return error;
}

ErrorCause core_error_cause(ErrorKind kind, std::string_view detail) noexcept {
  if (!is_core_error(kind)) return ErrorCause::None;
  // The variant is the kind; these two carry nothing more.
  if (kind == ErrorKind::SharedVaultRemoved || kind == ErrorKind::ForeignVault) return ErrorCause::None;
  for (const auto& [cause, code] : core_codes) {
    if (!detail_names(detail, code)) continue;
    // "keyset bundle_version ... regressed": the version alone names nothing.
    if (cause == ErrorCause::KeysetRegressed && !detail_names(detail, "regressed")) continue;
    return cause;
  }
  return ErrorCause::None;
}

std::string_view cause_code(ErrorCause cause) noexcept {
  for (const auto& [known, code] : core_codes)
    if (known == cause) return code;
  return {};
}

std::string_view cause_argument(ErrorCause cause, std::string_view detail) noexcept {
  const std::string_view code = cause_code(cause);
  const std::size_t at = code.empty() ? std::string_view::npos : detail.find(code);
  if (at == std::string_view::npos) return {};
  std::string_view rest = detail.substr(at + code.size());
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return cause_trim(rest);
}

}  // namespace app_core::services
