/*
 * Turns the outcomes of import, export and restore runs into the strings and toasts shown to the
 * user, and settles two questions for the flows: whether a chosen export password is acceptable,
 * and which 1PIF file a chosen path stands for. A ServiceError is routed by its kind: humanize
 * yields a short sentence, failure_toast wraps that sentence, and failure_reason yields a longer
 * explanation or nothing. The functions keep no state between calls, and only the 1PIF search
 * touches the disk.
 */
#include "vault_ui/settings/import_export_rules.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/utf8.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::settings {

namespace {

// Counted in characters, not bytes, and without the "…", so a cut text is one character longer
// than its limit.
constexpr std::size_t failure_text_limit = 120;
// A refusal's reason often ends with what to do instead: room for it whole.
constexpr std::size_t reason_text_limit = 240;

// The first `limit` characters (never splitting one) and "…" when longer.
std::string cut_to_characters(std::string_view text, std::size_t limit) {
  // A byte offset, while count runs over characters. With limit 2, "héllo" stops at offset 3 (one
  // byte for h, two for é) and gives "hé…". The minimum step of 1 keeps the loop moving even if a
  // sequence length comes back as 0.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count)
    at += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(at)));
  // A text of exactly limit characters ends here and gets no "…". The >= also covers a truncated
  // last sequence, whose announced length can carry the offset past the end.
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "…";
}

std::string wrong_password_of_flow(const app_core::l10n::AppLocalizations& texts, FlowContext context) {
  switch (context) {
    // A database that also needs a challenge-response key (a YubiKey) looks
    // exactly like a wrong key: nothing in the file says it needs one.
    case FlowContext::KeePass: return std::string(texts.import_export_keepass_wrong_password());
    case FlowContext::BackupRestore: return std::string(texts.import_export_backup_wrong_password());
    case FlowContext::Other: break;
  }
  return std::string(texts.import_export_wrong_password());
}

// The core's own reason, when it gives one.
std::optional<std::string_view> core_reason(const app_core::services::ServiceError& failure) {
  // A detail of nothing but white space counts as no reason. The returned view borrows from the
  // failure, so it must not outlive it; callers copy it at once through cut_to_characters.
  const std::string_view reason = base::trim_white_space(failure.detail);
  if (reason.empty()) return std::nullopt;
  return reason;
}

bool is_file_at(const std::filesystem::path& path) {
  // With the error_code overload a missing or unreadable path gives false instead of an exception.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string humanize(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                     const app_core::services::ServiceError& failure) {
  using app_core::services::ErrorKind;
  // Decided by kind before any text is looked at: for a wrong password the core's detail and
  // message are ignored, and the flow alone picks the wording.
  if (failure.kind == ErrorKind::InvalidCredentials) return wrong_password_of_flow(texts, context);
  if (failure.kind == ErrorKind::NotUnlocked) return std::string(texts.import_export_not_unlocked());
  // A refused file says why in the core's words (".kdb files are not
  // supported", "this export is password-protected"); the kind alone only
  // where the core gave no reason.
  for (const auto& [kind, words] :
       {std::pair{ErrorKind::InvalidInput, &app_core::l10n::AppLocalizations::import_export_invalid_format},
        std::pair{ErrorKind::Corrupted, &app_core::l10n::AppLocalizations::import_export_corrupted}})
    if (failure.kind == kind) {
      // The reason replaces the general sentence for the kind and gets the larger limit.
      if (const auto reason = core_reason(failure)) return cut_to_characters(*reason, reason_text_limit);
      return std::string((texts.*words)());
    }
  // Every remaining kind shows its message; the detail is not consulted here.
  return cut_to_characters(failure.message, failure_text_limit);
}

FlowToast failure_toast(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                        const app_core::services::ServiceError& failure) {
  return {texts.import_export_operation_failed(humanize(texts, context, failure)), ToastTone::Danger};
}

std::optional<std::string> failure_reason(const app_core::l10n::AppLocalizations& texts, FlowContext context,
                                          const app_core::services::ServiceError& failure) {
  using app_core::services::ErrorKind;
  // A KeePass database's wrong key also names the YubiKey that may be missing.
  if (failure.kind == ErrorKind::InvalidCredentials && context == FlowContext::KeePass)
    return wrong_password_of_flow(texts, context);
  // A wrong password outside the KeePass flow also ends here with none, so the caller has nothing
  // to add to the toast.
  if (failure.kind != ErrorKind::InvalidInput && failure.kind != ErrorKind::Corrupted) return std::nullopt;
  const auto reason = core_reason(failure);
  // Unlike humanize, there is no fallback to the general wording of the kind: that sentence would
  // only repeat the toast.
  if (!reason) return std::nullopt;
  return cut_to_characters(*reason, reason_text_limit);
}

FlowToast authentication_cancelled_toast(const app_core::l10n::AppLocalizations& texts) {
  return {std::string(texts.vault_auth_cancelled()), ToastTone::Neutral};
}

FlowToast import_result_toast(const app_core::l10n::AppLocalizations& texts, std::string_view label,
                              const app_core::services::ImportOutcome& outcome) {
  // Nothing brought in is never a success, whatever else the file held.
  const ToastTone tone = outcome.imported == 0 ? ToastTone::Danger : ToastTone::Success;
  // All three must be empty for the "nothing imported" text. With 0 imported and 3 skipped the
  // counts are shown, still in the danger tone; 2 imported and 5 skipped is a success.
  if (outcome.imported == 0 && outcome.skipped == 0 && outcome.skipped_details.empty())
    return {texts.import_export_nothing_imported(label), tone};
  return {texts.import_export_import_result(label, outcome.imported, outcome.skipped), tone};
}

DetailsCut cut_details(const app_core::l10n::AppLocalizations& texts, const std::vector<std::string>& messages) {
  DetailsCut cut;
  for (std::size_t at = 0; at < messages.size() && at < shown_details_limit; ++at)
    cut.bullets.push_back("• " + messages[at]);
  // 53 messages give 50 bullets and a caption for the other 3; exactly 50 give no caption. The
  // check also keeps the unsigned subtraction from wrapping.
  if (messages.size() > shown_details_limit) {
    const std::size_t rest = messages.size() - shown_details_limit;
    cut.caption = texts.import_export_more_omitted(static_cast<std::int64_t>(rest));
  }
  return cut;
}

std::string details_title(const app_core::l10n::AppLocalizations& texts, std::string_view label) {
  return texts.import_export_details_title(label);
}

std::optional<std::string> export_password_error(const app_core::l10n::AppLocalizations& texts,
                                                 const base::SecretString& password,
                                                 const base::SecretString& confirmation) {
  // Length is counted in characters, so eight two-byte letters pass. It is tested before the
  // comparison: a password that is both short and mismatched reports its length.
  if (base::utf8_char_count(password.view()) < 8) return std::string(texts.import_export_password_too_short());
  if (password.view() != confirmation.view()) return std::string(texts.import_export_passwords_differ());
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> find_1pif_data_file(const app_core::l10n::AppLocalizations& texts,
                                                                      const std::filesystem::path& chosen) {
  // The file inside the folder is tried first, then the path itself, which is accepted under any
  // name as long as it is a regular file.
  for (const auto& candidate : {chosen / "data.1pif", chosen})
    if (is_file_at(candidate)) return candidate;
  std::vector<std::filesystem::path> exports;
  std::error_code error;
  // Looks one level down only. If the folder can't be opened, the iterator starts out equal to end
  // and the search finds nothing, without throwing.
  for (std::filesystem::directory_iterator at(chosen, error), end; !error && at != end; at.increment(error))
    if (at->is_directory(error) && at->path().string().ends_with(".1pif")) exports.push_back(at->path());
  // Two or more ".1pif" folders are ambiguous, so the search reports an error rather than picking
  // one. A single folder counts only if it really holds the data file.
  if (exports.size() == 1 && is_file_at(exports.front() / "data.1pif")) return exports.front() / "data.1pif";
  return std::unexpected(std::string(texts.import_export_no_1pif()));
}

// English only: the UI's texts take these through their plural rows.
std::string items_phrase(std::int64_t count) {
  return app_core::l10n::AppLocalizations::en().import_export_items(count);
}
std::string attachments_phrase(std::int64_t count) {
  return app_core::l10n::AppLocalizations::en().import_export_attachments(count);
}

std::string backup_restored_text(const app_core::l10n::AppLocalizations& texts,
                                 const app_core::services::BackupStats& stats) {
  std::string done;
  // A vault name takes precedence, so that wording is used even with 0 attachments; the later
  // branches apply only to a restore without one.
  if (stats.vault_name)
    done = texts.import_export_restored_vault(vault_ui::l10n::vault_name_label(texts, *stats.vault_name), stats.items,
                                              stats.attachments);
  else if (stats.attachments == 0)
    done = texts.import_export_restored_items(stats.items);
  else
    done = texts.backup_import_done(stats.items, stats.attachments);
  // The finished sentence is passed into the second text as a part: 5 items, no attachments and 2
  // already present give the plain items sentence, wrapped with the count 2.
  if (stats.already_here == 0) return done;
  return texts.import_export_already_here(done, stats.already_here);
}

std::string taken_back_title(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.import_export_taken_back_title());
}

std::string taken_back_body(const app_core::l10n::AppLocalizations& texts, std::int64_t items) {
  return texts.import_export_taken_back_body(items);
}

std::string backup_not_restored_title(const app_core::l10n::AppLocalizations& texts, std::int64_t count) {
  return texts.import_export_not_restored_title(count);
}

std::string backup_not_restored_body(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.import_export_not_restored_body());
}

std::string backup_exported_text(const app_core::l10n::AppLocalizations& texts,
                                 const app_core::services::BackupStats& stats, const std::string& path) {
  if (stats.vault_name)
    return texts.import_export_exported_vault(path, vault_ui::l10n::vault_name_label(texts, *stats.vault_name),
                                              stats.items, stats.attachments);
  // Without a vault name or attachments the text names only the path; the item count is not shown.
  if (stats.attachments < 1) return texts.import_export_exported_to(path);
  return texts.backup_export_done_saved(path, stats.items, stats.attachments);
}

std::string backup_left_out_title(const app_core::l10n::AppLocalizations& texts, std::int64_t count) {
  return texts.import_export_left_out_title(count);
}

std::string backup_left_out_body(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.import_export_left_out_body());
}

std::string plain_csv_saved_text(const app_core::l10n::AppLocalizations& texts, std::int64_t count,
                                 const std::optional<std::filesystem::path>& path) {
  // Without a path there is no place to name, so the text carries the count alone.
  if (path) return texts.import_export_csv_saved(count, path->string());
  return texts.import_export_csv_saved_share(count);
}

std::string timestamped_file_name(std::int64_t now_ms, std::string_view extension) {
  // The extension is appended as given and must bring its own dot: 1000 and ".csv" end the name in
  // "-1000.csv". The same time and extension always give the same name.
  return fmt::format("Orbalen-{}{}", now_ms, extension);
}

}  // namespace vault_ui::settings
