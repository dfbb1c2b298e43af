// A picture shown whole (fitted inside the view and centred) that the user
// can zoom with the wheel or a pinch, drag about while zoomed, and return
// to the fitted view with a double click.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace design_system {

// Where the picture lies in the view: never smaller than fitted, at most
// max_zoom times that, and never dragged away from an edge it covers.
class PanZoom {
 public:
  static constexpr double max_zoom = 8.0;

  // Fitted and centred again.
  void reset(QSizeF picture, QSizeF view);
  // Keeps the zoom and the picture point at the view's centre across a
  // change of the view's size.
  void resize_view(QSizeF view);
  // Scales by `factor` about `point` (view coordinates), within the limits.
  void zoom_at(QPointF point, double factor);
  void pan(QPointF delta);

  QRectF picture_rect() const;
  // The zoom relative to the fitted size (1 when fitted).
  double zoom() const noexcept { return fit_ > 0 ? scale_ / fit_ : 1.0; }

 private:
  void keep_in_view();

  QSizeF picture_{};
  QSizeF view_{};
  double fit_ = 1.0;
  double scale_ = 1.0;
  QPointF origin_{};  // the picture's top left in the view
};

class ZoomableImageView final : public QWidget {
 public:
  explicit ZoomableImageView(QImage image, QWidget* parent = nullptr);

  const PanZoom& geometry() const noexcept { return pan_zoom_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void update_cursor();

  QImage image_;
  PanZoom pan_zoom_;
  bool placed_ = false;
  bool dragging_ = false;
  QPointF last_{};
};

}  // namespace design_system
