/*
 * Turns any failure into one short message the user can read. The failure_of() overloads and the
 * *_failure() helpers bring different error types into one Failure, and friendly_error() hands it
 * to FriendlyRules. There the cause is normally tried before the kind, each through a few special
 * cases and then a table of fixed messages; what matches neither is shown as ready-made text or as
 * a cleaned and shortened raw message. Without a UI language the Chinese texts are used, with a
 * separate row for some messages.
 */
#include "vault_ui/utils/friendly_error.hpp"

#include <array>
#include <optional>

#include "app_core/net/http_failure.hpp"
#include "app_core/text/ui_regex.hpp"
#include "base/utf8.hpp"

namespace vault_ui::utils {

namespace {

using app_core::l10n::AppLocalizations;

// The fields are filled by position in friendly_patterns(), and all have the same type, so a
// changed order would compile and quietly swap the patterns.
struct FriendlyPatterns {
  // Tells prose from a field name: a capital first, then a blank before any underscore. "Server
  // address missing" matches, "endpoint_url" and "S3_bucket missing" do not.
  app_core::text::UiRegex sentence;
  app_core::text::UiRegex os_error;
  app_core::text::UiRegex leading_address;
  app_core::text::UiRegex transport_prefix;
  app_core::text::UiRegex lan_unreachable;
};

app_core::text::UiRegex friendly_compile(std::string_view pattern, bool ignore_case = false) {
  // The patterns are fixed and known to compile.
  return *app_core::text::UiRegex::compile(pattern, ignore_case);
}

const FriendlyPatterns& friendly_patterns() {
  // Compiled on first use and then shared; C++ guarantees that a local static is initialised once,
  // also with several threads.
  static const FriendlyPatterns patterns{
      friendly_compile(R"(^[A-Z][^_]*\s)"),
      friendly_compile(R"(\s*\(os error \d+\))"),
      friendly_compile(R"(^https?://\S*:\s*)", true),
      friendly_compile(R"(^(?:Connection Failed|Connect error|Network Error|io error|Dns Failed):\s*)", true),
      friendly_compile(R"(lan unreachable ([^:]+:\d+): (.*))"),
  };
  return patterns;
}

// A character of the CJK ideographs, kana or Hangul syllables.
bool friendly_has_cjk(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // At least 1, so a byte that starts no valid sequence still moves the loop forward.
    const auto length = std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(i)));
    if (length >= 3 && i + length <= text.size()) {
      const auto b = reinterpret_cast<const unsigned char*>(text.data() + i);
      // The three ranges lie within the three-byte characters, so only those are decoded: E4 B8 AD
      // gives 0x4000 | 0xE00 | 0x2D = 0x4E2D, an ideograph. A four-byte character is set to
      // 0x10000, which is outside all of them.
      char32_t c = length == 3 ? ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu) : 0x10000;
      if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF)) return true;
    }
    i += length;
  }
  return false;
}

std::string_view friendly_trim(std::string_view text) { return base::trim_white_space(text); }

// The first `limit` characters and "…" for a longer text.
std::string friendly_cut(std::string_view text, std::size_t limit) {
  if (base::utf8_char_count(text) <= limit) return std::string(text);
  // Steps over whole characters, so a multi-byte one is not split. If a broken sequence at the end
  // carries the index past the text, substr() stops at the end. The added "…" makes the result one
  // character longer than `limit`.
  std::size_t i = 0;
  for (std::size_t n = 0; n < limit && i < text.size(); ++n)
    i += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(i)));
  return std::string(text.substr(0, i)) + "…";
}

constexpr std::string_view english_generic_failure = "Something went wrong. Please try again.";

using app_core::services::ErrorCause;
using app_core::services::ErrorKind;
using Texts = AppLocalizations;
using Row = std::string_view (Texts::*)() const noexcept;

// A fixed message: its row, and the row read without a UI language where that differs.
struct FixedRow {
  Row with_language;
  // Null means the same row serves both cases; fixed() relies on that test.
  Row without = nullptr;
};

// The causes, in the order they are tried before the kind: a cause names
// more than the variant that carries it.
struct CauseRow {
  ErrorCause cause;
  FixedRow row;
};
// The size must equal the number of rows: a larger one would append zeroed rows with a null
// function pointer. Causes whose message needs the failure's detail are not here but in
// by_cause().
constexpr std::array<CauseRow, 26> cause_rows{{
    {ErrorCause::FeedbackRateLimited, {&Texts::friendly_error_feedback_rate_limited}},
    {ErrorCause::FeedbackFailed, {&Texts::friendly_error_feedback_failed}},
    {ErrorCause::SyncNotConfigured,
     {&Texts::friendly_error_sync_not_configured, &Texts::friendly_error_bare_sync_not_configured}},
    {ErrorCause::VaultRekeyed, {&Texts::friendly_error_vault_rekeyed}},
    {ErrorCause::RelayUnauthenticated, {&Texts::friendly_error_relay_unauthenticated}},
    {ErrorCause::RelayAuthKeyMissing, {&Texts::friendly_error_relay_auth_key_missing}},
    {ErrorCause::KeysetTagLost, {&Texts::friendly_error_keyset_tag_lost}},
    {ErrorCause::KeysetTagMismatch, {&Texts::friendly_error_keyset_tag_mismatch}},
    {ErrorCause::LanNoWifi, {&Texts::friendly_error_lan_no_wifi}},
    {ErrorCause::LanVpnBlocks, {&Texts::friendly_error_lan_vpn_blocks}},
    {ErrorCause::LanUnpaired, {&Texts::friendly_error_lan_unpaired}},
    {ErrorCause::LanPairingRejected, {&Texts::friendly_error_lan_pairing_rejected}},
    {ErrorCause::LanPeerUnpublished, {&Texts::friendly_error_lan_peer_unpublished}},
    {ErrorCause::SharedVaultRemoved,
     {&Texts::friendly_error_shared_vault_removed, &Texts::friendly_error_bare_shared_vault_removed}},
    {ErrorCause::SharedStorageMissing,
     {&Texts::friendly_error_shared_storage_missing, &Texts::friendly_error_bare_shared_storage_missing}},
    {ErrorCause::SharedIdentityMissing, {&Texts::friendly_error_shared_identity_missing}},
    {ErrorCause::MembersListSignature, {&Texts::friendly_error_members_list_signature}},
    {ErrorCause::SyncAuthFailed, {&Texts::friendly_error_sync_login}},
    {ErrorCause::StorageFull, {&Texts::friendly_error_storage_full}},
    {ErrorCause::RateLimited, {&Texts::friendly_error_rate_limited}},
    {ErrorCause::SignatureInvalid, {&Texts::friendly_error_tampered}},
    {ErrorCause::KeysetRegressed, {&Texts::friendly_error_keyset_regressed}},
    {ErrorCause::DefaultVaultUndeletable, {&Texts::friendly_error_default_vault_undeletable}},
    {ErrorCause::DeletedVaultKeyLost, {&Texts::friendly_error_deleted_vault_key_lost}},
    {ErrorCause::CertificateRejected, {&Texts::friendly_error_certificate, &Texts::friendly_error_bare_certificate}},
    {ErrorCause::HostUnreachable, {&Texts::friendly_error_server_unreachable}},
}};

// The kinds whose message is one fixed row.
struct KindRow {
  ErrorKind kind;
  FixedRow row;
};
// As above, the size must match the rows. Corrupted, InvalidInput, Internal and DiskFailed are
// missing on purpose, since by_kind() chooses their text from the context or the detail.
constexpr std::array<KindRow, 17> kind_rows{{
    {ErrorKind::InvalidCredentials, {&Texts::friendly_error_wrong_password}},
    {ErrorKind::NotUnlocked, {&Texts::friendly_error_not_unlocked}},
    {ErrorKind::NotFound, {&Texts::friendly_error_not_found}},
    {ErrorKind::AlreadyExists, {&Texts::friendly_error_already_exists}},
    {ErrorKind::Io, {&Texts::friendly_error_file_io}},
    {ErrorKind::DataFolderReadOnly, {&Texts::friendly_error_data_folder_read_only}},
    {ErrorKind::File, {&Texts::friendly_error_file_io}},
    {ErrorKind::ForeignVault, {&Texts::friendly_error_foreign_vault, &Texts::friendly_error_bare_foreign_vault}},
    {ErrorKind::RemoteIndexLost,
     {&Texts::friendly_error_remote_index_lost, &Texts::friendly_error_bare_remote_index_lost}},
    {ErrorKind::SharedVaultRemoved,
     {&Texts::friendly_error_shared_vault_removed, &Texts::friendly_error_bare_shared_vault_removed}},
    {ErrorKind::SyncStoreUnreadable, {&Texts::friendly_error_store_unreadable}},
    {ErrorKind::ClockSkewed, {&Texts::friendly_error_clock_skewed}},
    {ErrorKind::Unavailable, {&Texts::friendly_error_unavailable}},
    {ErrorKind::SyncConflict, {&Texts::friendly_error_sync_conflict}},
    {ErrorKind::VersionConflict, {&Texts::friendly_error_version_conflict}},
    {ErrorKind::UnsupportedSchema, {&Texts::friendly_error_unsupported_schema}},
    {ErrorKind::SchemaTooOld, {&Texts::friendly_error_schema_too_old}},
}};

// Keeps references to the failure and the options, so an instance must not outlive the call that
// made it.
class FriendlyRules {
 public:
  FriendlyRules(const Failure& failure, const FriendlyErrorOptions& options)
      : failure_(failure),
        options_(options),
        table_(options.table ? *options.table : AppLocalizations::zh()),
        bare_(options.table == nullptr),
        ui_zh_(bare_ || options.table->language() == app_core::l10n::Language::Zh) {}

  std::string run() const;

 private:
  // With no UI language, SyncNotConfigured reads its "bare" row, while StorageFull has none and
  // reads its ordinary row from the Chinese table.
  std::string fixed(const FixedRow& row) const {
    return std::string(bare_ && row.without ? (table_.*row.without)() : (table_.*row.with_language)());
  }
  std::optional<std::string> by_cause() const;
  std::optional<std::string> by_kind() const;
  std::string lan_unreachable() const;
  std::string credentials_missing() const;
  std::string invalid_input() const;
  std::string ready_made() const;
  std::string unrecognised() const;

  const Failure& failure_;
  const FriendlyErrorOptions& options_;
  const AppLocalizations& table_;
  // Must stay declared before ui_zh_: members are initialised in this order, and ui_zh_ reads
  // bare_ to avoid dereferencing a missing table.
  bool bare_;
  bool ui_zh_;
};

// Kinds that say all there is: their message goes before any cause.
bool settles_before_causes(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::InvalidCredentials:
    case ErrorKind::NotUnlocked:
    case ErrorKind::NotFound:
    case ErrorKind::AlreadyExists:
    case ErrorKind::Io:
    case ErrorKind::DiskFailed:
    case ErrorKind::DataFolderReadOnly:
    case ErrorKind::File: return true;
    default: return false;
  }
}

// Tries cause, then kind, then the failure's own text. The text comes last because it may be
// technical or in another language.
std::string FriendlyRules::run() const {
  // For the settled kinds the cause is passed over: Io with StorageFull gives the file message.
  // SyncNotConfigured is the exception and wins over any kind.
  const bool first = failure_.cause == ErrorCause::SyncNotConfigured || !settles_before_causes(failure_.kind);
  if (auto message = first ? by_cause() : std::nullopt) return *message;
  if (auto message = by_kind()) return *message;
  // Text has no row of its own, so it gets here only when its cause gave no message either.
  if (failure_.kind == ErrorKind::Text) return ready_made();
  return unrecognised();
}

std::optional<std::string> FriendlyRules::by_cause() const {
  // These two build their message from the detail and so cannot be table rows.
  switch (failure_.cause) {
    case ErrorCause::LanUnreachable: return lan_unreachable();
    case ErrorCause::SyncCredentialsMissing: return credentials_missing();
    default: break;
  }
  for (const auto& [cause, row] : cause_rows)
    if (cause == failure_.cause) return fixed(row);
  return std::nullopt;
}

std::optional<std::string> FriendlyRules::by_kind() const {
  switch (failure_.kind) {
    case ErrorKind::Corrupted:
      // The same kind gets a text about the sync file when the caller says it was syncing.
      return std::string(options_.context == "sync" ? table_.friendly_error_sync_file_corrupted()
                                                    : table_.friendly_error_corrupted());
    case ErrorKind::InvalidInput: return invalid_input();
    case ErrorKind::Internal: return std::string(table_.friendly_error_internal());
    // The item being written, or nothing named: the vault's files.
    case ErrorKind::DiskFailed:
      return failure_.detail.empty() ? std::string(table_.friendly_error_disk_failed_files())
                                     : table_.friendly_error_disk_failed(failure_.detail);
    default: break;
  }
  for (const auto& [kind, row] : kind_rows)
    if (kind == failure_.kind) return fixed(row);
  return std::nullopt;
}

std::string FriendlyRules::lan_unreachable() const {
  std::string address;
  std::string reason;
  // If the detail has another shape, address and reason stay empty and the message is built
  // without them.
  if (auto match = friendly_patterns().lan_unreachable.first_match(failure_.detail)) {
    address = (*match)[1];
    reason = (*match)[2];
  }
  if (reason.ends_with(")")) {
    const auto opens = std::count(reason.begin(), reason.end(), '(');
    const auto closes = std::count(reason.begin(), reason.end(), ')');
    // Drops a closing bracket left over from an enclosing text. "refused (os error 111))" has one
    // "(" and two ")", so the last goes, and trim_failure_reason() can then remove the whole "(os
    // error 111)". A balanced reason is left alone.
    if (closes > opens) reason.pop_back();
  }
  return table_.friendly_error_lan_unreachable(address, trim_failure_reason(reason));
}

std::string FriendlyRules::credentials_missing() const {
  // The backend's name: the run of name characters after the code.
  std::string name;
  for (char c : app_core::services::cause_argument(failure_.cause, failure_.detail)) {
    const bool name_char = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '_' || c == '.' || c == '-';
    // Stops at the first other character: "My NAS_2): no login" yields "My NAS_2". Bytes of
    // non-ASCII letters end the name as well.
    if (!name_char) break;
    name.push_back(c);
  }
  name = std::string(friendly_trim(name));
  // "LAN" is an internal name, so it is replaced by the translated term before it goes into the
  // message.
  if (name == "LAN") name = std::string(table_.friendly_error_local_network());
  if (name.empty()) return std::string(table_.friendly_error_credentials_missing());
  return table_.friendly_error_credentials_missing_named(name);
}

std::string FriendlyRules::invalid_input() const {
  std::string_view reason = failure_.detail;
  // Keeps what stands before the first ")"; with no bracket, find() returns npos and the whole
  // detail stays.
  reason = reason.substr(0, reason.find(')'));
  const std::string detail(friendly_trim(reason));
  if (detail.empty()) return std::string(table_.friendly_error_invalid_input());
  // A detail in Chinese, Japanese or Korean script is shown as it is to a Chinese UI; others get
  // the general text instead of one they may not read.
  if (friendly_has_cjk(detail)) return ui_zh_ ? detail : std::string(table_.friendly_error_invalid_input());
  // A full sentence can stand alone in a non-Chinese UI. Anything else, such as "endpoint_url", is
  // placed inside the "configuration incomplete" message.
  if (!ui_zh_ && friendly_patterns().sentence.search(detail)) return detail;
  return table_.friendly_error_config_incomplete(detail);
}

std::string FriendlyRules::ready_made() const {
  // Only the script is tested, and only in this direction: English text in a Chinese UI is
  // returned unchanged.
  if (!ui_zh_ && friendly_has_cjk(failure_.text))
    return std::string(options_.context == "feedback" ? table_.friendly_error_feedback_failed()
                                                      : english_generic_failure);
  return failure_.text;
}

std::string FriendlyRules::unrecognised() const {
  std::string text(failure_.text);
  // A timeout wrapped in a generic error keeps its marker once the generic
  // "Exception: " is gone; one that stands alone loses it to that step
  // (the "Exception: " inside its name is the first occurrence).
  if (const auto at = text.find("Exception: "); at != std::string::npos) text.erase(at, 11);
  // Runs after the step above, so "Exception: TimeoutException: sync" has become
  // "TimeoutException: sync" and now turns into the translated prefix followed by "sync".
  constexpr std::string_view timeout_marker = "TimeoutException: ";
  if (const auto at = text.find(timeout_marker); at != std::string::npos)
    text.replace(at, timeout_marker.size(), table_.friendly_error_timed_out_prefix());
  // Shortened after the replacement, so the translated prefix counts towards the 100 characters,
  // but the context added below does not.
  text = friendly_cut(text, 100);
  if (options_.context.empty()) return text;
  return table_.friendly_error_operation_failed(options_.context, text);
}

}  // namespace

Failure text_failure(std::string text) { return Failure{std::move(text)}; }
// The prefix is the one unrecognised() strips again, and Other has no fixed row, so the message
// itself reaches the user.
Failure exception_failure(std::string_view message) {
  return Failure{"Exception: " + std::string(message), ErrorKind::Other};
}
Failure timeout_failure(std::string_view what) {
  return Failure{"TimeoutException: " + std::string(what), ErrorKind::Timeout};
}

Failure failure_of(const app_core::services::ServiceError& error) {
  return Failure{error.message, error.kind, error.cause, error.detail};
}
// Goes through the service error, so an HTTP failure follows the same cause and kind rules.
Failure failure_of(const platform::net::HttpError& error) { return failure_of(app_core::net::service_error_of(error)); }
// The kind is Text, so the service's message is shown, unless the cause has a row, which is tried
// first.
Failure failure_of(const app_core::services::FeedbackError& error) {
  return Failure{error.message, ErrorKind::Text, error.cause};
}
// File has a fixed row, so the user sees the general file message and not this description.
Failure failure_of(const base::IoError& error) {
  return Failure{"FileSystemException: " + error.describe(), ErrorKind::File};
}

std::string friendly_error(const Failure& failure, const FriendlyErrorOptions& options) {
  return FriendlyRules(failure, options).run();
}

std::string trim_failure_reason(std::string_view reason) {
  const auto& patterns = friendly_patterns();
  std::string text(friendly_trim(reason));
  if (const auto newline = text.find('\n'); newline != std::string::npos && newline > 0) text.resize(newline);
  text = patterns.os_error.replace_all(text, "");
  if (auto length = patterns.leading_address.match_prefix(text)) text.erase(0, *length);
  // Errors wrap one another, so prefixes are removed until none is left in front.
  while (auto length = patterns.transport_prefix.match_prefix(text)) {
    // An empty match would remove nothing and repeat forever.
    if (*length == 0) break;
    text.erase(0, *length);
  }
  return friendly_cut(friendly_trim(text), 80);
}

}  // namespace vault_ui::utils
