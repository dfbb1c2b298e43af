/*
 * Shows content in a sheet at the bottom edge of a window and lets it be dragged down to close.
 * SheetRoute is the overlay with the dimmed background and owns the sheet as its Qt child;
 * MobileSheet draws the surface and handles the gestures. Touch, mouse and touchpad input all end
 * in begin_drag(), drag_step() and end_drag(), which move model_, and place() turns the model's
 * offset into geometry. Closing goes through SheetRoute::pop(), or its destructor, and the
 * finished callback runs at most once.
 */
#include "vault_ui/mobile/mobile_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;

namespace {

// Lengths are logical pixels and pass through scale_ before use. The handle's part of the head is
// 12 + 5 + 8 = 25 high; a title adds 8 above and 12 below its own line. head_height() and
// paintEvent() both add up these values and must stay in step.
constexpr double handle_width = 36;
constexpr double handle_height = 5;
constexpr double handle_above = 12;
constexpr double handle_below = 8;
constexpr double title_above = 8;
constexpr double title_below = 12;
constexpr double title_inset = 16;
constexpr double corner_radius = 24;
constexpr double handle_opacity = 0.45;

ds::TextStyle sheet_title_style(const ds::ZelviColorScheme& colors) {
  return {15, 600, -0.25, 1.3, colors.text_primary};
}

// Takes the content itself if it is a scroll area, else the first one found among its descendants,
// or null.
QAbstractScrollArea* sheet_find_scroll_area(QWidget* content) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(content)) return area;
  return content->findChild<QAbstractScrollArea*>();
}

// A scroll area's own size hint does not give the full height of what it holds, so the inner
// widget is measured and the frame added at top and bottom. This applies when the content itself
// is the scroll area; one nested deeper is measured through the content's layout.
int sheet_content_natural_height(QWidget* content, int width) {
  if (auto* area = qobject_cast<QScrollArea*>(content); area && area->widget()) {
    auto* inner = area->widget();
    const int inner_height = inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
    return inner_height + 2 * area->frameWidth();
  }
  return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

}  // namespace

MobileSheet::MobileSheet(SheetRoute& route, const SheetOptions& options)
    : QWidget(&route), route_(route), title_(options.title), factor_(options.max_height_factor), scale_(options.scale) {
  setObjectName("mobile_sheet");
  setAttribute(Qt::WA_AcceptTouchEvents);
  if (title_) setAccessibleName(*title_);
}

void MobileSheet::set_content(QWidget* content) {
  content_ = content;
  if (!content_) return;
  // Changing the parent hides a widget, which is why show() follows once the content is set up.
  content_->setParent(this);
  scroll_ = sheet_find_scroll_area(content_);
  if (scroll_) {
    // The sheet paints the surface; a scroll area would fill it with the window's colour.
    scroll_->viewport()->setAutoFillBackground(false);
    if (auto* area = qobject_cast<QScrollArea*>(scroll_); area && area->widget())
      area->widget()->setAutoFillBackground(false);
    scroll_->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // Input over the content goes to the viewport first. The filter lets the sheet decide between
    // scrolling and dragging before the scroll area acts.
    scroll_->viewport()->installEventFilter(this);
  }
  content_->show();
  place();
}

double MobileSheet::head_height() const {
  double height = handle_above + handle_height + handle_below;
  if (title_) {
    const auto style = sheet_title_style(ds::zelvi(this));
    height += title_above + style.line_pixels() + title_below;
  }
  return height;
}

QRect MobileSheet::head_box() const { return {0, 0, width(), scale_.px(head_height())}; }

// Head plus content, capped by the window's limit. With a head of 25 and content of 300 the sheet
// is 325 high; were the limit 280, it would be 280 and the content would have to scroll. It
// measures for the current width(), so the width must be set beforehand.
int MobileSheet::height_for(int window_height) const {
  const int head = scale_.px(head_height());
  const int content = content_ ? sheet_content_natural_height(content_, width()) : 0;
  const double max = sheet_max_height(window_height, 0, factor_);
  return static_cast<int>(std::min<double>(head + content, max));
}

void MobileSheet::place() {
  auto* overlay = parentWidget();
  if (!overlay) return;
  const int window_width = overlay->width();
  const int width = std::min(window_width, scale_.px(sheet_max_width));
  // Width first, so the content's height is asked for the final width.
  resize(width, height());
  const int height = height_for(overlay->height());
  const int offset = static_cast<int>(std::lround(scale_.exact(model_.offset())));
  // The offset pushes the sheet down without shrinking it. In a window 800 high, a sheet of 300
  // with an offset of 40 starts at 540, and its lowest 40 pixels lie beyond the window's edge.
  setGeometry((window_width - width) / 2, overlay->height() - height + offset, width, height);
}

void MobileSheet::resizeEvent(QResizeEvent*) {
  if (!content_) return;
  const int head = scale_.px(head_height());
  // The content gets what the head leaves; the floor of 0 prevents a negative height while the
  // sheet is lower than its head.
  content_->setGeometry(0, head, width(), std::max(0, height() - head));
}

void MobileSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  // Top corners round, bottom corners square.
  const double r = scale_.exact(corner_radius);
  QPainterPath surface;
  // The shape reaches one radius below the widget, so its lower rounded corners fall outside the
  // clip and the visible bottom edge is straight.
  surface.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
  painter.setClipRect(rect());
  painter.fillPath(surface, ds::to_qcolor(colors.sheet));
  QColor handle = ds::to_qcolor(colors.text_tertiary);
  // Multiplies the colour's own alpha instead of replacing it: an opaque colour ends at 0.45, one
  // at 0.5 ends at 0.225.
  handle.setAlphaF(handle.alphaF() * handle_opacity);
  const QRectF pill((width() - scale_.exact(handle_width)) / 2, scale_.exact(handle_above), scale_.exact(handle_width),
                    scale_.exact(handle_height));
  painter.setPen(Qt::NoPen);
  painter.setBrush(handle);
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  if (!title_) return;
  const auto style = sheet_title_style(colors);
  painter.setFont(style.font(scale_));
  painter.setPen(ds::to_qcolor(style.color));
  const QRectF box(scale_.exact(title_inset), scale_.exact(handle_above + handle_height + handle_below + title_above),
                   width() - 2 * scale_.exact(title_inset), scale_.exact(style.line_pixels()));
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(*title_, Qt::ElideRight, static_cast<int>(box.width())));
}

bool MobileSheet::content_scrolls() const {
  return scroll_ && scroll_->verticalScrollBar()->maximum() > scroll_->verticalScrollBar()->minimum();
}

// Requires scroll_. It is reached only in a content drag, and that kind is chosen only after
// content_scrolls() has found a scroll area.
bool MobileSheet::content_at_top() const {
  auto* bar = scroll_->verticalScrollBar();
  return bar->value() <= bar->minimum();
}

void MobileSheet::scroll_content_by(double logical_delta) {
  // A finger moving down by d shows earlier rows: the position goes back by d.
  auto* bar = scroll_->verticalScrollBar();
  // The delta is logical, the scroll bar counts scaled pixels: at scale 2 a finger moving 10 down
  // takes the position from 100 to 80. The bar itself limits the value to its range.
  bar->setValue(bar->value() - static_cast<int>(std::lround(scale_.exact(logical_delta))));
}

// Prefers the clock that drives the animations and falls back to the steady clock. The two count
// from different starting points, but speed needs only differences within one drag.
std::chrono::nanoseconds MobileSheet::now() const {
  if (auto* timers = ds::AnimationScope::timers_for(this))
    return std::chrono::duration_cast<std::chrono::nanoseconds>(timers->clock().boot_now().since_boot);
  return std::chrono::steady_clock::now().time_since_epoch();
}

void MobileSheet::begin_drag(DragKind kind) {
  drag_ = kind;
  // Forgets earlier samples, so the speed at release comes from this gesture alone.
  speed_.reset(now());
}

// The shared step of all input kinds, in logical pixels, positive downwards. In a content drag the
// model first takes its share of the movement and the rest scrolls the content; in a route drag
// the whole delta moves the sheet.
void MobileSheet::drag_step(double delta) {
  if (delta == 0) return;
  speed_.add(now(), delta);
  // A new movement takes over from a snap-back still running, which would otherwise keep changing
  // the same offset.
  if (snap_) snap_->stop();
  if (drag_ == DragKind::Content) {
    const double rest = model_.route_step(delta, content_at_top());
    if (rest != 0) scroll_content_by(rest);
  } else {
    model_.drag_by(delta);
  }
  place();
}

void MobileSheet::end_drag() {
  // Clearing the kind first makes a repeated end harmless: the second finds None and returns.
  const DragKind kind = std::exchange(drag_, DragKind::None);
  if (kind == DragKind::None) return;
  const double speed = speed_.speed();
  const SheetRelease release =
      kind == DragKind::Content ? model_.release(speed) : model_.release_route_drag(speed, logical(height()));
  if (release == SheetRelease::Close) {
    route_.pop();
  } else if (release == SheetRelease::SnapBack) {
    start_snap_back();
  }
}

void MobileSheet::start_snap_back() {
  auto* timers = ds::AnimationScope::timers_for(this);
  if (!timers) {
    // Without animation timers the last frame is applied at once, and the sheet is back in place
    // in one step.
    model_.snap_back_frame(1);
    place();
    return;
  }
  snap_.emplace(*timers, sheet_snap_back, ds::Curve::EaseOutCubic, [this](double eased) {
    model_.snap_back_frame(eased);
    place();
  });
  snap_->start();
}

bool MobileSheet::eventFilter(QObject* watched, QEvent* event) {
  if (!scroll_ || watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
  // Worked out for every event, but a running drag keeps the kind it began with in drag_.
  const DragKind kind = content_scrolls() ? DragKind::Content : DragKind::Route;
  switch (event->type()) {
    case QEvent::TouchBegin: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) return false;
      begin_drag(kind);
      last_y_ = touch->points().first().position().y();
      event->accept();
      // Consuming the touch keeps the scroll area from handling the same movement a second time.
      return true;
    }
    case QEvent::TouchUpdate: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (drag_ == DragKind::None || touch->points().isEmpty()) return false;
      const double y = touch->points().first().position().y();
      drag_step(logical(y - last_y_));
      last_y_ = y;
      return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: end_drag(); return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      if (kind != DragKind::Route) return false;
      // Content that does not scroll: a mouse drag on it is the route's drag.
      if (event->type() == QEvent::MouseButtonPress) {
        mousePressEvent(static_cast<QMouseEvent*>(event));
      } else if (event->type() == QEvent::MouseMove) {
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
      } else {
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      }
      // The viewport still gets the event. Should it ignore a move and Qt pass it up to the sheet,
      // the second call finds last_y_ already updated, and its delta of 0 does nothing.
      return false;
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // A mouse wheel only scrolls the content.
      if (wheel->phase() == Qt::NoScrollPhase) return false;
      if (wheel->phase() == Qt::ScrollBegin) {
        begin_drag(kind);
        return true;
      }
      if (wheel->phase() == Qt::ScrollEnd) {
        end_drag();
        return true;
      }
      if (wheel->phase() == Qt::ScrollMomentum) return model_.offset() > 0;  // no fling while pulled
      // Covers updates that arrive without a begin phase, so the drag has a kind and a fresh
      // speed.
      if (drag_ == DragKind::None) begin_drag(kind);
      drag_step(logical(wheel->pixelDelta().y()));
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

// Handles touches that the viewport's filter has not consumed, such as those on the handle or
// title. They move the sheet itself, even when the content could scroll.
bool MobileSheet::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) return false;
      begin_drag(DragKind::Route);
      last_y_ = touch->points().first().globalPosition().y();
      event->accept();
      return true;
    }
    case QEvent::TouchUpdate: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (drag_ == DragKind::None || touch->points().isEmpty()) return true;
      const double y = touch->points().first().globalPosition().y();
      drag_step(logical(y - last_y_));
      last_y_ = y;
      return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: end_drag(); return true;
    default: return QWidget::event(event);
  }
}

void MobileSheet::mousePressEvent(QMouseEvent* event) {
  // Accepted for every button, so that a press on the sheet does not travel on to the route behind
  // it.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  begin_drag(DragKind::Route);
  // Measured on the screen, because the sheet moves under the pointer and local positions would
  // shift with it.
  last_y_ = event->globalPosition().y();
}

void MobileSheet::mouseMoveEvent(QMouseEvent* event) {
  // Ignores moves without a preceding left press, as well as moves during a content drag.
  if (drag_ != DragKind::Route) return;
  const double y = event->globalPosition().y();
  drag_step(logical(y - last_y_));
  last_y_ = y;
}

void MobileSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ != DragKind::Route) return;
  end_drag();
}

SheetRoute::SheetRoute(QWidget& host, const SheetOptions& options)
    : ds::Overlay(host, QColor(0, 0, 0, static_cast<int>(std::lround(255 * sheet_scrim_opacity)))),
      sheet_(new MobileSheet(*this, options)),
      hold_(options.scope) {
  setObjectName("sheet_route");
  // Dismissing the overlay is the same as popping without a value.
  on_dismiss([this] { pop(); });
}

// Reports an empty value if nobody has popped the route. After pop() closing_ is set, so the
// callback is not run twice.
SheetRoute::~SheetRoute() {
  // A sheet torn down with its window still counts as dismissed.
  if (!closing_ && finished_) {
    closing_ = true;
    finished_(std::any());
  }
}

// The flag is set before anything else, so a pop() set off by hiding or closing returns at once.
// The callback is moved to a local and called last: by then the route is closed, and the call
// itself touches no member.
void SheetRoute::pop(std::any value) {
  if (closing_) return;
  closing_ = true;
  hold_.release();
  auto finished = std::move(finished_);
  finished_ = nullptr;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  close();
  if (finished) finished(std::move(value));
}

void SheetRoute::keyPressEvent(QKeyEvent* event) {
  // The system's back key closes the sheet and goes no further; other keys are left to the
  // overlay.
  if (event->key() == Qt::Key_Back) {
    event->accept();
    pop();
    return;
  }
  ds::Overlay::keyPressEvent(event);
}

void SheetRoute::resizeEvent(QResizeEvent*) { sheet_->place(); }

// The builder runs before the route is opened and receives it, so that content can close its own
// sheet. The second place() follows open(), so the sheet fits the overlay as it then is, before
// the entrance starts. The returned reference is valid as long as the route exists.
SheetRoute& open_sheet(QWidget& host, const SheetOptions& options, const SheetRoute::Builder& builder) {
  auto* route = new SheetRoute(host, options);
  route->sheet().set_content(builder(*route));
  route->open();
  route->sheet().place();
  route->sheet().show();
  ds::play_entrance(route->sheet(), std::chrono::milliseconds(250), ds::Curve::EaseOutCubic);
  return *route;
}

// A popped route can remain a child of the window until it is deleted, so closing ones are left
// out. Any widget in the window may serve as host, as the search starts at its window.
std::vector<SheetRoute*> open_sheet_routes(const QWidget& host) {
  std::vector<SheetRoute*> open;
  for (auto* route : host.window()->findChildren<SheetRoute*>(Qt::FindDirectChildrenOnly))
    if (!route->closing()) open.push_back(route);
  return open;
}

}  // namespace vault_ui::mobile
