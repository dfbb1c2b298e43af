// The security report page ("/watchtower"): the header with the last scan
// and the rescan button, the breach-check bar, and the body: the loading
// placeholder, the error view, or the report (reminders, score, the
// statistics grid, the AI history card, the recommendations, the privacy
// footer). The previous report stays while a new one is computed.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/services/watchtower.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/watchtower/file_reveal.hpp"
#include "vault_ui/watchtower/watchtower_flow.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QGridLayout;

namespace design_system {
class ZelviButton;
class ZelviToggle;
}  // namespace design_system

namespace vault_ui::watchtower {

// The 132 × 132 ring: a track circle and, above 0, a clockwise arc from
// the top with round caps. Repainted only when the score or a colour changes.
class ScoreRing : public QWidget {
 public:
  ScoreRing(std::int64_t score, QColor track, QColor arc, const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_look(std::int64_t score, QColor track, QColor arc);
  std::int64_t score() const noexcept { return score_; }
  int repaints_asked() const noexcept { return repaints_asked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t score_;
  QColor track_;
  QColor arc_;
  design_system::Scale scale_;
  int repaints_asked_ = 0;
};

// The statistics: 5, 3 or 2 cards a row by width, rebuilt on resize.
class StatGrid : public QWidget {
 public:
  StatGrid(std::vector<StatSpec> specs, const design_system::Scale& scale, QWidget* parent = nullptr);
  int columns() const noexcept { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void lay_out(int columns);
  std::vector<StatSpec> specs_;
  design_system::Scale scale_;
  QGridLayout* grid_ = nullptr;
  int columns_ = 0;
};

struct WatchtowerPageParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<FileRevealer> revealer;
  std::shared_ptr<utils::UrlLauncher> launcher;  // the default browser when not given
  // The breach service's documentation of its password range interface.
  QString learn_more_url = QStringLiteral("https://haveibeenpwned.com/API/v3#PwnedPasswords");
  // The explanation before the breach check is first turned on; the design
  // system's dialog when not given.
  HibpExplain explain;
};

class WatchtowerPage : public QWidget {
 public:
  explicit WatchtowerPage(WatchtowerPageParts parts, QWidget* parent = nullptr);

  enum class Body { Loading, Report, Error };
  Body body() const noexcept { return body_kind_; }
  design_system::ZelviButton* rescan_button() const noexcept { return rescan_; }
  design_system::ZelviButton* retry_button() const noexcept { return retry_; }
  design_system::ZelviToggle* breach_switch() const noexcept { return breach_; }
  QString header_status() const;
  StatGrid* stat_grid() const noexcept { return grid_; }
  ScoreRing* ring() const noexcept { return ring_; }
  int finding_rows() const noexcept { return finding_rows_; }

 private:
  void rebuild();
  void rebuild_header();
  QWidget* make_breach_bar();
  QWidget* make_report(const app_core::services::WatchtowerReport& report);
  QWidget* make_score_card(const app_core::services::WatchtowerReport& report);
  QWidget* make_recommendations(const app_core::services::WatchtowerReport& report);
  QWidget* make_finding_row(const app_core::services::WatchtowerFinding& finding, bool last);
  QWidget* make_footer();
  QWidget* make_loading();
  QWidget* make_error(const app_core::services::ServiceError& error);
  void open_finding(const app_core::services::WatchtowerFinding& finding);
  void toggle_breach(bool on);
  utils::ActionView view();
  const app_core::l10n::AppLocalizations& texts() const;

  WatchtowerPageParts parts_;
  QVBoxLayout* column_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* body_ = nullptr;
  Body body_kind_ = Body::Loading;
  QLabel* status_ = nullptr;
  design_system::ZelviButton* rescan_ = nullptr;
  design_system::ZelviButton* retry_ = nullptr;
  design_system::ZelviToggle* breach_ = nullptr;
  StatGrid* grid_ = nullptr;
  ScoreRing* ring_ = nullptr;
  int finding_rows_ = 0;
  std::optional<app_core::services::WatchtowerReport> shown_;
  std::vector<app_core::state::Subscription> watches_;
};

}  // namespace vault_ui::watchtower
