// The providers that the start-up binds besides the service layer's own:
// the skipped update version, the core's version,
// the crash reports and the app configuration (both stand-ins until their
// services exist), and the quick action the home screen takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/app_config.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"

namespace apps::orbalen {

extern const app_core::state::StateProvider<std::string> skipped_update_version_provider;

// The core library's version, for the about page.
struct BridgeVersionInfo {
  std::string core_version;
  std::string crypto_version;
  std::string vault_version;
  std::string sync_version;
  std::string audit_version;
  friend bool operator==(const BridgeVersionInfo&, const BridgeVersionInfo&) = default;
};
extern const app_core::state::AsyncProvider<BridgeVersionInfo, app_core::services::ServiceError>
    app_version_info_provider;

// Crash reports, until their service exists: records are kept in memory
// and nothing is sent.
class CrashReportService {
 public:
  struct Record {
    std::string error;
    std::string stack;
    std::string source;
  };
  virtual ~CrashReportService() = default;
  virtual void record(const std::string& error, const std::string& stack, const std::string& source) {
    records_.push_back({error, stack, source});
  }
  virtual void flush() { ++flushes_; }
  void set_app_version(std::string version) { app_version_ = std::move(version); }

  const std::vector<Record>& records() const noexcept { return records_; }
  int flushes() const noexcept { return flushes_; }
  const std::string& app_version() const noexcept { return app_version_; }

 private:
  std::vector<Record> records_;
  int flushes_ = 0;
  std::string app_version_;
};

inline constexpr const char* framework_error_source = "framework";
inline constexpr const char* uncaught_error_source = "uncaught";

extern const app_core::state::ServiceProvider<CrashReportService> crash_report_service_provider;
using app_core::services::crash_reports_enabled_provider;

using app_core::services::AppConfigNotifier;
extern const app_core::state::ServiceProvider<AppConfigNotifier> app_config_provider;
extern const app_core::state::StateProvider<std::optional<std::string>> announcement_dismissed_id_provider;

// A quick action for the home screen ("reminders", "item:" + id, …).
using app_core::services::pending_quick_action_provider;

// The current vault's information, read again at each unlock.
using app_core::services::vault_info_provider;

}  // namespace apps::orbalen
