// One run of the AI history scan, apart from the card that starts it: one
// scan at a time, the progress polled every 500 ms while it runs, the
// result stored and the report rebuilt, a failure told once. The scan and
// its state are application-wide, so the run outlives the card.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"

namespace vault_ui::watchtower {

inline constexpr std::chrono::milliseconds scan_progress_interval{500};

struct AiChatScanRunParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  // Whether the home folder may be read (asked first).
  std::function<app_core::services::Task<bool>()> home_access;
  // Told the failure of a scan, while the card is still shown.
  std::function<void(const app_core::services::ServiceError&)> on_failure;
};

// Completes when the run ended (at once when it did not start).
app_core::services::Task<void> run_ai_chat_scan(const AiChatScanRunParts& parts);

}  // namespace vault_ui::watchtower
