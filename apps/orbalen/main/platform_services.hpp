// The platform services the start-up installs: the crash reports behind
// the error hooks' recorder, and the site icon service.
#pragma once

#include <memory>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/app_providers.hpp"

namespace apps::orbalen {

// The recorder the error hooks call, sending through the crash report
// service to the maker's API base (none: reports wait in the queue).
std::shared_ptr<CrashReportService> make_crash_reports(
    std::shared_ptr<app_core::services::PreferencesService> preferences, app_core::time::TimerScheduler& timers,
    const std::string& api_base);

// The favicon service binding of the main window.
app_core::state::Override favicon_binding(app_core::time::TimerScheduler& timers);

}  // namespace apps::orbalen
