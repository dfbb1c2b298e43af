// The cause the core gives each of its errors, by the texts it writes them
// with today: for tests that stand in for the core and hand the screens an
// error as the bridge would (text, kind and cause together). The core sets
// the cause where it makes the error; only this stand-in reads it back from
// the words, so a test can name an error by its familiar text.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "app_core/services/service_error.hpp"

namespace core_causes {

using app_core::services::ErrorCause;
using app_core::services::ErrorKind;

// A text naming two of them takes the first: a refusal that wraps another error comes first.
inline constexpr std::array<std::pair<ErrorCause, std::string_view>, 29> core_texts{{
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
    {ErrorCause::KeysetRegressed, "regressed below"},
    {ErrorCause::SyncCredentialsMissing, "sync_credentials_missing"},
    {ErrorCause::DefaultVaultUndeletable, "default vault cannot be deleted"},
    {ErrorCause::DeletedVaultKeyLost, "deleted vault cannot be restored"},
    {ErrorCause::Cancelled, "oauth_declined"},
}};

// The cause the core gives an error of this kind and text (its variant's field).
inline ErrorCause cause_of(ErrorKind kind, std::string_view detail) noexcept {
  if (!app_core::services::is_core_error(kind)) return ErrorCause::None;
  if (kind == ErrorKind::SharedVaultRemoved || kind == ErrorKind::ForeignVault) return ErrorCause::None;
  for (const auto& [cause, text] : core_texts)
    if (detail.find(text) != std::string_view::npos) return cause;
  return ErrorCause::None;
}

// A core error known by its display text, typed as the bridge hands it on.
inline app_core::services::ServiceError typed_from_display(std::string_view display) {
  auto error = app_core::services::error_of_display_text(display);
  error.cause = cause_of(error.kind == ErrorKind::Other ? ErrorKind::Internal : error.kind,
                         error.kind == ErrorKind::Other || error.detail.empty() ? display : error.detail);
  return error;
}

}  // namespace core_causes
