// The AI centre ("/settings/ai-readable"): the statistics row, the notice,
// the tab switcher and the selected tab: the shared items with the
// temporary grants above them, the recent reads, or the remote approvals.
// Rebuilt when the item list, the access log or the remote history change.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/ai/ai_center_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace vault_ui::mobile {
class FeatureTourScope;
class TourController;
}  // namespace vault_ui::mobile

namespace vault_ui::ai {

// The full logs under the AI centre; the access log's page extra is an item id.
inline constexpr std::string_view ai_access_log_path = "/settings/ai-readable/log";
inline constexpr std::string_view remote_log_path = "/settings/ai-readable/remote";

struct AiCenterPageParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  // The confirmation before revoking all; the design system's dialog when not given.
  RevokeConfirm confirm;
  // The tour's highlight layer; without one the tour never starts.
  mobile::TourController* tour = nullptr;
};

// Takes the item service from the scope when made.
class AiCenterPage : public QWidget {
 public:
  explicit AiCenterPage(AiCenterPageParts parts, QWidget* parent = nullptr);
  ~AiCenterPage() override;

  AiTab tab() const noexcept { return tab_; }
  void select(AiTab tab);
  bool stat_icons_shown() const noexcept { return icons_shown_; }
  // Whether the "All" link below the list shows, and its label.
  QString more_link() const;
  QWidget* tab_content() const noexcept { return content_; }
  void revoke_all();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* make_stats(const AiCenterData& data);
  QWidget* make_granted(const AiCenterData& data);
  QWidget* make_reads(const AiCenterData& data);
  QWidget* make_remote(const AiCenterData& data);
  QWidget* make_grant_row(const VaultItemPtr& item, const std::optional<AiAccessEntry>& last);
  QWidget* make_more_link(const std::string& label, std::function<void()> open);
  AiCenterData data() const;
  TimeMs data_now_ms() const;
  utils::ActionView view();

  AiCenterPageParts parts_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  AiTab tab_ = AiTab::Granted;
  QVBoxLayout* list_ = nullptr;
  QWidget* content_ = nullptr;
  QString more_link_;
  bool icons_shown_ = true;
  std::unique_ptr<mobile::FeatureTourScope> tour_;
  std::vector<app_core::state::Subscription> watches_;
};

}  // namespace vault_ui::ai
