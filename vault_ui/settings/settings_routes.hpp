// The pages of the routes this component builds: "/settings" (the settings
// list), "/settings/feedback" (the feedback form under the sub-page frame),
// "/settings/batch-change-kind" (the bulk kind change), the AI assistants
// page "/settings/mcp", the allowed browser extensions
// "/settings/browser-extensions", the AI centre "/settings/ai-readable" with its two
// full logs, the shared vaults page and a shared vault's members page, the
// system setup page, and the security report
// "/watchtower". Any other route gives none, and the shell shows its
// placeholder until that page exists.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QPointer>
#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/feedback_form.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

struct SettingsRouteContext {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  QPointer<QWidget> root;
  // The feedback form's captcha step and submission, given the page's host.
  std::function<std::optional<FeedbackFormParts>(QWidget& host)> feedback_parts;
  // The shared-item dialog of the vault home, given its host (none: the row does nothing).
  std::function<app_core::services::Task<void>(QWidget& host)> open_shared_item;
  std::optional<std::string> extra;               // the route's extra value (the feedback diagnostics)
  std::map<std::string, std::string> parameters;  // the route's path parameters (a shared vault's ":id")
  // The settings page's app notice, given its holder (none: no notice).
  std::function<QWidget*(QWidget* parent)> notice_banner;
};

// `name` is the route's name in the route table.
QWidget* make_settings_route_page(std::string_view name, const SettingsRouteContext& context);

}  // namespace vault_ui::settings
