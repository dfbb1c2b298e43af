/*
 * Waits for the app version while it is still loading, then has a due rate ask recorded under that
 * version. The second function asks for the home folder and turns the result into a yes or no,
 * with an error toast for a wrong folder. Both answer through tasks and keep no state of their own
 * between calls.
 */
#include "vault_ui/settings/rate_prompt.hpp"

#include <memory>

#include "app_core/async/gui_thread.hpp"
#include "app_core/services/app_version.hpp"
#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/rate_gate.hpp"
#include "base/log.hpp"

namespace vault_ui::settings {

namespace svc = app_core::services;

// `clock` is held by reference and read only once the version is known, so it must outlive the
// returned task.
svc::Task<void> maybe_ask_enjoy(app_core::state::Scope& scope, const base::Clock& clock) {
  auto preferences = scope.read(svc::preferences_service_provider);
  if (!preferences) return svc::done_task();
  // Wait for the version: the provider may still be loading.
  app_core::async::Promise<std::string, svc::ServiceError> running;
  const auto now = scope.read(svc::app_version_provider);
  if (const auto* data = now.data()) {
    running.complete(*data);
  } else if (now.error()) {
    running.complete(std::unexpected(*now.error()));
  } else {
    // The listener owns its own subscription, which keeps it alive until the first settled value
    // has it cancelled.
    auto subscription = std::make_shared<app_core::state::Subscription>();
    *subscription =
        scope.listen(svc::app_version_provider, [running, subscription](const auto&, const auto& next) mutable {
          if (next.is_loading()) return;
          if (next.data()) {
            running.complete(*next.data());
          } else {
            running.complete(std::unexpected(*next.error()));
          }
          // Ended once this call is over, not from inside it.
          app_core::async::run_on_gui_thread([subscription] { subscription->cancel(); });
        });
  }
  auto service = *preferences;
  return running.future().then(nullptr, [service, &clock](std::expected<std::string, svc::ServiceError> version) {
    // A failed version ends the task quietly, with no record made and nothing logged.
    if (!version) return svc::done_task();
    return svc::record_enjoy_ask_if_due(*service, *version, clock.unix_ms())
        .then(nullptr, [](std::expected<bool, svc::ServiceError> recorded) {
          if (!recorded) base::log_failure("rate prompt record", recorded.error().message);
        });
  });
}

svc::Task<bool> ensure_home_access(const utils::ActionView& view) {
  const auto& table = *view.table;
  const auto result = svc::HomeAccess::ensure(table.home_access_prompt(), table.home_access_allow());
  // ensure() has answered by now, but a page that closed meanwhile gets neither a toast nor a yes.
  if (!view.mounted()) return svc::Task<bool>::ready(false);
  if (result == svc::HomeAccessResult::WrongFolder)
    view.toasts->show_error(table.home_access_wrong_folder(svc::HomeAccess::home()));
  return svc::Task<bool>::ready(result == svc::HomeAccessResult::Granted);
}

}  // namespace vault_ui::settings
