#include "apps/orbalen/main/main_engine.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_store.hpp"
#include "apps/orbalen/main/carried_roots.hpp"
#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/main/platform_services.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "vault_ui/settings/about_model.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;

namespace {

std::shared_ptr<core::PreferencesStore> open_ui_preferences() {
  auto file = core::default_preferences_file();
  if (!file) {
    base::log_line("[Orbalen] preferences file unknown, keeping them in memory: " + file.error().message);
    return core::PreferencesStore::open(std::filesystem::path("/dev/null/preferences.json"));
  }
  return core::PreferencesStore::open(*file);
}

}  // namespace

std::optional<std::string> maker_api_base() {
  const auto value = vault_ui::settings::service_api_base_url();
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<StartUpFacts> start_up_waiting(MainEngine& engine) {
  StartUpParts parts{
      .api = *engine.api,
      .timers = *engine.timers,
      .init_bridge = [&engine]() -> std::expected<void, std::string> {
        auto bound = engine.client.init(bridge::core_library_name, bridge::generated::content_hash);
        if (!bound) return std::unexpected(bound.error().message());
        return {};
      },
      .open_preferences = open_ui_preferences,
      .trust_roots = [] { trust_bundled_roots(); },
      .install_error_hooks =
          [](std::shared_ptr<CrashReportService> reports) { install_error_hooks(std::move(reports)); },
      .make_crash_reports =
          [&engine](std::shared_ptr<core::PreferencesService> preferences) {
            return make_crash_reports(std::move(preferences), *engine.timers, maker_api_base().value_or(""));
          },
  };
  std::optional<StartUpTask::Result> outcome;
  QEventLoop loop;
  run_start_up(std::move(parts)).then(nullptr, [&](StartUpTask::Result result) {
    outcome.emplace(std::move(result));
    loop.quit();
  });
  if (!outcome) loop.exec();
  if (!outcome) {
    // The session ended (a signal) while the start-up ran: it is let finish,
    // since it still uses the engine, and no window is built.
    while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    base::log_line("[Orbalen] the session ended during the start-up");
    return std::nullopt;
  }
  if (!*outcome) {
    base::log_line("[Orbalen] start-up failed: " + outcome->error().message);
    return std::nullopt;
  }
  return std::move(**outcome);
}

namespace {

// Runs the event loop for a reply of the core until `done` is set, five
// seconds at most; whether it was set.
bool waited_for(const std::shared_ptr<QEventLoop>& loop, const std::shared_ptr<bool>& done) {
  if (*done) return true;
  QTimer::singleShot(5000, loop.get(), [loop] { loop->quit(); });
  loop->exec();
  return *done;
}

void lock_before_the_end(state::Scope& scope) {
  if (!scope.read(core::is_unlocked_provider)) return;
  auto auth = scope.read(core::auth_service_provider);
  if (!auth || !*auth) return;
  auto loop = std::make_shared<QEventLoop>();
  auto done = std::make_shared<bool>(false);
  (*auth)->lock().then(nullptr, [loop, done](core::AuthTask<void>::Result result) {
    base::log_line(result ? std::string("[Orbalen] locked on quit")
                          : "[Orbalen] lock on quit failed: " + result.error().message);
    *done = true;
    loop->quit();
  });
  if (!waited_for(loop, done)) base::log_line("[Orbalen] lock on quit timed out");
}

// The socket's server removes its socket file and the token file while it
// still holds the endpoint's lock, so a successor's files are never touched.
void close_local_socket(bridge::ZelviBridgeApi& api) {
  auto loop = std::make_shared<QEventLoop>();
  auto done = std::make_shared<bool>(false);
  api.stop_native_socket().then(nullptr, [loop, done](bridge::Future<void>::Result stopped) {
    if (!stopped) base::log_line("[Orbalen] closing the local socket failed: " + stopped.error().message());
    *done = true;
    loop->quit();
  });
  if (!waited_for(loop, done)) base::log_line("[Orbalen] closing the local socket timed out");
}

}  // namespace

// However the program ends (the tray, Ctrl+Q, a signal), an unlocked vault
// is locked first: the core wipes its keys and the local clients hear of
// it before the process goes. Then the local socket closes, so no socket
// or token file is left behind. The core answers through the event loop,
// which is run here for it a few seconds at most each time.
void end_session_on_quit(state::Scope& scope, bridge::ZelviBridgeApi& api, QObject& context) {
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context, [&scope, &api] {
    lock_before_the_end(scope);
    close_local_socket(api);
  });
}

}  // namespace apps::orbalen
