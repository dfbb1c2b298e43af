/*
 * Asks the desktop host over channels for the start-at-login state and the foreground application.
 * Each request goes through call_host and yields a failed task, an answer, a ChannelError or
 * neither of the last two. Reading and switching share apply, so the published state comes from
 * the host's reply and not from the request. The one-time default sits on top and uses a mark in
 * the preferences to run once.
 */
#include "app_core/services/launch_at_login_service.hpp"

#include <cstdlib>

#include <QVariantMap>

#include "app_core/services/host_call.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/state/scope.hpp"
#include "base/log.hpp"

namespace app_core::services {

// Three states are published: none when the host does not support the setting, otherwise true or
// false. A reply with "supported" true but no "enabled" gives false; a reply with neither gives
// none.
void LaunchAtLoginService::apply(const QVariant& answer) {
  const platform::desktop::ChannelArguments reply(answer);
  if (reply.flag(QStringLiteral("supported")).value_or(false)) {
    scope_.set(launch_at_login_provider, std::optional<bool>(reply.flag(QStringLiteral("enabled")).value_or(false)));
  } else {
    scope_.set(launch_at_login_provider, std::optional<bool>());
  }
}

// The continuation uses this, so the service must outlive the request. Without an answer the
// published state stays as it was.
Task<void> LaunchAtLoginService::refresh() {
  return call_host(hub_, launch_at_login_channel, QStringLiteral("get"))
      .then(nullptr, [this](HostReplyTask::Result result) {
        if (!result) return;
        if (const auto* answer = std::get_if<QVariant>(&*result)) {
          apply(*answer);
        } else if (const auto* error = std::get_if<platform::desktop::ChannelError>(&*result)) {
          base::log_line("[Orbalen] launch-at-login get failed: " + platform::desktop::failure_text(*error));
        } else {
          base::log_line("[Orbalen] launch-at-login channel 未注册");
        }
      });
}

// After a host error the task of refresh is returned, so a caller who waits for the switch also
// waits for the state to be read again.
Task<void> LaunchAtLoginService::set_enabled(bool enabled) {
  return call_host(hub_, launch_at_login_channel, QStringLiteral("set"),
                   QVariantMap{{QStringLiteral("enabled"), enabled}})
      .then(nullptr, [this](HostReplyTask::Result result) -> Task<void> {
        if (!result) return done_task();
        if (const auto* answer = std::get_if<QVariant>(&*result)) {
          apply(*answer);
          return done_task();
        }
        if (const auto* error = std::get_if<platform::desktop::ChannelError>(&*result)) {
          base::log_line("[Orbalen] launch-at-login set failed: " + platform::desktop::failure_text(*error));
          // Back to what the host really holds.
          return refresh();
        }
        base::log_line("[Orbalen] launch-at-login channel 未注册");
        return done_task();
      });
}

// The value is copied because a later change of the environment may invalidate getenv's pointer. A
// variable set to nothing gives an empty string, not none.
std::optional<std::string> read_process_environment(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

Task<void> enable_launch_at_login_by_default_once(LaunchAtLoginService& service, PreferencesService& preferences,
                                                  const EnvironmentReader& environment) {
  // An empty variable counts as unset. This exit leaves the mark unwritten, so a later run without
  // the variable can still apply the default.
  if (auto custom = environment("ORBALEN_DATA_DIR"); custom && !custom->empty()) return done_task();
  if (preferences.launch_at_login_defaulted()) return done_task();
  // The mark is written before the switch. If writing fails, nothing is enabled and the error is
  // passed on; if enabling fails afterwards, it is not tried again.
  return preferences.set_launch_at_login_defaulted().then(nullptr,
                                                          [&service](Task<void>::Result written) -> Task<void> {
                                                            if (!written) return Task<void>::failed(written.error());
                                                            return service.set_enabled(true);
                                                          });
}

Task<std::optional<models::ForegroundApp>> ForegroundAppService::capture() {
  return call_host(hub_, foreground_app_channel, QStringLiteral("capture"))
      .then(nullptr, [](HostReplyTask::Result result) -> std::optional<models::ForegroundApp> {
        // Each path without an answer ends as none, and only a ChannelError is logged.
        if (!result) return std::nullopt;
        if (const auto* answer = std::get_if<QVariant>(&*result)) return models::ForegroundApp::from_channel(*answer);
        if (const auto* error = std::get_if<platform::desktop::ChannelError>(&*result)) {
          base::log_line("[Orbalen] foreground app capture failed: " + platform::desktop::failure_text(*error));
        }
        return std::nullopt;
      });
}

}  // namespace app_core::services
