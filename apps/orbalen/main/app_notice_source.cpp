#include "apps/orbalen/main/app_notice_source.hpp"

#include <utility>

#include "app_core/services/app_version.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/update/update_sheet.hpp"

namespace apps::orbalen {

namespace core = app_core::services;

ScopeNoticeSource::ScopeNoticeSource(app_core::state::Scope& scope, QPointer<QWidget> root)
    : scope_(scope), root_(std::move(root)) {
  auto tell = [changed = changed_](const auto&, const auto&) {
    if (*changed) (*changed)();
  };
  subscriptions_.push_back(scope_.listen(vault_ui::settings::app_config_value_provider, tell));
  subscriptions_.push_back(scope_.listen(core::app_version_provider, tell));
  subscriptions_.push_back(scope_.listen(skipped_update_version_provider, tell));
  subscriptions_.push_back(scope_.listen(announcement_dismissed_id_provider, tell));
}

vault_ui::vault::panes::NoticeFacts ScopeNoticeSource::facts() const {
  vault_ui::vault::panes::NoticeFacts facts;
  facts.config = scope_.read(vault_ui::settings::app_config_value_provider);
  facts.running_version = vault_ui::settings::known_app_version(scope_).value_or("");
  facts.skipped_version = scope_.read(skipped_update_version_provider);
  facts.dismissed_announcement = scope_.read(announcement_dismissed_id_provider);
  return facts;
}

void ScopeNoticeSource::on_change(std::function<void()> changed) { *changed_ = std::move(changed); }

void ScopeNoticeSource::dismiss_announcement(const std::string& id) {
  scope_.set(announcement_dismissed_id_provider, std::optional<std::string>(id));
  if (auto preferences = scope_.read(core::preferences_service_provider))
    (*preferences)->set_announcement_dismissed_id(id);
}

void ScopeNoticeSource::open_update_dialog(const core::LatestRelease& release) {
  if (root_.isNull()) return;
  auto* scope = &scope_;
  const auto& table = vault_ui::l10n::localizations_for(scope_.read(core::locale_provider));
  auto runner = scope_.read(vault_ui::update::update_runner_provider);
  if (!runner) return;
  vault_ui::update::show_update_sheet(*root_, release, *runner, table, [scope](const std::string& skipped) {
    scope->set(skipped_update_version_provider, skipped);
    if (auto preferences = scope->read(core::preferences_service_provider))
      (*preferences)->set_skipped_update_version(skipped);
  });
}

}  // namespace apps::orbalen
