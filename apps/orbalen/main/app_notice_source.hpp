// The vault home's notice banner over the program's own states: the remote
// configuration, the running version, the skipped update version and the
// dismissed announcement. Dismissals and skips are also stored in the
// preferences so they hold across restarts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "vault_ui/update/update_runner.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"

namespace apps::orbalen {

class ScopeNoticeSource final : public vault_ui::vault::panes::AppNoticeSource {
 public:
  // The update sheet opens over `root`'s window and runs the scope's runner.
  ScopeNoticeSource(app_core::state::Scope& scope, QPointer<QWidget> root);

  vault_ui::vault::panes::NoticeFacts facts() const override;
  void on_change(std::function<void()> changed) override;
  void dismiss_announcement(const std::string& id) override;
  void open_update_dialog(const app_core::services::LatestRelease& release) override;

 private:
  app_core::state::Scope& scope_;
  QPointer<QWidget> root_;
  std::shared_ptr<std::function<void()>> changed_ = std::make_shared<std::function<void()>>();
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace apps::orbalen
