// The narrow layout's Security tab: a large-title page with the scan
// status and "Rescan", the breach-check card, the AI access row, and the
// report area (placeholder, error with "Retry", or the reminders, score,
// five counters that open a findings sheet, and the recommendations). It
// keeps no state of its own: the report, the breach check and the item
// list rebuild it; an earlier report stays while a new scan runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/services/watchtower.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/narrow_security_model.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/watchtower/watchtower_flow.hpp"

class QLabel;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviToggle;
class StatCard;
}  // namespace design_system

namespace vault_ui::frames {
class MobileLargeTitlePage;
}

namespace vault_ui::mobile {

struct NarrowSecurityParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  // The explanation before the breach check is first turned on; the design
  // system's dialog when not given.
  watchtower::HibpExplain explain{};
  // Pushes a location over the home page; the scope's navigator when not given.
  std::function<void(const std::string& location)> push{};
  // A row of the findings sheet (not of expiring soon, which opens the
  // editor); selects the item and pushes its page when not given.
  std::function<void(const std::string& id)> open_item{};
};

class NarrowSecurityPage : public QWidget {
 public:
  explicit NarrowSecurityPage(NarrowSecurityParts parts, QWidget* parent = nullptr);

  enum class Area { Skeleton, Report, Error };
  Area area() const noexcept { return area_; }
  QString status_text() const;
  design_system::ZelviButton* rescan_button() const noexcept { return rescan_; }
  design_system::ZelviButton* retry_button() const noexcept { return retry_; }
  design_system::ZelviToggle* breach_switch() const noexcept { return breach_; }
  QWidget* ai_row() const noexcept { return ai_row_; }
  QString ai_row_text() const;
  const std::vector<design_system::StatCard*>& counters() const noexcept { return counters_; }
  const std::vector<NarrowRecommendation>& recommendations() const noexcept { return recommendations_; }
  QString score_summary_text() const;
  frames::MobileLargeTitlePage* frame() const noexcept { return frame_; }

  // Opens the findings sheet of a kind; false when it would be empty.
  bool show_findings(WatchtowerFindingKind kind, const QString& title);
  void toggle_breach(bool on);

 private:
  void rebuild();
  void rebuild_status();
  QWidget* make_breach_card();
  QWidget* make_ai_row();
  QWidget* make_report(const WatchtowerReport& report);
  QWidget* make_skeleton();
  QWidget* make_error(const app_core::services::ServiceError& error);
  void open_from_sheet(const app_core::models::VaultItem& item, WatchtowerFindingKind kind);
  void push(const std::string& location);
  const app_core::l10n::AppLocalizations& texts() const;

  NarrowSecurityParts parts_;
  frames::MobileLargeTitlePage* frame_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* status_row_ = nullptr;
  QLabel* status_ = nullptr;
  design_system::ZelviButton* rescan_ = nullptr;
  QWidget* breach_card_ = nullptr;
  design_system::ZelviToggle* breach_ = nullptr;
  QWidget* ai_row_ = nullptr;
  QLabel* ai_line_ = nullptr;
  QWidget* report_ = nullptr;
  QLabel* summary_ = nullptr;
  design_system::ZelviButton* retry_ = nullptr;
  Area area_ = Area::Skeleton;
  std::vector<design_system::StatCard*> counters_;
  std::vector<NarrowRecommendation> recommendations_;
  std::optional<WatchtowerReport> shown_;
  std::vector<app_core::state::Subscription> watches_;
};

QWidget* make_narrow_security_page(NarrowSecurityParts parts, QWidget* parent);

}  // namespace vault_ui::mobile
