// The root page of an unlocked vault on a narrow window: the tab bar and
// the current tab (home, search, generator, security, settings), the item
// beside the content while the window has room for it, the new-item sheet
// of the Add tab, the quick actions other screens post, the sheets of
// requests relayed from the user's other devices with the two banners
// above the content, and the home tour.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/narrow_home_rules.hpp"
#include "vault_ui/mobile/narrow_home_tabs.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace vault_ui::frames {
class ZelviMobileTabBar;
}

namespace vault_ui::utils {
class ToastPresenter;
}

namespace vault_ui::mobile {

class HomeTab;
class TourController;
class FeatureTourScope;

using RemoteSheetDone = app_core::async::Future<void, std::monostate>;

struct NarrowHomeParts {
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  utils::ToastPresenter* toasts = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  NarrowHomeTabFactories tabs{};
  std::function<QWidget*(QWidget* parent)> generator_page{};
  std::function<QWidget*(QWidget* parent)> settings_page{};
  // The item beside the content (embedded, not a page of its own).
  std::function<vault::home::DetailPane(app_core::models::VaultItemPtr item, vault::home::OnEditItem on_edit,
                                        QWidget* parent)>
      detail{};
  // The home tab's get-started card and the split pane's empty state.
  std::optional<vault::panes::PaneParts> pane{};
  std::function<QWidget*(QWidget* parent)> notice_banner{};
  // The new-item sheet; none: the UI's kind menu in its sheet form.
  std::function<app_core::services::Task<std::optional<vault::home::NewItemChoice>>(QWidget& host, bool offer_scan)>
      new_item_menu{};
  std::function<app_core::services::Task<std::optional<int>>(vault::home::AccountGroups)> review_groups{};
  std::function<app_core::services::Task<std::optional<vault::home::LabelScanResult>>(
      vault::home::NewItemHost::OnGroups)>
      scan_label{};
  std::shared_ptr<vault::PlainClipboard> clipboard = std::make_shared<vault::SystemPlainClipboard>();
  vault::home::SmartPasteRecognisers recognise = vault::smart_paste_order;
  // The relayed request's sheet and a finished grant's summary; none: the UI's own.
  std::function<RemoteSheetDone(QWidget& host, const app_core::services::RemoteApprovalRequest&)> show_request{};
  std::function<RemoteSheetDone(QWidget& host, const app_core::services::RemoteApprovalSummary&)> show_summary{};
  // The home tour's overlay; none: no tour.
  TourController* tour = nullptr;
};

// The waiting requests that have not expired, pruned every 15 s.
class RemotePendingBanner final : public QWidget {
 public:
  RemotePendingBanner(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                      const app_core::l10n::AppLocalizations& table,
                      std::function<void(app_core::services::RemoteApprovalRequest)> on_view,
                      const design_system::Scale& scale, QWidget* parent = nullptr);
  void prune();
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  app_core::state::Scope& scope_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& table_;
  std::function<void(app_core::services::RemoteApprovalRequest)> on_view_;
  design_system::Scale scale_;
  app_core::time::Timer timer_;
  app_core::state::Subscription subscription_;
  QWidget* label_ = nullptr;
};

class NarrowHomePage final : public QWidget {
 public:
  explicit NarrowHomePage(NarrowHomeParts parts, QWidget* parent = nullptr);
  ~NarrowHomePage() override;

  void on_tab_changed(MobileTab tab);
  void browse_codes();
  void consume_quick_action(const std::optional<std::string>& action);
  void open_create_sheet();
  void maybe_show_remote_request(const std::optional<app_core::services::RemoteApprovalRequest>& request);
  void maybe_show_pending_summary();
  // Requests are not fetched on return to the foreground on this platform.
  void pull_remote_requests() {}
  void start_tour(bool force = false);

  const NarrowTabState& state() const noexcept { return state_; }
  NarrowSearchQuery& query() noexcept { return query_; }
  frames::ZelviMobileTabBar* tab_bar() const noexcept { return tab_bar_; }
  // The page shown in a stack slot now (none before its first visit).
  QWidget* slot_page(int slot) const;
  HomeTab* home_tab() const noexcept { return home_tab_; }
  QWidget* search_tab() const noexcept { return search_tab_; }
  bool split() const noexcept { return split_; }
  QWidget* content() const noexcept { return content_; }
  QWidget* detail_pane() const noexcept { return detail_host_; }
  QWidget* pending_banner() const noexcept { return pending_banner_; }
  QWidget* grant_banner() const noexcept { return grant_banner_; }
  // How often each slot's page was made.
  int builds(int slot) const noexcept { return builds_[static_cast<std::size_t>(slot)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void show_state();
  void apply(const TabEffects& effects);
  QWidget* make_slot_page(int slot);
  QWidget* make_search_tab();
  HomeTab* make_home_tab();
  void arrange();
  void update_detail();
  void update_banners();
  void open_remote_sheet(const app_core::services::RemoteApprovalRequest& request);
  RemoteSheetDone show_request(const app_core::services::RemoteApprovalRequest& request);
  void open_item(const std::string& id);
  void push(const std::string& location);
  void pop_to_root();
  bool logical_split() const;
  std::int64_t now_ms() const;
  std::shared_ptr<vault::home::NewItemHost> new_item_host();

  NarrowHomeParts parts_;
  NarrowTabState state_;
  NarrowSearchQuery query_;
  RemoteSheetGate gate_;
  SplitHistory split_history_;
  bool split_ = false;
  bool took_first_frame_ = false;
  QVBoxLayout* banners_ = nullptr;
  QPointer<QWidget> grant_banner_;
  QPointer<QWidget> pending_banner_;
  QHBoxLayout* row_ = nullptr;
  QWidget* content_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::array<QWidget*, narrow_stack_slots> slots_{};
  std::array<int, narrow_stack_slots> builds_{};
  HomeTab* home_tab_ = nullptr;
  QPointer<QWidget> search_tab_;
  SearchTabStart search_start_{};
  QWidget* separator_ = nullptr;
  QWidget* detail_host_ = nullptr;
  QPointer<QWidget> detail_widget_;
  vault::home::DetailPane detail_pane_{};
  app_core::models::VaultItemPtr detail_item_;
  bool detail_empty_shown_ = false;
  frames::ZelviMobileTabBar* tab_bar_ = nullptr;
  std::unique_ptr<FeatureTourScope> tour_;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::mobile
