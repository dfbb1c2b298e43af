#include "apps/orbalen/main/platform_services.hpp"

#include "app_core/net/https_client.hpp"
#include "app_core/services/crash_report_service.hpp"
#include "app_core/services/favicon_service.hpp"

namespace apps::orbalen {

namespace {

namespace core = app_core::services;

// The error hooks' recorder over the real service: a Qt message counts as
// a framework error, the rest as uncaught errors.
class SendingCrashReports final : public CrashReportService {
 public:
  explicit SendingCrashReports(std::unique_ptr<core::CrashReportService> service) : service_(std::move(service)) {}

  void record(const std::string& error, const std::string& stack, const std::string& source) override {
    service_->set_app_version(app_version());
    const std::string type = source == framework_error_source ? "FrameworkError" : "UncaughtError";
    service_->record(type, error, stack.empty() ? std::nullopt : std::optional<std::string_view>(stack));
  }
  void flush() override {
    service_->set_app_version(app_version());
    (void)service_->flush();
  }

 private:
  std::unique_ptr<core::CrashReportService> service_;
};

}  // namespace

std::shared_ptr<CrashReportService> make_crash_reports(std::shared_ptr<core::PreferencesService> preferences,
                                                       app_core::time::TimerScheduler& timers,
                                                       const std::string& api_base) {
  auto service = std::make_unique<core::CrashReportService>(std::move(preferences),
                                                            std::make_shared<app_core::net::CurlHttpsClient>(), timers,
                                                            core::default_crash_report_options(api_base));
  return std::make_shared<SendingCrashReports>(std::move(service));
}

app_core::state::Override favicon_binding(app_core::time::TimerScheduler& timers) {
  std::shared_ptr<core::FaviconService> service =
      std::make_shared<core::HttpFaviconService>(core::default_favicon_options(), timers.clock());
  return app_core::state::override_value(core::favicon_service_provider, std::move(service));
}

}  // namespace apps::orbalen
