// Uncaught errors of the UI as small scrubbed reports: queued (at most 20,
// each error once) in the preferences store and posted in batches to the
// maker's "/client-errors" endpoint. Nothing is recorded or sent until the
// user has switched automatic error reports on; switching them off drops
// the queue.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/net/https_client.hpp"
#include "app_core/services/json_document.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

struct CrashReport {
  std::string fingerprint;
  std::string error_type;
  std::string message;
  std::string stack;
  std::string platform;
  std::string os_version;
  std::string app_version;
  friend bool operator==(const CrashReport&, const CrashReport&) = default;
};

struct CrashReportOptions {
  std::string api_base;  // the maker's service, without the path
  std::string home;      // replaced by "~" in messages and stacks
  std::string os_version;
  std::chrono::milliseconds response_limit{10000};
  std::chrono::milliseconds debounce{5000};
};

// $HOME and QSysInfo::prettyProductName().
CrashReportOptions default_crash_report_options(std::string api_base);

class CrashReportService {
 public:
  CrashReportService(std::shared_ptr<PreferencesService> preferences, std::shared_ptr<net::HttpsClient> http,
                     time::TimerScheduler& timers, CrashReportOptions options);
  ~CrashReportService();
  CrashReportService(const CrashReportService&) = delete;
  CrashReportService& operator=(const CrashReportService&) = delete;

  void set_app_version(std::string version) { app_version_ = std::move(version); }

  // False in a build without the maker's service: nothing is queued or sent.
  bool can_send() const noexcept { return !options_.api_base.empty(); }
  // Queues a report and schedules a flush; never fails.
  void record(std::string_view error_type, std::string_view message, std::optional<std::string_view> stack);
  CrashReport build(std::string_view error_type, std::string_view message, std::optional<std::string_view> stack) const;
  // Completes when the upload finished (or none was due).
  Task<void> flush();

  std::string scrub(std::string_view text) const;
  std::vector<std::string> frames(std::optional<std::string_view> stack) const;
  static std::string clip(std::string_view text, std::size_t characters);
  std::vector<CrashReport> read_queue() const;

 private:
  struct Upload;
  void store_queue(const std::vector<JsonEntries>& queue);

  std::shared_ptr<PreferencesService> preferences_;
  std::shared_ptr<net::HttpsClient> http_;
  time::TimerScheduler& timers_;
  CrashReportOptions options_;
  std::string app_version_;
  time::Timer flush_timer_;
  bool sending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app_core::services
