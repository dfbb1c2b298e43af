/*
 * Runs the user's side of a security scan: starting it, announcing its result once and switching
 * the breach check on or off. A flag in the scope links these steps: a request sets it, and the
 * first real report clears it and may show a toast, so reports nobody asked for stay silent.
 * Switching the breach check on also counts as a request.
 */
#include "vault_ui/watchtower/watchtower_flow.hpp"

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace vault_ui::watchtower {
namespace {

namespace core = app_core::services;
using core::Task;

}  // namespace

// Counts what is outside the trash: of five entries with one null and one in the trash, three
// remain. Without a service or a list the count is 0.
std::size_t report_item_count(app_core::state::Scope& scope) {
  auto vault = scope.read(core::vault_service_provider);
  if (!vault) return 0;
  const auto& items = (*vault)->items();
  if (!items) return 0;
  std::size_t count = 0;
  for (const auto& item : *items)
    if (item && !item->in_trash()) ++count;
  return count;
}

void request_rescan(app_core::state::Scope& scope, const utils::ActionView& view) {
  // Set before the rescan starts, so that a report arriving at once already finds the request.
  scope.set(user_requested_scan_provider, true);
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->rescan();
  if (view.toasts != nullptr && view.table != nullptr)
    view.toasts->show(std::string(view.table->watchtower_scanning_toast()));
}

void toast_result(app_core::state::Scope& scope, const utils::ActionView& view, const core::WatchtowerReport& report) {
  // A placeholder returns before the flag is cleared, so the request still stands for the real
  // report.
  if (is_placeholder(report) || !scope.read(user_requested_scan_provider)) return;
  // Cleared before the view is checked: a report that arrives after the view is gone uses up the
  // request, and no later report is announced for it.
  scope.set(user_requested_scan_provider, false);
  if (!view.mounted() || view.toasts == nullptr || view.table == nullptr) return;
  // The setting is tested first, so an incomplete check is reported as unfinished only while the
  // breach check is on.
  const BreachCheck breaches = !scope.read(core::hibp_enabled_provider) ? BreachCheck::off
                               : report.breach_check_incomplete         ? BreachCheck::unfinished
                                                                        : BreachCheck::done;
  view.toasts->show(scan_result_toast(*view.table, report_item_count(scope), report.leaked_count(), breaches));
}

bool report_ends_scan(bool breach_check_on, const core::WatchtowerReportValue& previous,
                      const core::WatchtowerReportValue& next) {
  if (breach_check_on) return false;
  // A value that is loading counts as no report even if it carries older data. Going from loading
  // to a loaded report gives true, from one loaded report to another false.
  const bool before_without = previous.is_loading() || previous.data() == nullptr;
  return before_without && next.data() != nullptr && !next.is_loading();
}

std::string hibp_explainer_message(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.watchtower_hibp_explainer());
}

Task<void> on_hibp_toggle(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts, bool on,
                          const HibpExplain& explain) {
  if (!on) {
    scope.set(core::hibp_enabled_provider, false);
    return core::done_task();
  }
  // The request flag goes first, so whatever reacts to the setting already finds it. The scope is
  // held by reference and must outlive the explanation dialog.
  auto turn_on = [&scope] {
    scope.set(user_requested_scan_provider, true);
    scope.set(core::hibp_enabled_provider, true);
  };
  if (scope.read(core::hibp_explainer_shown_provider)) {
    turn_on();
    return core::done_task();
  }
  // With no way to explain, the setting stays off and unexplained.
  if (!explain) return core::done_task();
  const std::string title(texts.watchtower_breach_check());
  return explain(title, hibp_explainer_message(texts), std::string(texts.watchtower_breach_check_turn_on()))
      .then(nullptr, [&scope, turn_on](Task<bool>::Result confirmed) {
        // A failed or declined dialog changes nothing, so the next attempt explains again; only a
        // confirmation marks the explanation as shown.
        if (!confirmed || !*confirmed) return;
        scope.set(core::hibp_explainer_shown_provider, true);
        turn_on();
      });
}

}  // namespace vault_ui::watchtower

namespace vault_ui::watchtower {

// Starts false; request_rescan() and turning the breach check on set it, toast_result() clears it.
const app_core::state::StateProvider<bool> user_requested_scan_provider("_userRequestedScanProvider",
                                                                        [](app_core::state::Watch&) { return false; });

}  // namespace vault_ui::watchtower
