// The first-run feature tours of the narrow home and the AI Access page:
// which steps a tour has, and the scope that decides when it starts (after
// 1200 ms, and only at a moment without open modal routes) and writes the
// seen flag when it ends, is skipped or its page goes.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/tour_overlay.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

enum class FeatureTour { home, ai };

std::string_view tour_scope_name(FeatureTour tour) noexcept;

inline constexpr std::chrono::milliseconds tour_start_delay{1200};

// The step keys of the two tours.
inline constexpr std::string_view tour_key_search = "tour_home_search";
inline constexpr std::string_view tour_key_frequent = "tour_home_frequent";
inline constexpr std::string_view tour_key_tabs = "tour_home_tabs";
inline constexpr std::string_view tour_key_tiles = "tour_ai_tiles";
inline constexpr std::string_view tour_key_sections = "tour_ai_sections";

struct TourStepSpec {
  std::string key;
  FeatureTour tour = FeatureTour::home;
  int index = 0;
  int total = 0;
  std::string title;
  std::string body;
  double radius = 0;
  double padding = 0;
};

// The home tour has its frequent-item step only when the vault holds an
// active item.
std::vector<TourStepSpec> tour_steps(FeatureTour tour, const app_core::l10n::AppLocalizations& table, bool has_items);
// The step's card texts: counter, Skip on all but the last, Next or Got it.
design_system::TourCardContent tour_card_content(const TourStepSpec& step,
                                                 const app_core::l10n::AppLocalizations& table);

// The overlay a scope drives, under the tour's scope name.
class TourController {
 public:
  struct Hooks {
    std::function<void(const std::string& key)> step_started;
    std::function<void()> finished;
    std::function<void()> dismissed;
  };
  virtual ~TourController() = default;
  virtual void set_hooks(Hooks hooks) = 0;
  // Whether the target of `key` is laid out on screen now.
  virtual bool on_screen(const std::string& key) const = 0;
  virtual void start(const std::vector<std::string>& keys) = 0;
  virtual void dismiss() = 0;
  virtual void unregister() = 0;
};

class FeatureTourScope {
 public:
  FeatureTourScope(FeatureTour tour, app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                   TourController& controller, std::set<std::string> native_safe_keys = {});
  ~FeatureTourScope();
  FeatureTourScope(const FeatureTourScope&) = delete;
  FeatureTourScope& operator=(const FeatureTourScope&) = delete;

  // Once, from the hosting page's set-up.
  void register_scope();
  // `page` is the hosting page; `is_top` tells whether its route is the
  // topmost (none: unknown).
  void maybe_start(QWidget* page, std::vector<std::string> keys, bool force = false, std::function<bool()> is_top = {});
  // From the hosting page's tear-down.
  void dispose();

  bool started() const noexcept { return started_; }
  bool disposed() const noexcept { return disposed_; }
  bool waiting() const noexcept { return timer_.is_active() || subscribed_; }

 private:
  void try_start();
  void mark_seen();
  bool seen() const;
  void set_depth(int depth);

  FeatureTour tour_;
  app_core::state::Scope& scope_;
  TourController& controller_;
  std::set<std::string> native_safe_;
  bool started_ = false;
  bool disposed_ = false;
  std::vector<std::string> keys_;
  QPointer<QWidget> page_;
  std::function<bool()> is_top_;
  std::shared_ptr<app_core::services::PreferencesService> prefs_;
  app_core::time::Timer timer_;
  app_core::state::Subscription modal_subscription_;
  bool subscribed_ = false;
};

// The tour overlay over real targets: steps register their target views,
// a run shows one card at a time and scrolls each target into view.
class OverlayTourController final : public TourController {
 public:
  // The overlay covers the window that `anchor` is in when the tour runs.
  OverlayTourController(QWidget& anchor, const app_core::l10n::AppLocalizations& table,
                        const design_system::Scale& scale = design_system::Scale());
  // Without an anchor yet: attach() gives it.
  explicit OverlayTourController(const app_core::l10n::AppLocalizations& table,
                                 const design_system::Scale& scale = design_system::Scale());
  ~OverlayTourController() override;

  void attach(QWidget& anchor) { anchor_ = &anchor; }
  // A target view and its step (TourStep).
  void add_step(TourStepSpec spec, QWidget* target);
  // A step whose target is looked up when it is needed (a page that
  // rebuilds its views).
  void add_step(TourStepSpec spec, std::function<QWidget*()> find_target);

  void set_hooks(Hooks hooks) override { hooks_ = std::move(hooks); }
  bool on_screen(const std::string& key) const override;
  void start(const std::vector<std::string>& keys) override;
  void dismiss() override;
  void unregister() override;

  design_system::TourOverlay* overlay() const noexcept { return overlay_; }
  std::optional<std::string> current_key() const;

 private:
  struct Step {
    TourStepSpec spec;
    QPointer<QWidget> target;
    std::function<QWidget*()> find_target;
    QWidget* current() const { return find_target ? find_target() : target.data(); }
  };
  QWidget* root() const { return anchor_ ? anchor_->window() : nullptr; }
  void show_current();
  void next();
  void end();

  QPointer<QWidget> anchor_;
  const app_core::l10n::AppLocalizations& table_;
  design_system::Scale scale_;
  std::map<std::string, Step> steps_;
  std::vector<std::string> run_;
  std::size_t at_ = 0;
  QPointer<design_system::TourOverlay> overlay_;
  Hooks hooks_;
};

// Hands `controller` to `page`: attached to it and deleted with it.
OverlayTourController* adopt_tour_controller(std::unique_ptr<OverlayTourController> controller, QWidget& page);

}  // namespace vault_ui::mobile
