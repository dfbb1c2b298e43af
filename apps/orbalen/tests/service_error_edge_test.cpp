// Where a core error crosses into the services: the variant becomes the
// kind, its text field the detail, and the cause the core sent beside them
// the cause. What the screens decide follows these, never the text form.
#include "app_core/services/shared_vault_service.hpp"
#include "apps/orbalen/services/service_task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service_error_edge_test {

using apps::orbalen::bridge::CallError;
using apps::orbalen::bridge::CallErrorKind;
namespace bridge = apps::orbalen::bridge;
namespace core = app_core::services;

// Sends a core error the way a failed call would carry it: wrapped as an ffi CallError, then
// converted. It takes a copy, so the caller can still read the tag of its own error afterwards.
core::ServiceError crossed(bridge::FfiError error) {
  return apps::orbalen::services::service_error_of(CallError::ffi(std::move(error)));
}

TEST(ServiceErrorEdge, VariantDetailAndCause) {
  struct Case {
    bridge::FfiError error;
    core::ErrorKind kind;
    std::string detail;
    core::ErrorCause cause;
  };
  // Unavailable appears with several causes, so the kind alone cannot tell them apart. The rekey
  // row also holds "rate_limited" inside its text yet expects RekeyNeedsSync: the cause has to
  // come from the value set by with_cause, not from a search of the text. Rows that set no cause
  // expect None, and variants without a text field expect an empty detail.
  const std::vector<Case> cases{
      {bridge::FfiError_NotFound{}, core::ErrorKind::NotFound, "", core::ErrorCause::None},
      {bridge::FfiError_InvalidCredentials{}, core::ErrorKind::InvalidCredentials, "", core::ErrorCause::None},
      {bridge::FfiError(bridge::FfiError_Unavailable{"rate_limited: 429"}).with_cause(core::ErrorCause::RateLimited),
       core::ErrorKind::Unavailable, "rate_limited: 429", core::ErrorCause::RateLimited},
      {bridge::FfiError(bridge::FfiError_Unavailable{"sync_auth_failed: the sync server refused the login"})
           .with_cause(core::ErrorCause::SyncAuthFailed),
       core::ErrorKind::Unavailable, "sync_auth_failed: the sync server refused the login",
       core::ErrorCause::SyncAuthFailed},
      {bridge::FfiError(bridge::FfiError_Unavailable{"rekey_needs_sync: v1: backend unavailable: rate_limited: x"})
           .with_cause(core::ErrorCause::RekeyNeedsSync),
       core::ErrorKind::Unavailable, "rekey_needs_sync: v1: backend unavailable: rate_limited: x",
       core::ErrorCause::RekeyNeedsSync},
      {bridge::FfiError(bridge::FfiError_InvalidInput{"sync_credentials_missing:LAN"})
           .with_cause(core::ErrorCause::SyncCredentialsMissing),
       core::ErrorKind::InvalidInput, "sync_credentials_missing:LAN", core::ErrorCause::SyncCredentialsMissing},
      {bridge::FfiError(bridge::FfiError_Corrupted{"vault_rekeyed: keys changed"})
           .with_cause(core::ErrorCause::VaultRekeyed),
       core::ErrorKind::Corrupted, "vault_rekeyed: keys changed", core::ErrorCause::VaultRekeyed},
      {bridge::FfiError(bridge::FfiError_Unavailable{"webdav_folder_missing: WebDAV 同步目录不存在"})
           .with_cause(core::ErrorCause::WebDavFolderMissing),
       core::ErrorKind::Unavailable, "webdav_folder_missing: WebDAV 同步目录不存在",
       core::ErrorCause::WebDavFolderMissing},
      {bridge::FfiError_Internal{"boom"}, core::ErrorKind::Internal, "boom", core::ErrorCause::None},
      {bridge::FfiError_ClockSkewed{}, core::ErrorKind::ClockSkewed, "", core::ErrorCause::None},
  };
  for (const auto& c : cases) {
    const auto typed = crossed(c.error);
    // Adds the message to a failure's output, which shows the row that failed.
    SCOPED_TRACE(typed.message);
    EXPECT_EQ(typed.kind, c.kind);
    // The detail is compared whole: a prefix such as "rate_limited: " stays in it and is not
    // stripped once the cause is known.
    EXPECT_EQ(typed.detail, c.detail);
    EXPECT_EQ(typed.cause, c.cause);
    // The numeric value of a kind must equal the tag of its variant, so the two enumerations have
    // to keep the same order. Only the variants in the table are checked here.
    EXPECT_EQ(static_cast<std::int32_t>(typed.kind), c.error.tag());
  }
}

TEST(ServiceErrorEdge, SharedVaultRemovalKeepsItsTitles) {
  const auto typed = crossed(bridge::FfiError_SharedVaultRemoved{{"Mail", "Bank"}});
  EXPECT_EQ(typed.kind, core::ErrorKind::SharedVaultRemoved);
  // The vector comparison covers the order of the titles as well as their text.
  EXPECT_EQ(typed.unsynced_titles, (std::vector<std::string>{"Mail", "Bank"}));
  EXPECT_TRUE(core::is_shared_vault_removal(typed));
}

// A failure that is no core error is no core kind, whatever its text says.
TEST(ServiceErrorEdge, OtherFailuresNameNoCoreKind) {
  // The text names both a core variant and a cause on purpose. A conversion that read the text
  // would give NotFound or RateLimited here; the kind of the CallError has to decide instead.
  const auto typed = apps::orbalen::services::service_error_of(
      CallError::make(CallErrorKind::Failure, "FfiError.notFound() rate_limited"));
  EXPECT_EQ(typed.kind, core::ErrorKind::Other);
  EXPECT_EQ(typed.cause, core::ErrorCause::None);
}

}  // namespace service_error_edge_test
