/*
 * Draws an image through a scale and an origin that PanZoom keeps, and turns mouse, wheel and
 * pinch input into changes of the two. PanZoom knows nothing of widgets: it changes its numbers,
 * then runs keep_in_view() to put the origin back within its limits. The view repaints after input
 * and picks the cursor from the zoom and the drag state.
 */
#include "design_system/widgets/zoomable_image_view.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

namespace design_system {

namespace {

// One wheel notch (120 eighths of a degree) zooms by about 20 %.
constexpr double wheel_step = 1.0015;

double fit_scale(QSizeF picture, QSizeF view) {
  // An empty picture or view has no ratio; 1.0 avoids dividing by zero here and later by scale_.
  if (picture.isEmpty() || view.isEmpty()) return 1.0;
  // The tighter side decides: 4000 x 2000 in 800 x 600 gives min(0.2, 0.3) = 0.2.
  return std::min(view.width() / picture.width(), view.height() / picture.height());
}

// Centred where the picture is narrower than the view, else no gap at
// either edge.
double clamp_axis(double origin, double picture, double view) {
  if (picture <= view) return (view - picture) / 2;
  // A picture 1600 wide in a view of 800 may start anywhere from -800 to 0.
  return std::clamp(origin, view - picture, 0.0);
}

}  // namespace

void PanZoom::reset(QSizeF picture, QSizeF view) {
  picture_ = picture;
  view_ = view;
  fit_ = fit_scale(picture, view);
  scale_ = fit_;
  origin_ = {};
  keep_in_view();
}

void PanZoom::resize_view(QSizeF view) {
  const double zoomed = zoom();
  // Has to be worked out from the old view, origin and scale before they are overwritten below.
  const QPointF centre = (QPointF(view_.width(), view_.height()) / 2 - origin_) / scale_;
  view_ = view;
  fit_ = fit_scale(picture_, view);
  scale_ = fit_ * zoomed;
  origin_ = QPointF(view.width(), view.height()) / 2 - centre * scale_;
  keep_in_view();
}

void PanZoom::zoom_at(QPointF point, double factor) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0)) return;
  const double next = std::clamp(scale_ * factor, fit_, fit_ * max_zoom);
  // Finds the picture point under the cursor, then moves the origin so it stays there. From scale
  // 0.2 and origin (0, 100), doubling at (400, 300) holds picture point (2000, 1000) and gives
  // origin (-400, -100).
  const QPointF under = (point - origin_) / scale_;
  scale_ = next;
  origin_ = point - under * scale_;
  keep_in_view();
}

void PanZoom::pan(QPointF delta) {
  origin_ += delta;
  keep_in_view();
}

QRectF PanZoom::picture_rect() const { return {origin_, picture_ * scale_}; }

void PanZoom::keep_in_view() {
  const QSizeF shown = picture_ * scale_;
  origin_ = {clamp_axis(origin_.x(), shown.width(), view_.width()),
             clamp_axis(origin_.y(), shown.height(), view_.height())};
}

ZoomableImageView::ZoomableImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
}

bool ZoomableImageView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture's value is an increment, so 0.1 means a factor of 1.1.
      pan_zoom_.zoom_at(gesture->position(), 1.0 + gesture->value());
      update_cursor();
      update();
      return true;
    }
  }
  return QWidget::event(event);
}

void ZoomableImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(pan_zoom_.picture_rect(), image_);
}

void ZoomableImageView::resizeEvent(QResizeEvent*) {
  // The first resize brings the first real view size, so the picture is fitted then; later ones
  // keep the user's zoom.
  if (!placed_) {
    pan_zoom_.reset(image_.size(), size());
    placed_ = true;
  } else {
    pan_zoom_.resize_view(size());
  }
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
  // A power makes opposite turns cancel out: +120 gives about 1.197, -120 its inverse, and 0
  // leaves the scale alone.
  pan_zoom_.zoom_at(event->position(), std::pow(wheel_step, event->angleDelta().y()));
  update_cursor();
  update();
  event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  last_ = event->position();
  update_cursor();
  event->accept();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  pan_zoom_.pan(event->position() - last_);
  // Moves on with the cursor, since pan() takes the step from the previous event and not from the
  // press.
  last_ = event->position();
  update();
  event->accept();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  update_cursor();
  event->accept();
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  pan_zoom_.reset(image_.size(), size());
  update_cursor();
  update();
  event->accept();
}

void ZoomableImageView::update_cursor() {
  // At the fitted size there is nothing to drag, so no hand is shown, even while the button is
  // down.
  if (pan_zoom_.zoom() <= 1.0) return unsetCursor();
  setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

}  // namespace design_system
