// The error every service returns to the screens: its kind (the core's error
// variant, or one of the UI's own failures), what the core's detail names
// beyond the variant, and a text for logs and for messages nothing else
// explains. Screens decide by `kind` and `cause`, never by `message`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_core::services {

// The core's error variants first, in the bridge's tag order (the bridge
// checks the order at compile time), then failures of the UI's own layers.
enum class ErrorKind : std::uint8_t {
  NotUnlocked,
  InvalidCredentials,
  NotFound,
  AlreadyExists,
  UnsupportedSchema,
  SchemaTooOld,
  VersionConflict,
  Corrupted,
  SyncConflict,
  InvalidInput,
  Io,
  Unavailable,
  RemoteIndexLost,
  ForeignVault,
  Internal,
  DataFolderInUse,
  SyncStoreUnreadable,
  ClockSkewed,
  SharedVaultRemoved,
  DiskFailed,
  DataFolderReadOnly,
  // A ready-made message of a UI service, shown as it is.
  Text,
  // A failure of the network layer, the file layer, a wait that ran out, or
  // any other error value: explained by its text form.
  Network,
  File,
  Timeout,
  Other,
};
inline constexpr std::size_t core_error_kind_count = 21;

constexpr bool is_core_error(ErrorKind kind) noexcept { return static_cast<std::size_t>(kind) < core_error_kind_count; }

// What a core error's detail names beyond its variant: the core writes these
// as stable codes at the start of its text (the bridge carries no more).
enum class ErrorCause : std::uint8_t {
  None,
  SyncNotConfigured,
  VaultRekeyed,
  RelayUnauthenticated,
  RelayAuthKeyMissing,
  KeysetTagLost,
  KeysetTagMismatch,
  KeysetRegressed,
  LanNoWifi,
  LanVpnBlocks,
  LanUnpaired,
  LanPairingRejected,
  LanUnreachable,
  LanPeerUnpublished,
  SharedVaultRemoved,
  SharedStorageMissing,
  SharedIdentityMissing,
  MembersListSignature,
  SyncAuthFailed,
  StorageFull,
  RateLimited,
  SignatureInvalid,
  SyncCredentialsMissing,
  DefaultVaultUndeletable,
  DeletedVaultKeyLost,
  RekeyNeedsSync,
  WebDavFolderMissing,
  NeedsHttps,
  // A network failure's own sub-kinds.
  CertificateRejected,
  HostUnreachable,
  // A UI service's own codes.
  FeedbackRateLimited,
  FeedbackFailed,
  Cancelled,
  // A remote request that was settled before this answer counted: another
  // device answered it, it expired, or this device's first answer stands.
  RemoteAnsweredElsewhere,
  RemoteExpired,
  RemoteAnsweredEarlier,
};

struct ServiceError {
  std::string message{};  // the text form, for a log line and for messages no kind explains
  ErrorKind kind = ErrorKind::Text;
  ErrorCause cause = ErrorCause::None;
  // The core variant's text field, when it has one.
  std::string detail{};
  // SharedVaultRemoved: the titles of the changes made here that had not synced.
  std::vector<std::string> unsynced_titles{};
  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

// The cause a core error's detail names, read once where the error crosses
// the bridge. The one place that reads the core's codes.
ErrorCause core_error_cause(ErrorKind kind, std::string_view detail) noexcept;

// What follows the cause's code in the detail ("LAN" in
// "sync_credentials_missing:LAN"), trimmed; empty without one.
std::string_view cause_argument(ErrorCause cause, std::string_view detail) noexcept;

// A core error known only by its display text ("backend unavailable: …"),
// as the sync status record carries its last error: the kind from the
// display form's fixed start, then the cause from the rest.
ServiceError error_of_display_text(std::string_view display);

// The code the core writes for a cause, empty for causes it has none for.
std::string_view cause_code(ErrorCause cause) noexcept;

}  // namespace app_core::services
