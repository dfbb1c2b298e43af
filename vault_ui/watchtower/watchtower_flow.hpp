// What the security report page does apart from its widgets: the rescan
// the user asks for, the result toast that only such a scan raises, and
// the breach-check switch with its one-time explanation.
#pragma once

#include <functional>

#include "app_core/services/watchtower.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::watchtower {

// Set when the user asks for a scan; cleared once its result was told.
extern const app_core::state::StateProvider<bool> user_requested_scan_provider;

// Items not in the trash.
std::size_t report_item_count(app_core::state::Scope& scope);

// "Rescan": marks the scan as asked for, rebuilds the report, says so.
void request_rescan(app_core::state::Scope& scope, const utils::ActionView& view);

// The toast for `report` when the user asked for the scan (never for the
// placeholder); clears the mark.
void toast_result(app_core::state::Scope& scope, const utils::ActionView& view,
                  const app_core::services::WatchtowerReport& report);

// The report state changed: with the breach check off, a first report after
// loading (or none) ends a scan.
bool report_ends_scan(bool breach_check_on, const app_core::services::WatchtowerReportValue& previous,
                      const app_core::services::WatchtowerReportValue& next);

// Confirms the breach check's explanation; true only for a confirmation.
using HibpExplain = std::function<app_core::services::Task<bool>(const std::string& title, const std::string& message,
                                                                 const std::string& confirm_label)>;
std::string hibp_explainer_message(const app_core::l10n::AppLocalizations& texts);
// The switch's flow: off at once; on after the explanation the first time.
app_core::services::Task<void> on_hibp_toggle(app_core::state::Scope& scope,
                                              const app_core::l10n::AppLocalizations& texts, bool on,
                                              const HibpExplain& explain);

}  // namespace vault_ui::watchtower
