#include "vault_ui/vault/quick_access_locked.hpp"

#include <cmath>

namespace vault_ui::vault::quick_access {

namespace core = app_core::services;

namespace {

std::string pick(bool chinese, const char* en, const char* zh) { return chinese ? zh : en; }

}  // namespace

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

bool away_from(double idle_seconds) { return idle_seconds > away_idle_seconds; }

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
  const bool zh = in.chinese;
  const auto& detail = in.status.detail;
  switch (in.status.phase) {
    case P::Sent:
      return in.away ? pick(zh, "Sent to your phone — you can approve it away from your computer",
                            "已发到你的手机,不在电脑前也能确认")
                     : pick(zh, "Your phone has been notified — you can also tap Allow there",
                            "已通知你的手机,在手机上按「允许」也可以");
    case P::NotDelivered:
      return pick(zh, "The notification didn't reach your phone — open Orbalen on your phone to see it",
                  "手机通知没送到 —— 打开手机上的奥柏伦就能看到这条");
    case P::NoPeers:
      return pick(zh,
                  "No phone can confirm this — Orbalen on your phone needs to be connected to this vault and up to "
                  "date",
                  "没有可以确认的手机 —— 手机上的奥柏伦要先接入这个保险库,并升级到最新版");
    case P::Answered: return pick(zh, "Confirmed on your phone, handing over", "手机已确认,正在交给请求方");
    case P::Granted:
      if (detail && !detail->empty() && *detail != "0")
        return zh ? "手机已放行 " + *detail + " 分钟,AI 可以继续了"
                  : "Allowed on your phone for " + *detail + " min — the AI can continue";
      return pick(zh, "Allowed once on your phone — the AI can continue", "手机已放行这一次,AI 可以继续了");
    case P::Denied: return pick(zh, "Denied on your phone", "手机上拒绝了这次请求");
    case P::Expired: return pick(zh, "Timed out waiting for your phone", "等待手机确认已超时");
    case P::UnlockedHere:
      return pick(zh, "Unlocked here — the request on your phone was withdrawn", "已在电脑上解锁,手机那条已撤回");
    case P::Failed: break;
  }
  if (detail && detail->find("relay_") != std::string::npos) return in.relay_error;
  return pick(zh, "Couldn't reach your phone — unlock here instead", "没能通知手机,请在这里解锁");
}

std::string wake_request_text(const std::string& client, const std::string& request, bool chinese) {
  return chinese ? client + " 请求:" + request : client + " wants to " + request;
}

bool closes_after_settled(const std::optional<app_core::services::RemoteApprovalStatus>& status) {
  using app_core::services::RemoteApprovalPhase;
  return status && app_core::services::is_settled(status->phase) && status->phase != RemoteApprovalPhase::UnlockedHere;
}

}  // namespace vault_ui::vault::quick_access
