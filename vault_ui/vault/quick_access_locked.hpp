// The quick-access panel's locked view apart from its widgets: the idle
// rule of a wake request, the steps of the automatic biometric prompt, what
// each biometric result leaves on screen, and the relayed request's status line.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QVariant>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/remote_approval.hpp"

namespace vault_ui::vault::quick_access {

inline constexpr double away_idle_seconds = 120;

// The host's "idleSeconds" answer; anything but a number reads as 0.
double idle_seconds_from(const QVariant& answer);
// More than 120 s without input: the user is taken to be away.
bool away_from(double idle_seconds);

// Where the automatic prompt stops, in the order its checks run.
enum class AutoPromptStep { NotLocked, Away, GrantActive, NotOffered, Prompt };
struct AutoPromptInputs {
  bool unlocked = false;
  bool wake_request = false;
  double idle_seconds = 0;  // asked only with a wake request
  bool grant_active = false;
  bool available = false;
  bool enabled = false;
  bool key_held = true;  // after a fresh start no key is held: no prompt
};
AutoPromptStep auto_prompt_step(const AutoPromptInputs& inputs);

// What a biometric attempt leaves: the panel unlocked, or an error line, a
// toast and the focus back in the password field.
struct BiometricOutcome {
  bool unlocked = false;
  std::optional<std::string> error{};
  std::optional<std::string> toast{};
  bool focus_password = false;
};
// None for an error thrown by the service.
BiometricOutcome biometric_outcome(std::optional<app_core::services::BiometricUnlockResult> result,
                                   const std::string& invalidated_text, const std::string& failed_text,
                                   const std::string& need_master_text);

struct StatusTextInputs {
  app_core::services::RemoteApprovalStatus status{};
  bool away = false;
  bool chinese = false;
  // The friendly text of a "relay_" failure detail in the panel's language.
  std::string relay_error{};
};
std::string remote_status_text(const StatusTextInputs& inputs);

// "client wants to request", in Chinese or in English.
std::string wake_request_text(const std::string& client, const std::string& request, bool chinese);

// The phone's final answer ends the locked panel (after a moment to read
// it); an unlock here is not the phone's answer and leaves it to the unlock.
inline constexpr std::chrono::milliseconds settled_close_delay{1600};
bool closes_after_settled(const std::optional<app_core::services::RemoteApprovalStatus>& status);

}  // namespace vault_ui::vault::quick_access
