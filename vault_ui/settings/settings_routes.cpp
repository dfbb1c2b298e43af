#include "vault_ui/settings/settings_routes.hpp"

#include <algorithm>
#include <array>

#include <QVBoxLayout>
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "vault_ui/ai/ai_center_page.hpp"
#include "vault_ui/ai/ai_log_views.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/settings/browser_extensions_page.hpp"
#include "vault_ui/settings/feedback_page.hpp"
#include "vault_ui/settings/import_export_page.hpp"
#include "vault_ui/settings/mcp_page.hpp"
#include "vault_ui/settings/settings_page.hpp"
#include "vault_ui/settings/shared_vault_dialogs.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/settings/shared_vault_members_page.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/settings/sync_settings_page.hpp"
#include "vault_ui/settings/system_setup_page.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/vault/batch_change_kind_page.hpp"
#include "vault_ui/watchtower/watchtower_page.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

// A build without the maker's service cannot send feedback: the page says
// so and gives the support address instead.
QWidget* feedback_unavailable_page(const SettingsRouteContext& context) {
  const auto& texts = l10n::localizations_for(context.scope->read(core::locale_provider));
  const auto& scale = context.scale;
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = context.scope->read(router::navigator_provider)) navigator = *bound;
  auto* body = new QWidget;
  body->setObjectName("feedback_unavailable");
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(scale.px(24), scale.px(24), scale.px(24), scale.px(24));
  column->setSpacing(scale.px(10));
  const auto& colors = design_system::zelvi(context.root ? context.root.data() : body);
  const std::string email(support_email());
  auto* line = design_system::plain_label(QString::fromStdString(std::string(texts.settings_feedback_unavailable())),
                                          design_system::ZelviText::row_title(colors), scale, body);
  line->setObjectName("feedback_unavailable_text");
  column->addWidget(line);
  auto* address = design_system::plain_label(QString::fromStdString(texts.settings_feedback_write_to(email)),
                                             design_system::ZelviText::row_subtitle(colors), scale, body);
  address->setObjectName("feedback_support_email");
  address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(address);
  column->addStretch(1);
  return make_sub_page(QString::fromUtf8(texts.feedback_title()), body, navigator.get(), scale);
}

QWidget* make_feedback_route_page(const SettingsRouteContext& context) {
  auto parts = context.feedback_parts && context.root ? context.feedback_parts(*context.root) : std::nullopt;
  if (!parts || context.timers == nullptr) return feedback_unavailable_page(context);
  auto& scope = *context.scope;
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  if (parts->texts == nullptr) parts->texts = &texts;
  if (context.toasts != nullptr) {
    auto* toasts = context.toasts;
    parts->toast = [toasts](const FeedbackToast& toast) {
      if (toasts == nullptr) return;
      if (toast.kind == FeedbackToastKind::error)
        toasts->show_error(toast.text);
      else
        toasts->show(toast.text);
    };
  }
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = scope.read(router::navigator_provider)) navigator = *bound;
  if (navigator)
    parts->leave = [navigator] {
      if (navigator->can_pop()) navigator->pop();
    };
  core::AutoLockService* auto_lock = nullptr;
  if (auto held = scope.read(core::auto_lock_service_provider)) auto_lock = held->get();
  auto* page = new FeedbackPage(std::move(*parts), context.extra, *context.timers, auto_lock, context.scale);
  return make_sub_page(QString::fromUtf8(texts.feedback_title()), page, navigator.get(), context.scale);
}

// The shared-vault dialogs cover the whole window.
DialogContext shared_dialog_context(const SettingsRouteContext& context) {
  return {.host = context.root.data(),
          .scope = context.scope,
          .texts = &l10n::localizations_for(context.scope->read(core::locale_provider)),
          .toasts = context.toasts,
          .scale = context.scale};
}

// The parts every settings page takes from its route's context.
template <class Parts>
Parts route_page_parts(const SettingsRouteContext& context) {
  Parts parts;
  parts.scope = context.scope;
  parts.toasts = context.toasts;
  parts.scale = context.scale;
  return parts;
}

QWidget* settings_list_page(const SettingsRouteContext& context) {
  auto parts = route_page_parts<SettingsPageParts>(context);
  parts.root = context.root;
  parts.notice_banner = context.notice_banner;
  return new SettingsPage(std::move(parts));
}

QWidget* browser_extensions_route_page(const SettingsRouteContext& context) {
  return make_browser_extensions_page(*context.scope, context.toasts, context.scale);
}

QWidget* sync_route_page(const SettingsRouteContext& context) {
  auto parts = route_page_parts<SyncSettingsPageParts>(context);
  parts.root = context.root;
  if (auto bound = context.scope->read(router::navigator_provider)) parts.navigator = *bound;
  parts.launcher = std::make_shared<utils::DesktopUrlLauncher>();
  return make_sync_settings_route_page(std::move(parts));
}

QWidget* ai_center_route_page(const SettingsRouteContext& context) {
  auto tour = std::make_unique<mobile::OverlayTourController>(
      l10n::localizations_for(context.scope->read(core::locale_provider)), context.scale);
  auto* page = new ai::AiCenterPage({.scope = context.scope,
                                     .timers = context.timers,
                                     .toasts = context.toasts,
                                     .scale = context.scale,
                                     .confirm = {},
                                     .tour = tour.get()});
  mobile::adopt_tour_controller(std::move(tour), *page);
  return page;
}

QWidget* ai_access_log_route_page(const SettingsRouteContext& context) {
  std::optional<app_core::models::VaultItemPtr> item;
  if (context.extra)
    if (auto vault = context.scope->read(core::vault_service_provider)) item = (*vault)->get(*context.extra);
  return ai::make_ai_access_log_page(*context.scope, item, context.scale);
}

QWidget* ai_remote_log_route_page(const SettingsRouteContext& context) {
  return ai::make_remote_log_page(*context.scope, context.scale);
}

QWidget* watchtower_route_page(const SettingsRouteContext& context) {
  if (context.timers == nullptr) return nullptr;
  auto parts = route_page_parts<watchtower::WatchtowerPageParts>(context);
  parts.timers = context.timers;
  return new watchtower::WatchtowerPage(std::move(parts));
}

QWidget* import_export_route_page(const SettingsRouteContext& context) {
  return make_import_export_page({context.scope, context.toasts, context.scale, context.open_shared_item});
}

QWidget* shared_vaults_route_page(const SettingsRouteContext& context) {
  auto parts = route_page_parts<SharedVaultListPageParts>(context);
  if (auto bound = context.scope->read(router::navigator_provider)) parts.navigator = *bound;
  if (context.root) parts.dialogs = shared_vault_dialogs_for(shared_dialog_context(context));
  auto* scope = context.scope;
  parts.activate_vault = [scope](const std::string& vault_id, std::function<void()> done) {
    shell::activate_vault(*scope, vault_id).then(nullptr, [done](core::Task<void>::Result) { done(); });
  };
  return make_shared_vault_list_route_page(std::move(parts));
}

QWidget* shared_vault_members_route_page(const SettingsRouteContext& context) {
  const auto id = context.parameters.find("id");
  if (id == context.parameters.end()) return nullptr;
  auto parts = route_page_parts<SharedVaultMembersPageParts>(context);
  parts.shared_vault_id = id->second;
  if (context.root) {
    const auto dialog = shared_dialog_context(context);
    parts.add_member = [dialog, shared_id = id->second](std::function<void(bool)> done) {
      show_add_shared_member_dialog(dialog, shared_id).then(nullptr, [done](core::Task<bool>::Result r) {
        done(r && *r);
      });
    };
    parts.remove_member = [dialog, shared_id = id->second](const core::SharedMember& member,
                                                           std::function<void(bool)> done) {
      show_remove_member_dialog(dialog, shared_id, member).then(nullptr, [done](core::Task<bool>::Result r) {
        done(r && *r);
      });
    };
  }
  return make_shared_vault_members_route_page(std::move(parts));
}

QWidget* mcp_route_page(const SettingsRouteContext& context) {
  auto parts = route_page_parts<McpPageParts>(context);
  return make_mcp_page(std::move(parts));
}

QWidget* system_setup_route_page(const SettingsRouteContext& context) {
  return make_system_setup_page(
      {.scope = context.scope, .toasts = context.toasts, .scale = context.scale, .owned_toasts = nullptr});
}

QWidget* batch_change_kind_route_page(const SettingsRouteContext& context) {
  return vault::make_batch_change_kind_page(*context.scope, context.toasts, context.scale);
}

using SettingsPageFactory = QWidget* (*)(const SettingsRouteContext&);

struct SettingsRoutePage {
  std::string_view name;
  SettingsPageFactory make;
};

// Each route name of the route table this component serves, with its page.
constexpr std::array settings_route_pages{
    SettingsRoutePage{"settings", settings_list_page},
    SettingsRoutePage{"feedback", make_feedback_route_page},
    SettingsRoutePage{"browser-extensions", browser_extensions_route_page},
    SettingsRoutePage{"sync", sync_route_page},
    SettingsRoutePage{"ai-readable", ai_center_route_page},
    SettingsRoutePage{"ai-access-log", ai_access_log_route_page},
    SettingsRoutePage{"ai-remote-log", ai_remote_log_route_page},
    SettingsRoutePage{"watchtower", watchtower_route_page},
    SettingsRoutePage{"import-export", import_export_route_page},
    SettingsRoutePage{"shared-vaults", shared_vaults_route_page},
    SettingsRoutePage{"shared-vault-members", shared_vault_members_route_page},
    SettingsRoutePage{"mcp", mcp_route_page},
    SettingsRoutePage{"settings-macos-setup", system_setup_route_page},
    SettingsRoutePage{"batch-change-kind", batch_change_kind_route_page},
};

}  // namespace

QWidget* make_settings_route_page(std::string_view name, const SettingsRouteContext& context) {
  if (context.scope == nullptr) return nullptr;
  const auto* found = std::find_if(settings_route_pages.begin(), settings_route_pages.end(),
                                   [name](const SettingsRoutePage& route) { return route.name == name; });
  return found == settings_route_pages.end() ? nullptr : found->make(context);
}

}  // namespace vault_ui::settings
