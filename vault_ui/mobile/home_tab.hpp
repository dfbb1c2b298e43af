// The narrow home's first tab: a greeting, the vault's name and sync
// state, a search bar that opens the search tab, and the short lists
// (recently used, favourites, one two-factor code) or an empty-vault card.
// It rebuilds with the item list and changes nothing itself: rows open
// their item, a long press shows the item's quick actions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/home_tab_rules.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"

class QLabel;
class QVBoxLayout;

namespace app_core::services {
class TotpService;
}  // namespace app_core::services

namespace vault_ui::utils {
class ToastPresenter;
}

namespace vault_ui::mobile {

struct HomeTabParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::function<void()> open_search{};
  std::function<void()> browse_codes{};
  std::function<void()> add{};
  // True while list and detail sit side by side: a tap then only selects.
  std::function<bool()> split{};
  // The get-started card's parts; none: no card.
  std::optional<vault::panes::PaneParts> pane{};
  // The notice above everything; none: no banner.
  std::function<QWidget*(QWidget* parent)> notice_banner{};
  // Local time of day from the injectable clock.
  std::function<int()> local_hour{};
};

// One row of the short lists: icon, title (two lines at most), second
// line and chevron; a divider under all but the last.
class HomeItemRow final : public QWidget {
 public:
  HomeItemRow(app_core::models::VaultItemPtr item, bool divider, const HomeTabParts& parts, QWidget* parent = nullptr);
  const app_core::models::VaultItemPtr& item() const noexcept { return item_; }
  bool divider() const noexcept { return divider_; }
  void tap();
  void long_press();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  app_core::models::VaultItemPtr item_;
  bool divider_;
  const HomeTabParts& parts_;
  std::optional<std::int64_t> pressed_at_;
};

// The one two-factor code: site tile, title, the code and a ring of the
// seconds left, refreshed every second. Takes the one-time-code service
// from the scope when made.
class HomeCodeCard final : public QWidget {
 public:
  HomeCodeCard(app_core::models::VaultItemPtr item, const HomeTabParts& parts, QWidget* parent = nullptr);
  void refresh();
  QString code_text() const;
  std::int64_t seconds_left() const noexcept { return seconds_left_; }
  std::int64_t period() const noexcept { return period_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app_core::models::VaultItemPtr item_;
  const HomeTabParts& parts_;
  std::shared_ptr<app_core::services::TotpService> totp_;
  app_core::time::Timer timer_;
  std::optional<base::SecretString> code_;
  std::int64_t seconds_left_ = 30;
  std::int64_t period_ = 30;
  QLabel* code_label_ = nullptr;
  QWidget* ring_ = nullptr;
};

class HomeTab final : public QWidget {
 public:
  explicit HomeTab(HomeTabParts parts, QWidget* parent = nullptr);
  ~HomeTab() override;

  const HomeLists& lists() const noexcept { return lists_; }
  // The targets of the first two tour steps.
  QWidget* search_bar() const noexcept { return search_; }
  QWidget* first_recent_row() const noexcept { return recent_rows_.empty() ? nullptr : recent_rows_.front(); }
  const std::vector<HomeItemRow*>& recent_rows() const noexcept { return recent_rows_; }
  const std::vector<HomeItemRow*>& favorite_rows() const noexcept { return favorite_rows_; }
  HomeCodeCard* code_card() const noexcept { return code_card_; }
  QWidget* empty_card() const noexcept { return empty_card_; }
  QString greeting_text() const;
  QString search_hint() const;
  QString vault_label() const;

 private:
  void rebuild();
  QWidget* build_header(QWidget* parent);
  QWidget* section_header(const QString& title, std::optional<QString> link, std::function<void()> on_link, bool star,
                          int gap_above, QWidget* parent);
  QWidget* item_card(const std::vector<app_core::models::VaultItemPtr>& items, std::vector<HomeItemRow*>& rows,
                     QWidget* parent);
  QWidget* build_empty_card(QWidget* parent);

  HomeTabParts parts_;
  HomeLists lists_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* search_ = nullptr;
  QLabel* greeting_ = nullptr;
  QLabel* vault_name_ = nullptr;
  std::vector<HomeItemRow*> recent_rows_;
  std::vector<HomeItemRow*> favorite_rows_;
  HomeCodeCard* code_card_ = nullptr;
  QWidget* empty_card_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_pending_ = false;
};

}  // namespace vault_ui::mobile
