/*
 * Decides when a feature tour may run and walks its cards over the real widgets. FeatureTourScope
 * waits out a delay, then retries on modal route changes until the page is ready, and hands the
 * keys of on-screen targets to its controller. OverlayTourController shows one step at a time and
 * reports back through hooks, which set the overlay depth and write the seen flag. Call
 * register_scope before maybe_start, as it loads the preferences and connects the hooks.
 */
#include "vault_ui/mobile/feature_tour.hpp"

#include <QScrollArea>

#include "app_core/services/process_services.hpp"
#include "design_system/widgets/overlay_depth.hpp"
#include "vault_ui/router/modal_routes.hpp"

namespace vault_ui::mobile {

namespace svc = app_core::services;

std::string_view tour_scope_name(FeatureTour tour) noexcept {
  return tour == FeatureTour::home ? "tour_home" : "tour_ai";
}

std::vector<TourStepSpec> tour_steps(FeatureTour tour, const app_core::l10n::AppLocalizations& table, bool has_items) {
  auto text = [](std::string_view s) { return std::string(s); };
  if (tour == FeatureTour::ai) {
    return {
        {std::string(tour_key_tiles), tour, 0, 2, text(table.tour_ai_tiles_title()), text(table.tour_ai_tiles_body()),
         14, 6},
        {std::string(tour_key_sections), tour, 1, 2, text(table.tour_ai_sections_title()),
         text(table.tour_ai_sections_body()), 8, 6},
    };
  }
  // Without items the tabs step moves from index 2 of 3 to index 1 of 2, so the counter still ends
  // on 2/2.
  const int total = has_items ? 3 : 2;
  std::vector<TourStepSpec> steps;
  steps.push_back({std::string(tour_key_search), tour, 0, total, text(table.tour_home_search_title()),
                   text(table.tour_home_search_body()), 999, 6});
  if (has_items)
    steps.push_back({std::string(tour_key_frequent), tour, 1, total, text(table.tour_home_frequent_title()),
                     text(table.tour_home_frequent_body()), 0, 0});
  steps.push_back({std::string(tour_key_tabs), tour, total - 1, total, text(table.tour_home_tabs_title()),
                   text(table.tour_home_tabs_body()), 999, 6});
  return steps;
}

design_system::TourCardContent tour_card_content(const TourStepSpec& step,
                                                 const app_core::l10n::AppLocalizations& table) {
  auto q = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
  // Index is zero-based: index 2 of 3 shows "3/3", has no skip label and takes the closing label.
  const bool last = step.index + 1 == step.total;
  design_system::TourCardContent content;
  content.title = QString::fromStdString(step.title);
  content.body = QString::fromStdString(step.body);
  content.counter = QStringLiteral("%1/%2").arg(step.index + 1).arg(step.total);
  if (!last) content.skip_label = q(table.tour_skip());
  content.next_label = q(last ? table.tour_got_it() : table.tour_next());
  return content;
}

// Scope and controller are kept by reference and used again in dispose(), so both must outlive
// this object.
FeatureTourScope::FeatureTourScope(FeatureTour tour, app_core::state::Scope& scope,
                                   app_core::time::TimerScheduler& timers, TourController& controller,
                                   std::set<std::string> native_safe_keys)
    : tour_(tour), scope_(scope), controller_(controller), native_safe_(std::move(native_safe_keys)), timer_(timers) {}

FeatureTourScope::~FeatureTourScope() {
  if (!disposed_) dispose();
}

// The hooks capture this, which is why dispose() has to unregister the controller. Keys listed in
// native_safe_ keep the overlay depth at 0 while their step shows; other steps raise it to 1.
void FeatureTourScope::register_scope() {
  if (auto prefs = scope_.read(svc::preferences_service_provider)) prefs_ = *prefs;
  controller_.set_hooks({
      .step_started = [this](const std::string& key) { set_depth(native_safe_.contains(key) ? 0 : 1); },
      .finished =
          [this] {
            set_depth(0);
            mark_seen();
          },
      .dismissed =
          [this] {
            set_depth(0);
            mark_seen();
          },
  });
}

// force clears started_ and skips the seen check, so a finished tour can run again, but it does
// not revive a disposed scope.
void FeatureTourScope::maybe_start(QWidget* page, std::vector<std::string> keys, bool force,
                                   std::function<bool()> is_top) {
  if (force) started_ = false;
  if (started_ || disposed_) return;
  if (!force && seen()) return;
  keys_ = std::move(keys);
  page_ = page;
  is_top_ = std::move(is_top);
  timer_.start_once(tour_start_delay, [this] {
    if (disposed_) return;
    // Each change of the open modal routes brings another attempt.
    modal_subscription_ = scope_.listen(router::open_modal_routes_provider, [this](int, int) { try_start(); });
    subscribed_ = true;
    try_start();
  });
}

// A failed check returns with the subscription still active, so the next modal route change tries
// again. A page that merely becomes visible does not trigger a try by itself.
void FeatureTourScope::try_start() {
  if (started_ || disposed_) return;
  if (page_.isNull() || !page_->isVisible()) return;
  if (scope_.read(router::open_modal_routes_provider) > 0) return;
  if (is_top_ && !is_top_()) return;
  std::vector<std::string> shown;
  for (const auto& key : keys_)
    if (controller_.on_screen(key)) shown.push_back(key);
  if (shown.empty()) return;
  // Marked as started before start() runs, because the controller may call step_started from
  // inside it. Dropping the subscription keeps later route changes from starting a second run.
  started_ = true;
  modal_subscription_.cancel();
  subscribed_ = false;
  controller_.start(shown);
}

// Safe to repeat, since later calls return at once. The timer is cancelled first so no delayed
// start can follow. A tour that was still waiting is not marked as seen and can come up on a later
// visit.
void FeatureTourScope::dispose() {
  if (disposed_) return;
  disposed_ = true;
  timer_.cancel();
  if (started_) {
    // A tour left by leaving its page counts as seen.
    set_depth(0);
    mark_seen();
  }
  modal_subscription_.cancel();
  subscribed_ = false;
  controller_.unregister();
}

// Without a preferences service the tour counts as unseen, and mark_seen() stores nothing.
bool FeatureTourScope::seen() const {
  if (!prefs_) return false;
  return tour_ == FeatureTour::home ? prefs_->tour_home_seen() : prefs_->tour_ai_seen();
}

void FeatureTourScope::mark_seen() {
  if (!prefs_) return;
  // Not waited for.
  (void)(tour_ == FeatureTour::home ? prefs_->set_tour_home_seen(true) : prefs_->set_tour_ai_seen(true));
}

void FeatureTourScope::set_depth(int depth) { scope_.set(design_system::zelvi_overlay_depth_provider, depth); }

OverlayTourController::OverlayTourController(QWidget& anchor, const app_core::l10n::AppLocalizations& table,
                                             const design_system::Scale& scale)
    : anchor_(&anchor), table_(table), scale_(scale) {}

OverlayTourController::OverlayTourController(const app_core::l10n::AppLocalizations& table,
                                             const design_system::Scale& scale)
    : table_(table), scale_(scale) {}

OverlayTourController::~OverlayTourController() {
  if (overlay_) overlay_->close();
}

void OverlayTourController::add_step(TourStepSpec spec, QWidget* target) {
  // The key is copied first because the right side of the assignment is evaluated before
  // steps_[key], after which spec has been moved from. Adding a key again replaces its step.
  auto key = spec.key;
  steps_[key] = Step{std::move(spec), target, {}};
}

void OverlayTourController::add_step(TourStepSpec spec, std::function<QWidget*()> find_target) {
  auto key = spec.key;
  steps_[key] = Step{std::move(spec), nullptr, std::move(find_target)};
}

// Partial overlap is enough: in a window 800 high, a target at y = 750 counts and one at y = 800
// does not. Hidden targets and those with no area are refused.
bool OverlayTourController::on_screen(const std::string& key) const {
  const auto found = steps_.find(key);
  QWidget* window = root();
  if (found == steps_.end() || window == nullptr) return false;
  const auto* target = found->second.current();
  if (target == nullptr || !target->isVisibleTo(window) || !window->isVisible() || target->width() <= 0 ||
      target->height() <= 0)
    return false;
  const QRect box(target->mapTo(window, QPoint(0, 0)), target->size());
  return window->rect().intersects(box);
}

void OverlayTourController::start(const std::vector<std::string>& keys) {
  run_ = keys;
  at_ = 0;
  QWidget* window = root();
  // With no keys or no window, no overlay is created and current_key() stays empty.
  if (run_.empty() || window == nullptr) return;
  overlay_ = new design_system::TourOverlay(*window, scale_);
  overlay_->on_next([this] { next(); });
  overlay_->on_skip([this] { dismiss(); });
  show_current();
}

std::optional<std::string> OverlayTourController::current_key() const {
  if (overlay_.isNull() || at_ >= run_.size()) return std::nullopt;
  return run_[at_];
}

void OverlayTourController::show_current() {
  // at() throws for an unknown key, so runs may hold only registered ones; on_screen() refuses the
  // others.
  const auto& step = steps_.at(run_[at_]);
  QWidget* target = step.current();
  QWidget* window = root();
  if (!target || overlay_.isNull() || window == nullptr) return end();
  // Scroll the target into view first.
  for (auto* up = target->parentWidget(); up; up = up->parentWidget()) {
    // Only the nearest enclosing scroll area is moved.
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      area->ensureWidgetVisible(target);
      break;
    }
  }
  // Measured after scrolling, which can move the target; an earlier box would highlight its old
  // place.
  const QRect box(target->mapTo(window, QPoint(0, 0)), target->size());
  if (hooks_.step_started) hooks_.step_started(step.spec.key);
  overlay_->show_step(box, step.spec.radius, step.spec.padding, tour_card_content(step.spec, table_));
}

// The run is closed before finished is called, so the hook already sees no overlay and no current
// step.
void OverlayTourController::next() {
  if (++at_ >= run_.size()) {
    end();
    if (hooks_.finished) hooks_.finished();
    return;
  }
  show_current();
}

void OverlayTourController::dismiss() {
  // Without an open overlay there is no run to dismiss, so the hook is not called a second time.
  if (overlay_.isNull()) return;
  end();
  if (hooks_.dismissed) hooks_.dismissed();
}

void OverlayTourController::end() {
  if (overlay_) overlay_->close();
  overlay_.clear();
  run_.clear();
  at_ = 0;
}

// Hooks are dropped first, so nothing set off by closing the overlay can reach a scope that is
// being disposed.
void OverlayTourController::unregister() {
  hooks_ = {};
  if (overlay_) end();
}

namespace {

// Ties the controller's lifetime to the Qt parent. Child objects are deleted in the base class
// destructor, after the members of the page's own class, so a FeatureTourScope held as such a
// member can still use the controller while it is destroyed.
class TourControllerHolder final : public QObject {
 public:
  TourControllerHolder(std::unique_ptr<OverlayTourController> controller, QObject* parent)
      : QObject(parent), controller_(std::move(controller)) {}

 private:
  std::unique_ptr<OverlayTourController> controller_;
};

}  // namespace

// The returned pointer does not own the controller and is valid only as long as page lives.
OverlayTourController* adopt_tour_controller(std::unique_ptr<OverlayTourController> controller, QWidget& page) {
  auto* raw = controller.get();
  raw->attach(page);
  new TourControllerHolder(std::move(controller), &page);
  return raw;
}

}  // namespace vault_ui::mobile
