// The texts and rules of the import and export page that need no widget:
// failure wording, result toasts, the skipped-details cut, the export
// password rule, the 1Password 7 data-file search, file names and plurals.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

enum class ToastTone { Neutral, Success, Danger };

struct FlowToast {
  std::string text;
  ToastTone tone = ToastTone::Neutral;
  friend bool operator==(const FlowToast&, const FlowToast&) = default;
};

// Which flow failed: a wrong password means a different thing in each.
enum class FlowContext { Other, KeePass, BackupRestore };

// The user's sentence for a failure: the four core error kinds in words,
// anything else its text, cut to 120 characters and "…".
std::string humanize(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                     const app_core::services::ServiceError& failure);

// "Operation failed: " and the humanized failure, in the danger tone.
FlowToast failure_toast(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                        const app_core::services::ServiceError& failure);
// A refusal's whole reason in the core's words (up to 240 characters), for
// the dialog that follows the toast: a toast has room for two lines only.
// None for a failure the core gave no reason for; a KeePass database's
// wrong key has its remedy in its sentence too.
std::optional<std::string> failure_reason(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                                          const app_core::services::ServiceError& failure);
FlowToast authentication_cancelled_toast(const app_core::l10n::AppLocalizations& texts);

// label + ": N imported / M skipped"; danger only when nothing came in and
// something was skipped.
FlowToast import_result_toast(const app_core::l10n::AppLocalizations& texts, std::string_view label,
                              const app_core::services::ImportOutcome& outcome);

inline constexpr std::size_t shown_details_limit = 50;

struct DetailsCut {
  std::vector<std::string> bullets;  // "• " + message, the first 50
  std::optional<std::string> caption;
  friend bool operator==(const DetailsCut&, const DetailsCut&) = default;
};
DetailsCut cut_details(const app_core::l10n::AppLocalizations& texts, const std::vector<std::string>& messages);
std::string details_title(const app_core::l10n::AppLocalizations& texts, std::string_view label);

// The error the export-password dialog shows, or none to accept.
std::optional<std::string> export_password_error(const app_core::l10n::AppLocalizations& texts,
                                                 const base::SecretString& password,
                                                 const base::SecretString& confirmation);

// The "data.1pif" in or under the chosen folder: the folder's own file, the
// chosen path itself, else the one ".1pif" sub-folder's file.
std::expected<std::filesystem::path, std::string> find_1pif_data_file(const app_core::l10n::AppLocalizations& texts,
                                                                      const std::filesystem::path& chosen);

// "1 item" / "N items", "1 attachment" / "N attachments".
std::string items_phrase(std::int64_t count);
std::string attachments_phrase(std::int64_t count);

// The notice after an import or restore that first took back an earlier
// one a stop had cut short.
std::string taken_back_title(const app_core::l10n::AppLocalizations& texts);
std::string taken_back_body(const app_core::l10n::AppLocalizations& texts, std::int64_t items);
std::string backup_restored_text(const app_core::l10n::AppLocalizations& texts,
                                 const app_core::services::BackupStats& stats);
std::string backup_not_restored_title(const app_core::l10n::AppLocalizations& texts, std::int64_t count);
std::string backup_not_restored_body(const app_core::l10n::AppLocalizations& texts);
std::string backup_exported_text(const app_core::l10n::AppLocalizations& texts,
                                 const app_core::services::BackupStats& stats, const std::string& path);
std::string backup_left_out_title(const app_core::l10n::AppLocalizations& texts, std::int64_t count);
std::string backup_left_out_body(const app_core::l10n::AppLocalizations& texts);
std::string plain_csv_saved_text(const app_core::l10n::AppLocalizations& texts, std::int64_t count,
                                 const std::optional<std::filesystem::path>& path);

// "Orbalen-" + milliseconds since the epoch + extension (".obvault").
std::string timestamped_file_name(std::int64_t now_ms, std::string_view extension);

}  // namespace vault_ui::settings
