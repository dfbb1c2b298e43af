// One app notice at a time above the item list (bar form) or on the
// settings page (card form): this version is below the minimum, an update
// is ready, or a server announcement. The remote configuration and the
// stored choices reach it through AppNoticeSource; the run-wide states
// (the closed update notice, the version prompted for) live in the scope.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "app_core/services/app_config.hpp"
#include "app_core/state/providers.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"
#include "vault_ui/vault/panes/pane_rules.hpp"

class QLabel;

namespace vault_ui::vault::panes {

extern const app_core::state::StateProvider<bool> update_ready_dismissed_provider;
extern const app_core::state::StateProvider<std::optional<std::string>> auto_prompted_version_provider;

// The banner's outside inputs and effects.
class AppNoticeSource {
 public:
  virtual ~AppNoticeSource() = default;
  // The remote configuration, the running and skipped versions and the
  // dismissed announcement (the update flag is the banner's own).
  virtual NoticeFacts facts() const = 0;
  // `changed` runs after any of those changes; replaces an earlier one.
  virtual void on_change(std::function<void()> changed) = 0;
  // Remembers the announcement as dismissed, also across restarts.
  virtual void dismiss_announcement(const std::string& id) = 0;
  virtual void open_update_dialog(const app_core::services::LatestRelease& release) = 0;
};

enum class NoticeForm { bar, card };

class AppNoticeBanner final : public QWidget {
  // Its own meta-object, so findChild<AppNoticeBanner*> finds only these.
  Q_OBJECT

 public:
  AppNoticeBanner(PaneParts parts, std::shared_ptr<AppNoticeSource> source, std::shared_ptr<utils::UrlLauncher> links,
                  NoticeForm form = NoticeForm::bar, QWidget* parent = nullptr);

  const std::optional<AppNotice>& notice() const noexcept { return notice_; }
  QWidget* close_button() const noexcept { return close_; }
  // What a tap on the strip does.
  void run_action();
  void close_notice();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void prompt_after_frame(const std::string& version);

  PaneParts parts_;
  std::shared_ptr<AppNoticeSource> source_;
  std::shared_ptr<utils::UrlLauncher> links_;
  NoticeForm form_;
  std::optional<AppNotice> notice_;
  NoticeFacts facts_;
  QWidget* strip_ = nullptr;
  QWidget* close_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::vault::panes
