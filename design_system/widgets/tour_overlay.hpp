// The guided-tour layer: the window dimmed with one control cut out, and a
// card beside it with a title, an explanation, a step counter and the
// buttons to go on or skip. A child of the window, so a grab shows it.
#pragma once

#include <functional>
#include <optional>

#include <QRect>
#include <QString>
#include <QWidget>

#include "design_system/scale.hpp"

namespace design_system {

inline constexpr double tour_dim_opacity = 0.55;
inline constexpr double tour_card_min_width = 240;
inline constexpr double tour_card_max_width = 340;
inline constexpr double tour_card_margin = 20;
inline constexpr double tour_card_gap = 12;

// Window width minus 40, held to 240..340 (logical pixels).
double tour_card_width(double window_width) noexcept;

// Below the cut-out when the card fits there, else above it; 20 from the
// window's edges (all in device pixels).
QRect tour_card_geometry(const QRect& cutout, const QSize& window, const QSize& card, const Scale& scale);

struct TourCardContent {
  QString title;
  QString body;
  QString counter;                    // "2/3"
  std::optional<QString> skip_label;  // none on the last step
  QString next_label;                 // "Next", or "Got it" on the last step
};

class TourCard;

class TourOverlay : public QWidget {
  Q_OBJECT

 public:
  TourOverlay(QWidget& window, const Scale& scale = Scale());

  // Shows a step: the target's box in the window, the cut-out's corner
  // radius and padding (logical pixels) and the card.
  void show_step(const QRect& target, double radius, double padding, const TourCardContent& content);
  void on_next(std::function<void()> next) { next_ = std::move(next); }
  void on_skip(std::function<void()> skip) { skip_ = std::move(skip); }

  QRect cutout() const noexcept { return cutout_; }
  QWidget& card() const;
  QRect next_button_box() const;
  std::optional<QRect> skip_button_box() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TourCard;
  Scale scale_;
  QRect cutout_;
  double radius_ = 0;
  TourCard* card_;
  std::function<void()> next_;
  std::function<void()> skip_;
};

}  // namespace design_system
