/*
 * Turns the locked panel's raw inputs into decisions and texts without touching widgets or
 * services. The idle answer becomes seconds and then an away flag, the prompt's conditions become
 * one step, and a biometric result or remote approval status becomes what the panel shows. The
 * functions keep no state, so the caller gathers the inputs and acts on what comes back.
 */
#include "vault_ui/vault/quick_access_locked.hpp"

#include <cmath>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::quick_access {

namespace core = app_core::services;

namespace {

bool is_relay_refusal(core::ErrorCause cause) noexcept {
  return cause == core::ErrorCause::RelayUnauthenticated || cause == core::ErrorCause::RelayAuthKeyMissing;
}

// Callers pass the panel's language as a flag; the texts come from its table.
}  // namespace

// Only numeric variants count: a string such as "300" reads as 0 rather than being parsed, and so
// do NaN and infinity. A zero means present, so an unusable answer never holds the prompt back.
double idle_seconds_from(const QVariant& answer) {
  if (!answer.isValid() || answer.isNull()) return 0;
  switch (answer.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
      const double seconds = answer.toDouble();
      return std::isfinite(seconds) ? seconds : 0;
    }
    default: return 0;
  }
}

// The comparison is strict: 120 still counts as present, 120.5 as away.
bool away_from(double idle_seconds) { return idle_seconds > away_idle_seconds; }

// The first condition that applies wins. A wake request after 300 idle seconds gives Away even
// while a grant is active; the same idle time without a wake request is ignored.
AutoPromptStep auto_prompt_step(const AutoPromptInputs& inputs) {
  if (inputs.unlocked) return AutoPromptStep::NotLocked;
  if (inputs.wake_request && away_from(inputs.idle_seconds)) return AutoPromptStep::Away;
  if (inputs.grant_active) return AutoPromptStep::GrantActive;
  if (!inputs.available || !inputs.enabled || !inputs.key_held) return AutoPromptStep::NotOffered;
  return AutoPromptStep::Prompt;
}

BiometricOutcome biometric_outcome(std::optional<core::BiometricUnlockResult> result,
                                   const std::string& invalidated_text, const std::string& failed_text,
                                   const std::string& need_master_text) {
  using R = core::BiometricUnlockResult;
  // An empty result gives the same line as Failed, while Canceled below shows no error, since the
  // user ended the prompt.
  if (!result) return {.error = failed_text, .focus_password = true};
  switch (*result) {
    case R::Success: return {.unlocked = true};
    case R::Canceled: return {.focus_password = true};
    case R::Invalidated: return {.error = invalidated_text, .focus_password = true};
    case R::NoKeyHeld: return {.toast = need_master_text, .focus_password = true};
    case R::Failed: break;
  }
  return {.error = failed_text, .focus_password = true};
}

std::string remote_status_text(const StatusTextInputs& in) {
  using P = core::RemoteApprovalPhase;
  const auto& texts = app_core::l10n::AppLocalizations::of_chinese(in.chinese);
  const auto& detail = in.status.detail;
  switch (in.status.phase) {
    case P::Sent:
      if (in.away) return std::string(texts.qa_remote_sent_away());
      return std::string(texts.qa_remote_sent_phone());
    case P::NotDelivered: return std::string(texts.qa_remote_not_delivered());
    case P::NoPeers: return std::string(texts.qa_remote_no_peers());
    case P::Answered: return std::string(texts.qa_remote_answered());
    case P::Granted:
      // A detail of "15" gives the minutes text; "0", an empty detail or none gives the text for a
      // single grant.
      if (detail && !detail->empty() && *detail != "0") return texts.qa_remote_granted_minutes(*detail);
      return std::string(texts.qa_remote_granted_once());
    case P::Denied: return std::string(texts.qa_remote_denied());
    case P::Expired: return std::string(texts.qa_remote_expired());
    case P::UnlockedHere: return std::string(texts.qa_remote_unlocked_here());
    case P::Failed: break;
  }
  // A refusal of the relay itself is explained; any other failure is the phone path's.
  if (detail && is_relay_refusal(in.status.cause)) return in.relay_error;
  return std::string(texts.qa_remote_failed());
}

std::string wake_request_text(const std::string& client, const std::string& request, bool chinese) {
  return app_core::l10n::AppLocalizations::of_chinese(chinese).qa_wake_request(client, request);
}

bool closes_after_settled(const std::optional<app_core::services::RemoteApprovalStatus>& status) {
  using app_core::services::RemoteApprovalPhase;
  return status && app_core::services::is_settled(status->phase) && status->phase != RemoteApprovalPhase::UnlockedHere;
}

}  // namespace vault_ui::vault::quick_access
