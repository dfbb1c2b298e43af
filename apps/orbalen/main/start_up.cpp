#include "apps/orbalen/main/start_up.hpp"

#include "apps/orbalen/bridge/future.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen {

namespace core = app_core::services;

namespace {

struct StartUpRun {
  explicit StartUpRun(StartUpParts p) : parts(std::move(p)) {}
  StartUpParts parts;
  StartUpFacts facts;
  app_core::async::Promise<StartUpFacts, StartUpError> done;
};
using Run = std::shared_ptr<StartUpRun>;

void detect_account(const Run& run) {
  run->parts.api.account_exists().then(nullptr, [run](bridge::Future<bool>::Result exists) {
    if (!exists) base::log_line("[Orbalen] _detectExistingAccount failed: " + exists.error().message());
    run->facts.has_account = exists && *exists;
    run->done.complete(run->facts);
  });
}

void detect_vault(const Run& run) {
  run->parts.api.any_vault_exists().then(nullptr, [run](bridge::Future<bool>::Result exists) {
    if (!exists) base::log_line("[Orbalen] _detectExistingVault failed: " + exists.error().message());
    run->facts.has_vault = exists && *exists;
    detect_account(run);
  });
}

// The stored vault, or "default" (stored) when the core does not know it.
void select_active_vault(const Run& run) {
  const std::string wanted = run->facts.preferences->active_vault_id();
  run->parts.api.set_active_vault(wanted).then(nullptr, [run](bridge::Future<void>::Result selected) {
    if (selected) return detect_vault(run);
    (void)run->facts.preferences->set_active_vault_id("default");
    run->parts.api.set_active_vault("default").then(nullptr,
                                                    [run](bridge::Future<void>::Result) { detect_vault(run); });
  });
}

void load_local_state(const Run& run) {
  auto store = run->parts.open_preferences();
  run->facts.preferences = std::make_shared<core::PreferencesService>(store);
  const auto& clock = run->parts.timers.clock();
  (void)run->facts.preferences->note_first_launch(clock.unix_ms());
  run->facts.usage_stats = std::make_shared<core::UsageStatsService>(store, clock);
  run->facts.crash_reports = run->parts.make_crash_reports ? run->parts.make_crash_reports(run->facts.preferences)
                                                           : std::make_shared<CrashReportService>();
  run->facts.crash_reports->set_app_version(package_version());
  run->parts.install_error_hooks(run->facts.crash_reports);
  // Sends what earlier runs queued; the timer is the scheduler's own.
  run->parts.timers.start(crash_flush_delay, false, [reports = run->facts.crash_reports] { reports->flush(); });
  select_active_vault(run);
}

void start_pipe_server(const Run& run) {
  run->parts.api.start_native_socket().then(nullptr, [run](bridge::Future<void>::Result started) {
    if (!started) base::log_line("[Orbalen] boot-time native socket start failed: " + started.error().message());
    load_local_state(run);
  });
}

}  // namespace

const char* package_version() noexcept { return ORBALEN_PACKAGE_VERSION; }

StartUpTask run_start_up(StartUpParts parts) {
  auto run = std::make_shared<StartUpRun>(std::move(parts));
  auto task = run->done.future();
  run->parts.trust_roots();
  if (auto bound = run->parts.init_bridge(); !bound) {
    run->done.complete(std::unexpected(StartUpError{bound.error()}));
    return task;
  }
  run->parts.api.ping().then(nullptr, [run](bridge::Future<std::string>::Result pong) {
    if (!pong) return run->done.complete(std::unexpected(StartUpError{pong.error().message()}));
    base::log_line("[Orbalen] FFI ping: " + *pong);
    start_pipe_server(run);
  });
  return task;
}

}  // namespace apps::orbalen
