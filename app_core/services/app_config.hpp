// The maker's configuration record for this platform (newest release, lowest
// supported version, one announcement), its JSON form, the version-number
// rules, and the notifier that fetches it and keeps the last good copy in
// the preferences.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/time/timers.hpp"

namespace base::json {
class Object;
}

namespace app_core::net {
class HttpsClient;
}

namespace app_core::services {

class PreferencesService;

struct LatestRelease {
  std::string version;
  std::string url;
  std::string sha256;
  std::optional<std::int64_t> size;
  std::optional<std::string> notes;

  // "50 MB": whole mebibytes, halves away from zero; none without a size.
  std::optional<std::string> size_label() const;
  friend bool operator==(const LatestRelease&, const LatestRelease&) = default;
};

struct Announcement {
  std::string id;
  std::string text;
  std::string level = "info";
  std::string url;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

struct AppConfig {
  std::optional<std::string> min_version;
  std::optional<LatestRelease> latest;
  std::optional<Announcement> announcement;

  bool has_update(std::string_view current) const;
  bool needs_update(std::string_view current) const;
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

using Version = std::vector<std::int64_t>;
// One to four dot-separated decimal numbers; build information after "+"
// is dropped. None for anything else.
std::optional<Version> parse_version(std::optional<std::string_view> text);
// -1, 0 or +1; a missing position counts as 0.
int compare_versions(const Version& a, const Version& b);

// The error names what made the record unreadable.
std::expected<AppConfig, std::string> app_config_from_json(const base::json::Object& object);
// Reads a JSON text that must hold an object.
std::expected<AppConfig, std::string> app_config_from_text(std::string_view text);
std::string app_config_to_text(const AppConfig& config);

inline constexpr std::chrono::milliseconds app_config_fetch_limit{8000};
inline constexpr std::int64_t app_config_stale_after_ms = 3'600'000;

class AppConfigNotifier {
 public:
  // Without preferences or an API base the notifier never fetches.
  AppConfigNotifier(std::string api_base, std::shared_ptr<PreferencesService> preferences,
                    std::shared_ptr<net::HttpsClient> client, time::TimerScheduler& timers,
                    std::string platform = "linux");
  ~AppConfigNotifier();
  AppConfigNotifier(const AppConfigNotifier&) = delete;
  AppConfigNotifier& operator=(const AppConfigNotifier&) = delete;

  const AppConfig& config() const noexcept { return config_; }
  // The wait for a complete answer (8 s; shorter in tests).
  void set_fetch_limit(std::chrono::milliseconds limit) noexcept { fetch_limit_ = limit; }
  // Called after each change of the configuration.
  void set_listener(std::function<void(const AppConfig&)> listener) { listener_ = std::move(listener); }

  // True when a configuration was fetched and stored; never fails.
  Task<bool> refresh();
  Task<void> refresh_if_stale();

  // The cached copy, or the empty configuration when absent or unreadable.
  static AppConfig load(const PreferencesService* preferences);

 private:
  Task<bool> accept(std::string body);

  std::string api_base_;
  std::shared_ptr<PreferencesService> preferences_;
  std::shared_ptr<net::HttpsClient> client_;
  time::TimerScheduler& timers_;
  std::string platform_;
  std::chrono::milliseconds fetch_limit_ = app_config_fetch_limit;
  AppConfig config_;
  std::function<void(const AppConfig&)> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app_core::services
