/*
 * Turns the recorded state of a vault's sync into the health card's tone, title, text and button,
 * and the last run's result into warning rows and figures. sync_health_card_model leads the first
 * part: it takes the state, sets the rekeyed and foreign flags, fills title and text by state,
 * adds the clock note and picks the fix and its button last. The flags have to come first, because
 * title, text and button all branch on them. Error text and fix both read the error through
 * recorded_kind, so they speak of the same failure. The functions keep no state between calls and
 * work from their arguments.
 */
#include "vault_ui/settings/sync_fix.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

using L = app_core::l10n::AppLocalizations;
using Text = std::string_view (L::*)() const noexcept;

// Trims the end alone and leaves leading blanks. The empty() test guards back(), which is
// undefined on an empty string, so a text made of nothing but blanks comes back empty.
std::string health_trim_end(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Compares whole strings, not the last char, because the ideographic and full-width marks take
// several bytes each in UTF-8. An empty text ends with none of them and counts as not closed.
bool health_closes(std::string_view text) noexcept {
  // Both languages' full stops, exclamation and question marks (the last three ideographic or full-width).
  static constexpr std::array<std::string_view, 6> marks{".", "!", "?", "\u3002", "\uFF01", "\uFF1F"};
  return std::any_of(marks.begin(), marks.end(), [text](std::string_view m) { return text.ends_with(m); });
}

// The switch has no default, so a compiler can warn when a new problem is left out; the return
// below it also answers for SharedVaultRemoved. VaultRekeyed becomes Corrupted, which sync_fix_for
// would answer with Contact. The card therefore has to offer the rejoin from its own flag before
// it asks for a fix.
core::ErrorKind kind_of(core::SyncProblem problem) noexcept {
  switch (problem) {
    case core::SyncProblem::StoreManifestUnreadable: return core::ErrorKind::SyncStoreUnreadable;
    case core::SyncProblem::ClockSkewed: return core::ErrorKind::ClockSkewed;
    case core::SyncProblem::ForeignVault: return core::ErrorKind::ForeignVault;
    case core::SyncProblem::VaultRekeyed: return core::ErrorKind::Corrupted;
    case core::SyncProblem::BackendUnavailable: return core::ErrorKind::Unavailable;
    case core::SyncProblem::SharedVaultRemoved: break;
  }
  return core::ErrorKind::SharedVaultRemoved;
}

// The last error's kind as the core recorded it: its problem kind, else its variant.
std::optional<core::ErrorKind> recorded_kind(const core::SyncStatus& status) noexcept {
  if (status.last_error_kind) return kind_of(*status.last_error_kind);
  return status.last_error_variant;
}

// Without a recorded error the card says that sync has never succeeded. A refused sign-in has its
// own sentence, and other failures are rebuilt as a service error and worded by friendly_error in
// the "sync" context.
std::string health_error_text(const core::SyncStatus& status, const app_core::l10n::AppLocalizations& texts) {
  if (!status.last_error) return std::string(texts.sync_health_never_synced());
  // Uses the same test that sync_fix_for makes first, so this sentence and the Reconnect button
  // appear together.
  if (is_sync_auth_failure(recorded_kind(status), status.last_error_cause, status.provider))
    return std::string(texts.sync_health_auth_rejected());
  const auto error = core::error_of_sync_record(*status.last_error, recorded_kind(status), status.last_error_cause);
  return utils::friendly_error(utils::failure_of(error), {.context = "sync", .table = &texts});
}

// Rekeyed has to be tested before foreign: the card sets foreign for a rekeyed vault too, so the
// other order would title it as a merge.
std::string health_attention_title(const SyncHealthCardModel& model, bool peer_offline,
                                   const app_core::l10n::AppLocalizations& t) {
  if (model.rekeyed) return std::string(t.sync_badge_needs_reconnecting());
  if (model.foreign) return std::string(t.sync_badge_needs_merge());
  if (peer_offline) return std::string(t.sync_badge_waiting_for_device());
  return std::string(t.sync_badge_attention());
}

// Follows the order of health_attention_title so that title and text name the same cause. With no
// flag set and the peer reachable, 3 pending conflicts give the sentence with that count, and 0
// gives the unfinished one.
std::string health_attention_text(const core::SyncStatus& status, const SyncHealthCardModel& model, bool peer_offline,
                                  const app_core::l10n::AppLocalizations& t) {
  if (model.rekeyed) return std::string(t.friendly_error_vault_rekeyed());
  if (model.foreign) return std::string(t.friendly_error_foreign_vault());
  if (peer_offline) return std::string(t.sync_health_peer_offline());
  if (status.pending_conflicts < 1) return std::string(t.sync_health_unfinished());
  return t.sync_health_pending_conflicts(status.pending_conflicts);
}

// Edits are ordered by their times, so a clock that is off decides
// conflicts wrongly until it is set right.
std::string health_with_clock_note(std::string text, std::int64_t offset_minutes,
                                   const app_core::l10n::AppLocalizations& t) {
  // The note tells the size of the offset and not its direction: -7 and 7 both read as 7 minutes.
  const std::string note = t.sync_health_clock_off(offset_minutes < 0 ? -offset_minutes : offset_minutes);
  // The text is empty while a sync runs, or when a synced vault has no known last success. The
  // note then stands alone, without a leading blank.
  if (text.empty()) return note;
  return health_trim_end(std::move(text)) + " " + note;
}

// Builds the button for a fix, or the plain "sync now" button when there is none. A foreign
// vault's button is both primary and placed under the text.
SyncHealthButton health_fix_button(std::optional<SyncFix> fix, const SyncHealthCardModel& model, bool busy,
                                   const app_core::l10n::AppLocalizations& t) {
  SyncHealthButton button;
  button.fix = fix;
  button.primary = model.foreign;
  button.under_text = model.foreign;
  auto set = [&](Text label, std::string icon) {
    button.label = (t.*label)();
    button.icon = std::move(icon);
  };
  if (!fix) {
    set(&L::sync_health_sync_now, "sync");
  } else {
    switch (*fix) {
      // One fix serves two situations, so the label depends on the flag: reconnecting for a
      // rekeyed vault, merging for another foreign one.
      case SyncFix::Adopt: set(model.rekeyed ? &L::sync_health_reconnect_vault : &L::sync_health_merge, "sync"); break;
      case SyncFix::Reindex: set(&L::sync_health_republish_index, "cloud"); break;
      case SyncFix::Upgrade: set(&L::sync_health_check_updates, "refresh"); break;
      case SyncFix::Reconnect: set(&L::sync_health_reconnect, "cloud"); break;
      case SyncFix::Contact: set(&L::sync_health_contact_us, "mail"); break;
      case SyncFix::Retry: set(&L::sync_page_retry, "sync"); break;
    }
  }
  // Has to follow the choice above because it overwrites the label. Icon and fix stay as chosen.
  if (busy) button.label = std::string(t.sync_health_syncing_button());
  return button;
}

}  // namespace

bool is_sync_auth_failure(std::optional<core::ErrorKind> kind, core::ErrorCause cause,
                          std::optional<std::string_view> provider) noexcept {
  static constexpr std::array<std::string_view, 4> with_accounts{"webdav", "s3", "dropbox", "onedrive"};
  // The core's own cause for a login the sync server refused, whatever the provider.
  if (cause == core::ErrorCause::SyncAuthFailed) return true;
  if (!provider) return false;
  // Refused credentials count as a rejected sign-in just for these providers: InvalidCredentials
  // with "webdav" is true, with "lan" false. A missing kind compares unequal and gives false.
  if (std::find(with_accounts.begin(), with_accounts.end(), *provider) == with_accounts.end()) return false;
  return kind == core::ErrorKind::InvalidCredentials;
}

SyncFix sync_fix_for(std::optional<core::ErrorKind> kind, core::ErrorCause cause,
                     std::optional<std::string_view> provider) noexcept {
  using core::ErrorCause;
  using core::ErrorKind;
  if (is_sync_auth_failure(kind, cause, provider)) return SyncFix::Reconnect;
  if (kind == ErrorKind::RemoteIndexLost) return SyncFix::Reindex;
  if (kind == ErrorKind::UnsupportedSchema) return SyncFix::Upgrade;
  if (cause == ErrorCause::SyncCredentialsMissing) return SyncFix::Reconnect;
  // Stands before the Corrupted test on purpose: an error of kind Corrupted whose cause is
  // KeysetTagLost gets Retry, while KeysetTagMismatch goes on to Contact.
  if (cause == ErrorCause::KeysetTagLost) return SyncFix::Retry;
  if (kind == ErrorKind::Corrupted || cause == ErrorCause::SignatureInvalid || cause == ErrorCause::KeysetTagMismatch)
    return SyncFix::Contact;
  // Also the answer when neither kind nor cause was recorded, since an empty kind matches none of
  // the tests above.
  return SyncFix::Retry;
}

std::string append_last_succeeded(std::string text, std::string_view label,
                                  const app_core::l10n::AppLocalizations& texts) {
  // Trimming comes first, as health_closes looks at the very end. "No network. " would otherwise
  // seem unclosed and get a second full stop; trimmed, it gets one blank before the label.
  text = health_trim_end(std::move(text));
  std::string separator;
  if (health_closes(text))
    separator = " ";
  else
    separator = texts.sync_health_sentence_break();
  return text + separator + texts.sync_health_last_succeeded(label);
}

SyncHealthCardModel sync_health_card_model(const core::SyncStatus* status, bool busy,
                                           const app_core::l10n::AppLocalizations& texts, const QDateTime& now) {
  SyncHealthCardModel model;
  model.state = core::sync_state_of(status, busy);
  // A view into the status's own string, so it must not outlive this call. A null status gives no
  // provider.
  const std::optional<std::string_view> provider =
      status && status->provider ? std::optional<std::string_view>(*status->provider) : std::nullopt;
  model.rekeyed = core::is_vault_rekeyed(status);
  // Foreign includes rekeyed, so one test further down offers Adopt for both.
  model.foreign = core::is_foreign_vault(status) || model.rekeyed;
  std::optional<std::string> label;
  if (const auto since = core::since_last_success(status, now))
    label = l10n::sync_ago_label(texts, std::chrono::duration_cast<std::chrono::microseconds>(*since));

  switch (model.state) {
    case core::SyncState::LocalOnly:
      model.tone = HealthTone::Muted;
      model.title = std::string(texts.sync_health_local_only());
      model.text = std::string(texts.sync_health_local_only_text());
      break;
    case core::SyncState::Syncing:
      model.tone = HealthTone::Accent;
      model.title = std::string(texts.sync_badge_syncing());
      break;
    case core::SyncState::Error:
      model.tone = HealthTone::Danger;
      model.title = std::string(texts.sync_badge_error());
      // The dereference relies on sync_state_of reporting Error just when there is a status; the
      // Attention case relies on the same.
      model.text = health_error_text(*status, texts);
      if (label) model.text = append_last_succeeded(std::move(model.text), *label, texts);
      break;
    case core::SyncState::Attention: {
      const bool peer_offline = core::lan_peer_offline(status);
      model.tone = HealthTone::Warning;
      model.title = health_attention_title(model, peer_offline, texts);
      model.text = health_attention_text(*status, model, peer_offline, texts);
      break;
    }
    case core::SyncState::Synced:
    // Offline is shown exactly like Synced, with the time of the last success when there is one.
    case core::SyncState::Offline:
      model.tone = HealthTone::Success;
      model.title = std::string(texts.sync_badge_synced());
      if (label) model.text = texts.sync_health_last_succeeded(*label);
      break;
  }
  // Runs after the switch so that the note ends whatever text the state gave. A vault without sync
  // has no conflicts to order and gets no note.
  if (model.state != core::SyncState::LocalOnly && status != nullptr && status->clock_offset_minutes)
    model.text = health_with_clock_note(std::move(model.text), *status->clock_offset_minutes, texts);

  // Leaves the button empty and the retry link off when sync is not enabled.
  if (status == nullptr || !status->enabled) return model;
  // Foreign wins over the state. An Error without a recorded error gets Retry, and the remaining
  // states keep no fix, which health_fix_button shows as "sync now".
  std::optional<SyncFix> fix;
  // The merge and the rejoin are offered by the last error's kind alone.
  if (model.foreign)
    fix = SyncFix::Adopt;
  else if (model.state == core::SyncState::Error)
    fix =
        status->last_error ? sync_fix_for(recorded_kind(*status), status->last_error_cause, provider) : SyncFix::Retry;
  model.button = health_fix_button(fix, model, busy, texts);
  // Contact does not start a sync, so a link offers the retry beside it, except while a sync is
  // already running.
  model.retry_link = fix == SyncFix::Contact && !busy;
  return model;
}

std::vector<std::string> last_run_warning_rows(const std::vector<core::SyncWarning>& warnings,
                                               const app_core::l10n::AppLocalizations& texts) {
  // The linear search keeps the order of first appearance: Deferred, NotUploaded, Deferred gives
  // two rows, Deferred first.
  std::vector<core::SyncWarningKind> kinds;
  for (const auto& warning : warnings)
    if (std::find(kinds.begin(), kinds.end(), warning.kind) == kinds.end()) kinds.push_back(warning.kind);
  std::vector<std::string> rows;
  for (const auto kind : kinds) {
    switch (kind) {
      case core::SyncWarningKind::NotUploaded: rows.push_back(std::string(texts.sync_last_run_not_uploaded())); break;
      case core::SyncWarningKind::NotDownloaded:
        rows.push_back(std::string(texts.sync_last_run_not_downloaded()));
        break;
      case core::SyncWarningKind::Deferred: rows.push_back(std::string(texts.sync_last_run_deferred())); break;
      case core::SyncWarningKind::RemoteFolderMissing:
        rows.push_back(std::string(texts.join_webdav_folder_missing()));
        break;
      // Adds no row, so the result can be empty although there were warnings.
      case core::SyncWarningKind::Other: break;
    }
  }
  return rows;
}

// Zero counts are listed too. Pending conflicts alone can be marked as a warning, from 1 upwards;
// the other figures keep the default false.
std::vector<LastRunStat> last_run_stats(const core::SyncRunResult& run, const app_core::l10n::AppLocalizations& texts) {
  return {
      {std::string(texts.sync_last_run_uploaded()), run.uploaded},
      {std::string(texts.sync_last_run_downloaded()), run.downloaded},
      {std::string(texts.sync_last_run_remote_trashed()), run.remote_trashed},
      {std::string(texts.sync_last_run_local_trashed()), run.local_trashed},
      {std::string(texts.sync_last_run_auto_resolved()), run.conflicts_resolved},
      {std::string(texts.sync_last_run_pending_conflicts()), run.pending_conflicts, run.pending_conflicts >= 1},
  };
}

}  // namespace vault_ui::settings
