// Start at login and the foreground application, both asked of the desktop
// host. The launch-at-login answer is published in launchAtLoginProvider;
// a host without the channel leaves everything as it was.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "app_core/models/foreground_app.hpp"
#include "app_core/services/vault_service.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace app_core::state {
class Scope;
}

namespace app_core::services {

class PreferencesService;

inline const QString launch_at_login_channel = QStringLiteral("cn.tamsell.orbalen.launch_at_login");
inline const QString foreground_app_channel = QStringLiteral("orbalen/foreground_app");

class LaunchAtLoginService {
 public:
  LaunchAtLoginService(state::Scope& scope, platform::desktop::ChannelHub& hub) : scope_(scope), hub_(hub) {}
  virtual ~LaunchAtLoginService() = default;

  virtual Task<void> refresh();
  virtual Task<void> set_enabled(bool enabled);

 private:
  void apply(const QVariant& answer);

  state::Scope& scope_;
  platform::desktop::ChannelHub& hub_;
};

// Reads one environment variable; none when unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> read_process_environment(const char* name);

// Switches start at login on once per preferences store, at the end of the
// first run, unless the data lives in a folder of the user's choosing.
Task<void> enable_launch_at_login_by_default_once(LaunchAtLoginService& service, PreferencesService& preferences,
                                                  const EnvironmentReader& environment = read_process_environment);

class ForegroundAppService {
 public:
  explicit ForegroundAppService(platform::desktop::ChannelHub& hub) : hub_(hub) {}

  // Never fails: none when the host has no answer.
  Task<std::optional<models::ForegroundApp>> capture();

 private:
  platform::desktop::ChannelHub& hub_;
};

}  // namespace app_core::services
