/*
 * Places a list and a detail pane side by side or shows the list alone, depending on the width in
 * logical pixels. A pure function works out the plan, and the widget scales it by its zoom into
 * pixel geometry. The layout runs on construction, on resize, on a new parent and when a fold
 * marker above it sends its event.
 */
#include "vault_ui/shell/adaptive_scaffold.hpp"

#include <cmath>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace vault_ui::shell {

namespace {

// A marker change reaches its dependants as this event.
const QEvent::Type fold_changed_event = static_cast<QEvent::Type>(QEvent::registerEventType());

// A NaN edge never equals anything, itself included.
bool same_edge(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

// Searches all levels below the marker. sendEvent runs at once and takes no ownership, so the
// event can live on the stack.
void tell_dependants(QWidget& marker) {
  for (auto* scaffold : marker.findChildren<AdaptiveScaffold*>()) {
    QEvent changed(fold_changed_event);
    QCoreApplication::sendEvent(scaffold, &changed);
  }
}

}  // namespace

ContentFold::ContentFold(double fold_start, double fold_end, QWidget* child, QWidget* parent)
    : QWidget(parent), fold_start_(fold_start), fold_end_(fold_end) {
  setObjectName(QStringLiteral("content_fold"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child != nullptr) layout->addWidget(child);
}

void ContentFold::set_fold(double fold_start, double fold_end) {
  if (same_edge(fold_start, fold_start_) && same_edge(fold_end, fold_end_)) return;
  fold_start_ = fold_start;
  fold_end_ = fold_end;
  tell_dependants(*this);
}

// Starts at the parent, so a marker does not find itself.
const ContentFold* ContentFold::maybe_of(const QWidget* view) {
  for (const QWidget* up = view ? view->parentWidget() : nullptr; up != nullptr; up = up->parentWidget()) {
    if (const auto* fold = dynamic_cast<const ContentFold*>(up)) return fold;
  }
  return nullptr;
}

const SideColumn* SideColumn::of(const QWidget*) { return nullptr; }

ScaffoldMode scaffold_mode_for(double width) noexcept {
  if (width >= scaffold_desktop_from) return ScaffoldMode::desktop;
  if (width >= scaffold_middle_from) return ScaffoldMode::middle;
  return ScaffoldMode::narrow;
}

// With width 700 and a fold from 300 to 330, the list gets 300, the gap is 30 and the detail has
// 370, above its minimum of 280. A fold from 450 to 480 would leave the detail 220, so the plan
// falls back to a list of 240 without a gap.
ScaffoldPlan scaffold_plan(double width, std::optional<std::pair<double, double>> fold) noexcept {
  ScaffoldPlan plan{.mode = scaffold_mode_for(width), .list_width = width, .gap = 0, .shows_detail = false};
  if (plan.mode != ScaffoldMode::desktop) return plan;
  plan.shows_detail = true;
  if (fold && fold->first >= fold_list_min && width - fold->second >= fold_detail_min) {
    plan.list_width = fold->first;
    plan.gap = fold->second - fold->first;
    return plan;
  }
  plan.list_width = scaffold_list_width;
  return plan;
}

// A zoom of zero or less becomes 1.0, because relayout divides by it.
AdaptiveScaffold::AdaptiveScaffold(QWidget* list_pane, QWidget* detail_pane, double zoom_factor, QWidget* parent)
    : QWidget(parent), list_(list_pane), detail_(detail_pane), zoom_(zoom_factor > 0 ? zoom_factor : 1.0) {
  setObjectName(QStringLiteral("adaptive_scaffold"));
  if (list_) list_->setParent(this);
  if (detail_) detail_->setParent(this);
  relayout();
}

void AdaptiveScaffold::relayout() {
  std::optional<std::pair<double, double>> fold;
  if (const ContentFold* marker = ContentFold::maybe_of(this))
    fold = std::make_pair(marker->fold_start(), marker->fold_end());
  // At zoom 2, a width of 1000 pixels counts as 500 and gives the middle mode.
  const double logical_width = width() / zoom_;
  plan_ = scaffold_plan(logical_width, fold);
  const int h = height();
  if (!plan_.shows_detail) {
    if (list_) {
      list_->setGeometry(0, 0, width(), h);
      list_->show();
    }
    if (detail_) detail_->hide();
    return;
  }
  const int list_px = static_cast<int>(std::lround(plan_.list_width * zoom_));
  const int gap_px = static_cast<int>(std::lround(plan_.gap * zoom_));
  if (list_) {
    list_->setGeometry(0, 0, list_px, h);
    list_->show();
  }
  if (detail_) {
    // The detail takes what is left, so rounding leaves no stray column.
    detail_->setGeometry(list_px + gap_px, 0, std::max(0, width() - list_px - gap_px), h);
    detail_->show();
  }
}

void AdaptiveScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool AdaptiveScaffold::event(QEvent* event) {
  if (event->type() == fold_changed_event || event->type() == QEvent::ParentChange) {
    relayout();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace vault_ui::shell
