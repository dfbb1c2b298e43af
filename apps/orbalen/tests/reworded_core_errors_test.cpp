// Every core error that names a cause, its text reworded: the error crosses
// the bridge's wire with its cause beside the variant's fields, and what the
// screens choose (the cause, the message row, the sync card's fix) stays the
// same as with the core's own words. Also the sync status record, whose
// last error is kept as words: the card's button follows its recorded kind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "apps/orbalen/services/ffi_sync_service.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "generated/apps/orbalen/bridge/generated/ffi_error.hpp"
#include "safecore/bridge/wire.hpp"
#include "vault_ui/settings/sync_fix.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace reworded_core_errors_test {

namespace bridge = apps::orbalen::bridge;
namespace core = app_core::services;
using base::ErrorCause;
using base::FfiErrorKind;

void put_i32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A text-carrying core error as the core writes it on the wire: the tag, the
// text (a length, then the bytes), then the cause.
core::ServiceError crossed(FfiErrorKind variant, const std::string& text, ErrorCause cause) {
  std::vector<std::uint8_t> bytes;
  put_i32(bytes, static_cast<std::uint32_t>(variant));
  put_i32(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(static_cast<std::uint8_t>(cause));
  safecore::bridge::Reader reader(bytes, safecore::bridge::OnMalformed::Error);
  auto error = bridge::decode_ffi_error(reader);
  EXPECT_TRUE(reader.ok());
  return apps::orbalen::services::service_error_of(bridge::CallError::ffi(std::move(error)));
}

std::string message_of(const core::ServiceError& error) {
  return vault_ui::utils::friendly_error(vault_ui::utils::failure_of(error),
                                         {.context = "sync", .table = &app_core::l10n::AppLocalizations::en()});
}

struct Row {
  FfiErrorKind variant;
  std::string core_text;  // as the core words it today
  ErrorCause cause;
  bool message_quotes_the_text = false;  // the message shows part of the text (an address, a store's name)
};

// Each text of the core that names a cause, with the variant it comes in.
const std::vector<Row>& rows() {
  using V = FfiErrorKind;
  using C = ErrorCause;
  static const std::vector<Row> all{
      {V::Unavailable, "rekey_needs_sync: v1: backend unavailable: rate_limited: x", C::RekeyNeedsSync},
      {V::InvalidInput, "sync not configured", C::SyncNotConfigured},
      {V::Corrupted, "vault_rekeyed: this vault's keys were changed on another device", C::VaultRekeyed},
      {V::Internal, "relay_unauthenticated", C::RelayUnauthenticated},
      {V::Corrupted, "keyset bundle lost its version tag \u2014 another device may be running an older Orbalen",
       C::KeysetTagLost},
      {V::Corrupted, "keyset bundle version tag does not match \u2014 remote bundle was altered", C::KeysetTagMismatch},
      {V::Corrupted, "remote keyset bundle_version 3 regressed below local-seen 5", C::KeysetRegressed},
      {V::Unavailable, "lan unreachable 10.0.0.2:8443: refused [lan_no_wifi]", C::LanNoWifi, true},
      {V::InvalidInput, "lan_unpaired: this device was removed on the other computer \u2014 pair again",
       C::LanUnpaired},
      {V::InvalidInput, "lan pairing rejected", C::LanPairingRejected},
      {V::Unavailable, "lan unreachable 10.0.0.2:8443: connection refused", C::LanUnreachable, true},
      {V::Unavailable, "lan peer has not published a vault yet", C::LanPeerUnpublished},
      {V::InvalidInput, "shared_storage_missing", C::SharedStorageMissing},
      {V::InvalidInput, "shared_identity_missing", C::SharedIdentityMissing},
      {V::Corrupted, "members list signed by a non-admin", C::MembersListSignature},
      {V::Unavailable, "sync_auth_failed: the sync server refused the login", C::SyncAuthFailed},
      {V::Unavailable, "storage_full: PUT https://dav.example/v: HTTP 507", C::StorageFull},
      {V::Unavailable, "rate_limited: GET https://dav.example/v: HTTP 429", C::RateLimited},
      {V::Unavailable, "webdav_folder_missing: the WebDAV folder is not there", C::WebDavFolderMissing},
      {V::InvalidInput, "server_url must use https:// (http:// only for this computer)", C::NeedsHttps, true},
      {V::Corrupted, "vault signature invalid", C::SignatureInvalid},
      {V::Corrupted, "integrity check failed", C::SignatureInvalid},
      {V::InvalidInput, "sync_credentials_missing:WebDAV", C::SyncCredentialsMissing, true},
      {V::InvalidInput, "default vault cannot be deleted", C::DefaultVaultUndeletable},
      {V::InvalidInput, "deleted vault cannot be restored", C::DeletedVaultKeyLost},
      {V::Internal, "dropbox oauth wait: backend unavailable: oauth: oauth_declined: access_denied", C::Cancelled},
  };
  return all;
}

TEST(RewordedCoreErrors, TheScreensChooseTheSameWhateverTheWords) {
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.core_text);
    const auto original = crossed(row.variant, row.core_text, row.cause);
    for (const std::string_view reworded : {"reworded", "完全不同的措辞", ""}) {
      const auto changed = crossed(row.variant, std::string(reworded), row.cause);
      EXPECT_EQ(changed.kind, original.kind);
      EXPECT_EQ(changed.cause, row.cause);
      EXPECT_EQ(original.cause, row.cause);
      for (const char* provider : {"webdav", "lan"})
        EXPECT_EQ(vault_ui::settings::sync_fix_for(changed.kind, changed.cause, provider),
                  vault_ui::settings::sync_fix_for(original.kind, original.cause, provider));
      if (!row.message_quotes_the_text) EXPECT_EQ(message_of(changed), message_of(original)) << reworded;
    }
  }
}

// The sync card's button, from a status record whose last error is reworded.
TEST(RewordedCoreErrors, TheSyncCardsButtonFollowsTheRecordedKind) {
  struct Case {
    const char* variant;
    const char* cause;
    std::string_view label;
  };
  const auto& t = app_core::l10n::AppLocalizations::en();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
  for (const auto& c : {Case{"corrupted", "keyset_tag_lost", t.sync_page_retry()},
                        Case{"corrupted", "keyset_tag_mismatch", t.sync_health_contact_us()},
                        Case{"corrupted", nullptr, t.sync_health_contact_us()},
                        Case{"unavailable", "sync_auth_failed", t.sync_health_reconnect()},
                        Case{"remote_index_lost", nullptr, t.sync_health_republish_index()},
                        Case{"invalid_input", "sync_credentials_missing", t.sync_health_reconnect()},
                        Case{"unavailable", nullptr, t.sync_page_retry()}}) {
    SCOPED_TRACE(std::string(c.variant) + " " + (c.cause ? c.cause : "-"));
    bridge::SyncStatusDto record;
    record.enabled = true;
    record.provider = "webdav";
    record.last_attempt_at = now.toMSecsSinceEpoch() - 60'000;
    record.last_error = "reworded: nothing in these words names the failure";
    record.last_error_variant = c.variant;
    if (c.cause) record.last_error_cause = c.cause;
    const auto status = apps::orbalen::services::sync_status_of(record);
    const auto model = vault_ui::settings::sync_health_card_model(&status, false, t, now);
    ASSERT_TRUE(model.button);
    EXPECT_EQ(model.button->label, c.label);
  }
}

}  // namespace reworded_core_errors_test
