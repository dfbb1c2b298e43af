/*
 * Rebuilds a structured ServiceError from the core's display text by comparing the start of the
 * text with a table of known wordings. error_of_sync_record builds on that result and lays the
 * recorded kind and cause over it, while cause_argument works separately on a detail text. Nothing
 * here keeps state, and a text that fits no wording keeps the kind Other.
 */
#include "app_core/services/service_error.hpp"

#include <array>
#include <utility>

namespace app_core::services {

namespace {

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
// A row with has_detail false still matches by its start alone, so longer text behind it is
// accepted but leaves the detail empty.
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
    // Only the ending is compared, so the version number may be anything; every other ending
    // counts as too old.
    error.kind =
        display.ends_with("newer than this client supports") ? ErrorKind::UnsupportedSchema : ErrorKind::SchemaTooOld;
    return error;
  }
  // The first row that fits ends the search, so a start that begins with another row's start would
  // have to stand before it. "io error: disk full" gives the kind Io and the detail "disk full".
  for (const auto& form : display_forms) {
    if (!display.starts_with(form.start)) continue;
    error.kind = form.kind;
    if (form.has_detail) error.detail = std::string(display.substr(form.start.size()));
    break;
  }
  return error;
}

ServiceError error_of_sync_record(std::string_view display, std::optional<ErrorKind> kind, ErrorCause cause) {
  ServiceError error = error_of_display_text(display);
  // A recorded kind overrides the one read from the text, but the detail stays as the text gave
  // it.
  if (kind) error.kind = *kind;
  error.cause = cause;
  return error;
}

std::string_view cause_argument(ErrorCause cause, std::string_view detail) noexcept {
  if (cause != ErrorCause::SyncCredentialsMissing) return {};
  // The first colon ends the code, so "code:a:b" gives "a:b" and "code:" gives an empty view. The
  // result points into `detail`, which must outlive it.
  const std::size_t colon = detail.find(':');
  if (colon == std::string_view::npos) return {};
  return cause_trim(detail.substr(colon + 1));
}

}  // namespace app_core::services
