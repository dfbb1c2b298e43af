#include "vault_ui/utils/friendly_error.hpp"

#include <array>
#include <optional>

#include "app_core/text/ui_regex.hpp"
#include "base/utf8.hpp"

namespace vault_ui::utils {

namespace {

using app_core::l10n::AppLocalizations;

struct FriendlyPatterns {
  app_core::text::UiRegex sentence;
  app_core::text::UiRegex os_error;
  app_core::text::UiRegex leading_address;
  app_core::text::UiRegex transport_prefix;
  app_core::text::UiRegex lan_unreachable;
  app_core::text::UiRegex credentials_backend;
  app_core::text::UiRegex invalid_input;
};

app_core::text::UiRegex friendly_compile(std::string_view pattern, bool ignore_case = false) {
  // The patterns are fixed and known to compile.
  return *app_core::text::UiRegex::compile(pattern, ignore_case);
}

const FriendlyPatterns& friendly_patterns() {
  static const FriendlyPatterns patterns{
      friendly_compile(R"(^[A-Z][^_]*\s)"),
      friendly_compile(R"(\s*\(os error \d+\))"),
      friendly_compile(R"(^https?://\S*:\s*)", true),
      friendly_compile(R"(^(?:Connection Failed|Connect error|Network Error|io error|Dns Failed):\s*)", true),
      friendly_compile(R"(lan unreachable ([^:]+:\d+): (.*))"),
      friendly_compile(R"(sync_credentials_missing:([A-Za-z0-9 _.-]+))"),
      friendly_compile(R"(invalidInput\(field0:\s*([^)]+)\))"),
  };
  return patterns;
}

bool friendly_contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

bool friendly_contains_any(std::string_view text, std::initializer_list<std::string_view> markers) {
  for (auto marker : markers)
    if (friendly_contains(text, marker)) return true;
  return false;
}

// A character of the CJK ideographs, kana or Hangul syllables.
bool friendly_has_cjk(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto length = std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(i)));
    if (length >= 3 && i + length <= text.size()) {
      const auto b = reinterpret_cast<const unsigned char*>(text.data() + i);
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
  std::size_t i = 0;
  for (std::size_t n = 0; n < limit && i < text.size(); ++n)
    i += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(i)));
  return std::string(text.substr(0, i)) + "…";
}

constexpr std::string_view english_generic_failure = "Something went wrong. Please try again.";

class FriendlyRules {
 public:
  FriendlyRules(const Failure& failure, const FriendlyErrorOptions& options)
      : failure_(failure),
        text_(failure.text),
        options_(options),
        table_(options.table ? *options.table : AppLocalizations::zh()),
        bare_(options.table == nullptr),
        ui_zh_(bare_ || options.table->language() == app_core::l10n::Language::Zh) {}

  std::string run() const;

 private:
  // A few rows read differently without a UI language (always in Chinese then).
  std::string row(std::string_view with_language, std::string_view without) const {
    return std::string(bare_ ? without : with_language);
  }
  std::string lan_unreachable() const;
  std::string credentials_missing() const;
  std::string invalid_input() const;
  std::string unrecognised() const;

  const Failure& failure_;
  std::string_view text_;
  const FriendlyErrorOptions& options_;
  const AppLocalizations& table_;
  bool bare_;
  bool ui_zh_;
};

std::string FriendlyRules::run() const {
  const auto& t = table_;
  const auto has = [this](std::string_view marker) { return friendly_contains(text_, marker); };
  const auto has_any = [this](std::initializer_list<std::string_view> markers) {
    return friendly_contains_any(text_, markers);
  };
  if (failure_.sync_problem) {
    switch (*failure_.sync_problem) {
      case app_core::services::SyncProblem::StoreManifestUnreadable:
        return std::string(t.friendly_error_store_unreadable());
      case app_core::services::SyncProblem::ClockSkewed: return std::string(t.friendly_error_clock_skewed());
      case app_core::services::SyncProblem::SharedVaultRemoved:
        return row(t.friendly_error_21(), t.friendly_error_bare_21());
    }
  }
  if (failure_.disk_failed) {
    if (failure_.disk_failed->empty()) return std::string(t.friendly_error_disk_failed_files());
    return t.friendly_error_disk_failed(*failure_.disk_failed);
  }
  if (failure_.is_plain_text && text_.starts_with("ob:")) {
    const auto code = text_.substr(3);
    if (code == "feedback_rate_limited") return std::string(t.friendly_error_s1());
    if (code == "feedback_failed") return std::string(t.friendly_error_s2());
  }
  if (has_any({"sync not configured", "SyncNotConfigured"}))
    return row(t.friendly_error_1(), t.friendly_error_bare_1());
  if (has("invalidCredentials")) return std::string(t.friendly_error_2());
  if (has("notUnlocked")) return std::string(t.friendly_error_3());
  if (has("notFound")) return std::string(t.friendly_error_4());
  if (has("alreadyExists")) return std::string(t.friendly_error_5());
  if (has("biometric") && has("failed")) return std::string(t.friendly_error_6());
  if (has("FfiError.io(") || text_.starts_with("FileSystemException")) return std::string(t.friendly_error_7());
  if (has("vault_rekeyed")) return std::string(t.friendly_error_8());
  if (has_any({"foreignVault", "ForeignVault", "another account's vault"}))
    return row(t.friendly_error_9(), t.friendly_error_bare_9());
  if (has("relay_unauthenticated")) return std::string(t.friendly_error_10());
  if (has("relay_auth_key_missing")) return std::string(t.friendly_error_11());
  if (has("lost its version tag")) return std::string(t.friendly_error_12());
  if (has("version tag does not match")) return std::string(t.friendly_error_13());
  if (has_any({"remote index is gone", "remoteIndexLost"}))
    return row(t.friendly_error_14(), t.friendly_error_bare_14());
  if (has("lan_no_wifi")) return std::string(t.friendly_error_15());
  if (has("lan_vpn_blocks")) return std::string(t.friendly_error_16());
  if (has("lan_unpaired")) return std::string(t.friendly_error_17());
  if (has("lan pairing rejected")) return std::string(t.friendly_error_18());
  if (has("lan unreachable")) return lan_unreachable();
  if (has("lan peer has not published a vault yet")) return std::string(t.friendly_error_20());
  if (has("shared_vault_removed")) return row(t.friendly_error_21(), t.friendly_error_bare_21());
  if (has("shared_storage_missing")) return row(t.friendly_error_22(), t.friendly_error_bare_22());
  if (has("shared_identity_missing")) return std::string(t.friendly_error_23());
  if (has_any({"members list signed", "members list signer"})) return std::string(t.friendly_error_24());
  if (has("sync_auth_failed")) return std::string(t.friendly_error_sync_login());
  if (has("storage_full")) return std::string(t.friendly_error_storage_full());
  if (has("rate_limited")) return std::string(t.friendly_error_25());
  if (has_any({"backend unavailable", "unavailable"})) return std::string(t.friendly_error_26());
  if (has("syncConflict")) return std::string(t.friendly_error_27());
  if (has_any({"vault signature invalid", "SignatureInvalid", "integrity check failed"}))
    return std::string(t.friendly_error_28());
  if (has("keyset bundle_version") && has("regressed")) return std::string(t.friendly_error_29());
  if (has("corrupted"))
    return std::string(options_.context == "sync" ? t.friendly_error_30a() : t.friendly_error_30b());
  if (has("versionConflict")) return std::string(t.friendly_error_31());
  if (has_any({"unsupportedSchema", "newer than this client supports"})) return std::string(t.friendly_error_32());
  if (has_any({"schemaTooOld", "older than this client supports"})) return std::string(t.friendly_error_33());
  if (has("sync_credentials_missing")) return credentials_missing();
  if (has("default vault cannot be deleted")) return std::string(t.friendly_error_35());
  if (has("deleted vault cannot be restored")) return std::string(t.friendly_error_36());
  if (has("invalidInput")) return invalid_input();
  if (has("FfiError.internal")) return std::string(t.friendly_error_38());
  if (has_any({"CERTIFICATE_VERIFY_FAILED", "HandshakeException"}))
    return row(t.friendly_error_39(), t.friendly_error_bare_39());
  if (has_any(
          {"SocketException", "Failed host lookup", "Connection refused", "Network is unreachable", "ClientException"}))
    return std::string(t.friendly_error_40());
  if (failure_.is_plain_text) {
    if (!ui_zh_ && friendly_has_cjk(text_))
      return std::string(options_.context == "feedback" ? t.friendly_error_s2() : english_generic_failure);
    return std::string(text_);
  }
  return unrecognised();
}

std::string FriendlyRules::lan_unreachable() const {
  std::string address;
  std::string reason;
  if (auto match = friendly_patterns().lan_unreachable.first_match(text_)) {
    address = (*match)[1];
    reason = (*match)[2];
  }
  if (reason.ends_with(")")) {
    const auto opens = std::count(reason.begin(), reason.end(), '(');
    const auto closes = std::count(reason.begin(), reason.end(), ')');
    if (closes > opens) reason.pop_back();
  }
  return table_.friendly_error_19(address, trim_failure_reason(reason));
}

std::string FriendlyRules::credentials_missing() const {
  std::string name;
  if (auto match = friendly_patterns().credentials_backend.first_match(text_))
    name = std::string(friendly_trim((*match)[1]));
  if (name == "LAN") name = std::string(table_.friendly_error_local_network());
  if (name.empty()) return std::string(table_.friendly_error_34b());
  return table_.friendly_error_34a(name);
}

std::string FriendlyRules::invalid_input() const {
  std::string detail;
  if (auto match = friendly_patterns().invalid_input.first_match(text_))
    detail = std::string(friendly_trim((*match)[1]));
  if (detail.empty()) return std::string(table_.friendly_error_37a());
  if (friendly_has_cjk(detail)) return ui_zh_ ? detail : std::string(table_.friendly_error_37a());
  if (!ui_zh_ && friendly_patterns().sentence.search(detail)) return detail;
  return table_.friendly_error_37b(detail);
}

std::string FriendlyRules::unrecognised() const {
  std::string text(text_);
  // A timeout wrapped in a generic error keeps its marker once the generic
  // "Exception: " is gone; one that stands alone loses it to that step
  // (the "Exception: " inside its name is the first occurrence).
  if (const auto at = text.find("Exception: "); at != std::string::npos) text.erase(at, 11);
  constexpr std::string_view timeout_marker = "TimeoutException: ";
  if (const auto at = text.find(timeout_marker); at != std::string::npos)
    text.replace(at, timeout_marker.size(), table_.friendly_error_timed_out_prefix());
  text = friendly_cut(text, 100);
  if (options_.context.empty()) return text;
  return table_.friendly_error_42(options_.context, text);
}

}  // namespace

Failure text_failure(std::string text) { return Failure{std::move(text), true}; }
Failure exception_failure(std::string_view message) { return Failure{"Exception: " + std::string(message), false}; }
Failure timeout_failure(std::string_view what) { return Failure{"TimeoutException: " + std::string(what), false}; }

Failure failure_of(const app_core::services::ServiceError& error) {
  return Failure{error.message, !error.message.starts_with("FfiError."), error.sync_problem, error.disk_failed};
}
Failure failure_of(const app_core::net::HttpError& error) { return Failure{error.message, false}; }
Failure failure_of(const base::IoError& error) { return Failure{"FileSystemException: " + error.describe(), false}; }

std::string friendly_error(const Failure& failure, const FriendlyErrorOptions& options) {
  return FriendlyRules(failure, options).run();
}

std::string trim_failure_reason(std::string_view reason) {
  const auto& patterns = friendly_patterns();
  std::string text(friendly_trim(reason));
  if (const auto newline = text.find('\n'); newline != std::string::npos && newline > 0) text.resize(newline);
  text = patterns.os_error.replace_all(text, "");
  if (auto length = patterns.leading_address.match_prefix(text)) text.erase(0, *length);
  while (auto length = patterns.transport_prefix.match_prefix(text)) {
    if (*length == 0) break;
    text.erase(0, *length);
  }
  return friendly_cut(friendly_trim(text), 80);
}

}  // namespace vault_ui::utils
