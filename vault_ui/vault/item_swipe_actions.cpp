/*
 * Wraps a list row in a widget that slides it sideways to uncover three action buttons painted
 * beneath it. An event filter on the row turns mouse drags and phased wheel scrolling into an
 * offset from minus the pane width (open) to 0 (closed), and the end of the gesture settles it at
 * one of the two. Clicks on the uncovered pane reach this widget itself, which closes the row and
 * runs the action. Layout, painting and hit testing share that offset and the same action boxes.
 */
#include "vault_ui/vault/item_swipe_actions.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include "app_core/services/vault_providers.hpp"
#include "design_system/animation.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/item_quick_actions.hpp"

namespace vault_ui::vault {

namespace ds = design_system;

namespace {
constexpr double action_inset = 4;
constexpr double action_icon = 18;
constexpr double action_gap = 4;
constexpr double swipe_flick_speed = 700;
constexpr SwipeAction swipe_actions_in_order[] = {SwipeAction::CopyPassword, SwipeAction::Favorite, SwipeAction::Trash};
}  // namespace

// A flick faster than the limit decides by its direction; otherwise the position does. With a pane
// of 180 and little speed, an offset of -100 opens the row, while -90 is exactly half and closes
// it.
bool swipe_settles_open(double offset, double pane_width, double leftward_speed) noexcept {
  if (leftward_speed > swipe_flick_speed) return true;
  if (leftward_speed < -swipe_flick_speed) return false;
  return -offset > pane_width / 2;
}

ItemSwipeActions::ItemSwipeActions(app_core::models::VaultItemPtr item, QWidget* row, utils::ActionView view,
                                   SwipeOptions options, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), row_(row), view_(std::move(view)), options_(options) {
  // Keyed by the item, so its open state belongs to that item.
  setObjectName(QString::fromStdString("swipe-" + item_->id));
  // Reparenting hands the row's ownership to this widget and also hides it, hence the show()
  // below.
  row_->setParent(this);
  row_->installEventFilter(this);
  row_->show();
}

QSize ItemSwipeActions::sizeHint() const { return row_->sizeHint(); }

int ItemSwipeActions::pane_width() const { return static_cast<int>(std::lround(width() * swipe_pane_share)); }

bool ItemSwipeActions::swipes_here() const {
  return shell::layout_mode_of(*this, options_.scale) == shell::LayoutMode::mobile;
}

// Lays the three boxes from left to right by the action's enum value. The last one takes the
// rounding remainder: a pane of 200 gives widths of 66, 66 and 68, so no strip is left uncovered
// at the right edge.
QRect ItemSwipeActions::action_box(SwipeAction action) const {
  const int pane = pane_width();
  const int each = pane / 3;
  const int index = static_cast<int>(action);
  return {width() - pane + index * each, 0, index == 2 ? pane - 2 * each : each, height()};
}

void ItemSwipeActions::resizeEvent(QResizeEvent*) {
  // A narrower widget has a narrower pane, so an old offset could otherwise lie beyond it.
  offset_ = std::clamp(offset_, -pane_width(), 0);
  row_->setGeometry(offset_, 0, width(), height());
  if (options_.corner_radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), options_.scale.exact(*options_.corner_radius),
                        options_.scale.exact(*options_.corner_radius));
    // The mask clips the sliding row as well as the painted actions, and has to be rebuilt for
    // each new size.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
}

void ItemSwipeActions::showEvent(QShowEvent*) { watch_list_scrolls(); }

// Called on show, when the row normally sits in its list already. It connects to the nearest
// scroll area once; if none is found the flag stays false and the next show looks again.
void ItemSwipeActions::watch_list_scrolls() {
  if (watching_) return;
  for (auto* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* list = qobject_cast<QAbstractScrollArea*>(up)) {
      // The row closes when its list scrolls.
      connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { close_row(); });
      watching_ = true;
      return;
    }
  }
}

// The one step that moves the row during gestures; the clamp stops it at both ends, so a drag
// cannot pull it right of its closed place.
void ItemSwipeActions::slide_to(int offset) {
  offset_ = std::clamp(offset, -pane_width(), 0);
  row_->move(offset_, 0);
  update();
}

void ItemSwipeActions::close_row() { slide_to(0); }
void ItemSwipeActions::open_row() { slide_to(-pane_width()); }

// Prefers the animation scope's clock, so that gesture speed follows the same time as the
// animations there; without a scope it uses the steady clock.
std::chrono::nanoseconds ItemSwipeActions::now() const {
  if (auto* timers = ds::AnimationScope::timers_for(this))
    return std::chrono::duration_cast<std::chrono::nanoseconds>(timers->clock().boot_now().since_boot);
  return std::chrono::steady_clock::now().time_since_epoch();
}

void ItemSwipeActions::settle() {
  // Speed samples are changes of the offset, which falls as the row moves left, so the sign is
  // turned round. Offset and pane width are divided by the scale factor because the samples are as
  // well.
  const double leftward = -speed_.speed();
  if (swipe_settles_open(offset_ / options_.scale.factor(), pane_width() / options_.scale.factor(), leftward)) {
    open_row();
  } else {
    close_row();
  }
}

bool ItemSwipeActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched != row_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !swipes_here()) return false;
      // Global coordinates are needed because the row moves under the pointer, which would shift
      // positions relative to it.
      press_ = mouse->globalPosition();
      swiping_ = false;
      start_offset_ = offset_;
      speed_.reset(now());
      // The press is passed on, so an ordinary tap still works as a click on the row.
      return false;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!press_) return false;
      const QPointF moved = mouse->globalPosition() - *press_;
      if (!swiping_) {
        // A swipe starts only after the platform's drag distance and when the movement is more
        // sideways than vertical. With a distance of 10, a move of (12, 5) starts one and (12, 12)
        // does not.
        if (std::abs(moved.x()) < QApplication::startDragDistance() || std::abs(moved.x()) <= std::abs(moved.y()))
          return false;
        swiping_ = true;
      }
      const int before = offset_;
      // Measured from the offset at the press and not step by step, so rounding does not add up.
      slide_to(start_offset_ + static_cast<int>(std::lround(moved.x())));
      // Records the travel left after clamping, so pulling against either end adds no speed.
      speed_.add(now(), (offset_ - before) / options_.scale.factor());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!press_) return false;
      press_.reset();
      if (swiping_) {
        swiping_ = false;
        settle();
        // Consumed, so the row does not take the end of a swipe as a click.
        return true;
      }
      if (is_open()) {
        // A tap on an open row only closes it.
        close_row();
        return true;
      }
      return false;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // Wheel events without phases have no end at which to settle, so they are left to the list.
      if (wheel->phase() == Qt::NoScrollPhase || !swipes_here()) return false;
      const QPoint delta = wheel->pixelDelta();
      if (wheel->phase() == Qt::ScrollBegin) {
        swiping_ = false;
        speed_.reset(now());
        return false;
      }
      if (wheel->phase() == Qt::ScrollEnd) {
        if (!swiping_) return false;
        swiping_ = false;
        settle();
        return true;
      }
      // Once a sideways scroll has begun, later events belong to the swipe even if they turn
      // vertical, until the scroll ends.
      if (!swiping_ && std::abs(delta.x()) <= std::abs(delta.y())) return false;
      swiping_ = true;
      const int before = offset_;
      slide_to(offset_ + delta.x());
      speed_.add(now(), (offset_ - before) / options_.scale.factor());
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void ItemSwipeActions::paintEvent(QPaintEvent*) {
  // A closed row covers the whole widget, so there is nothing to paint.
  if (offset_ == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  const auto& table = *view_.table;
  const auto& s = options_.scale;
  for (const auto action : swipe_actions_in_order) {
    const QRect box = action_box(action);
    ds::Argb fill = colors.brand;
    ds::ZelviIcons icon = ds::ZelviIcons::password;
    std::string_view label = table.swipe_copy();
    if (action == SwipeAction::Favorite) {
      fill = colors.warning;
      icon = ds::ZelviIcons::favorite;
      label = item_->favorite ? table.swipe_unfavorite() : table.swipe_favorite();
    } else if (action == SwipeAction::Trash) {
      fill = colors.danger;
      icon = ds::ZelviIcons::trash;
      label = table.swipe_trash();
    }
    const QRectF inner = QRectF(box).adjusted(s.exact(action_inset), 0, -s.exact(action_inset), 0);
    painter.fillRect(inner, ds::to_qcolor(fill));
    const auto style = ds::ZelviText::caption(colors).with_color(0xFFFFFFFF);
    painter.setFont(style.font(s));
    const double text_height = s.exact(style.line_pixels());
    // Centres icon, gap and label as one block. At scale 1, a height of 64 and a text line of 16
    // make a block of 38, so the icon starts at 13 and the label at 35.
    const double top = inner.center().y() - (s.exact(action_icon) + s.exact(action_gap) + text_height) / 2;
    ds::paint_icon(
        painter, icon,
        QRectF(inner.center().x() - s.exact(action_icon) / 2, top, s.exact(action_icon), s.exact(action_icon)),
        Qt::white);
    painter.setPen(Qt::white);
    const QString text = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    const QRectF text_box(inner.left(), top + s.exact(action_icon + action_gap), inner.width(), text_height);
    painter.drawText(text_box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(inner.width())));
  }
}

void ItemSwipeActions::mouseReleaseEvent(QMouseEvent* event) {
  // Actions respond only while the row is open, not while it is part way.
  if (event->button() != Qt::LeftButton || !is_open()) return;
  for (const auto action : swipe_actions_in_order) {
    // Tests the full boxes, so the narrow insets between the painted buttons also count as hits.
    if (action_box(action).contains(event->position().toPoint())) {
      // The row closes at once; a confirmation opens over a closed row.
      close_row();
      run(action);
      return;
    }
  }
}

// The returned tasks are dropped because the copy and trash steps show their own toasts.
void ItemSwipeActions::run(SwipeAction action) {
  switch (action) {
    case SwipeAction::CopyPassword: (void)copy_item_field(view_, item_, true); return;
    case SwipeAction::Favorite:
      if (auto vault = view_.scope->read(app_core::services::vault_service_provider))
        (*vault)->toggle_favorite(item_->id);
      return;
    case SwipeAction::Trash: (void)move_item_to_trash(*this, view_, item_, options_.scale); return;
  }
}

}  // namespace vault_ui::vault
