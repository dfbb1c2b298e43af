// The main window's start-up before its first frame, one step after the
// other: the carried roots, the bridge bound and the core proven to answer,
// the core's local pipe server, the preferences and usage statistics, the
// crash reports and the error hooks, the active vault, and whether a vault
// and an account exist here. Only the bridge and the ping can end it; every
// later failure is logged and start-up goes on.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app_core/async/future.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "base/required.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen {

// The version of this build, for the crash reports (the package manager
// updates the program, so there is no updater to ask).
const char* package_version() noexcept;
inline constexpr std::chrono::milliseconds crash_flush_delay{8000};

struct StartUpError {
  std::string message;
  friend bool operator==(const StartUpError&, const StartUpError&) = default;
};

struct StartUpParts {
  bridge::ZelviBridgeApi& api;
  app_core::time::TimerScheduler& timers;
  // Binds the loaded core; a failure ends start-up.
  std::function<std::expected<void, std::string>()> init_bridge;
  // Opens the preferences store (the UI's preferences file).
  std::function<std::shared_ptr<app_core::services::PreferencesStore>()> open_preferences;
  // Adds the carried roots to the process's trust; never fails.
  base::Required<std::function<void()>> trust_roots;
  // Installs the error hooks, which record into the crash reports.
  base::Required<std::function<void(std::shared_ptr<CrashReportService>)>> install_error_hooks;
  // Makes the crash reports over the preferences; none keeps them in memory.
  std::function<std::shared_ptr<CrashReportService>(std::shared_ptr<app_core::services::PreferencesService>)>
      make_crash_reports = {};
};

struct StartUpFacts {
  std::shared_ptr<app_core::services::PreferencesService> preferences;
  std::shared_ptr<app_core::services::UsageStatsService> usage_stats;
  std::shared_ptr<CrashReportService> crash_reports;
  bool has_vault = false;
  bool has_account = false;
};

using StartUpTask = app_core::async::Future<StartUpFacts, StartUpError>;

StartUpTask run_start_up(StartUpParts parts);

}  // namespace apps::orbalen
