// The slider puzzle widget (`Tandacheck`): the picture with its loose
// piece, the refresh button and the slider track. It only draws its
// TandacheckPuzzle and hands it pointer input: mouse and touch drags
// directly, pen drags as the mouse events Qt makes of unhandled tablet
// input. The first fetch waits until the view is near the screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app_core/time/timers.hpp"
#include "captcha/puzzle.hpp"
#include "captcha/view/tandacheck_theme.hpp"
#include "design_system/animation.hpp"

class QScrollArea;

namespace captcha {

struct TandacheckViewOptions {
  std::string language = "auto";  // a language tag, or "auto" for the platform's
  TandacheckTheme theme = TandacheckTheme::light();
  TandacheckSettings settings;
  // Where the puzzle's calls go; by default a TandacheckClient on `settings`.
  TandacheckPuzzle::ServiceFactory service;
  std::function<void(const TandacheckResult&)> on_result = [](const TandacheckResult&) {};
};

class TandacheckView : public QWidget {
 public:
  TandacheckView(TandacheckViewOptions options, app_core::time::TimerScheduler& timers, QWidget* parent = nullptr);
  ~TandacheckView() override;

  TandacheckPuzzle& puzzle() noexcept { return *puzzle_; }
  const TandacheckTheme& theme() const noexcept { return options_.theme; }

  // Where things are, in the view's coordinates.
  QRectF picture_box() const;
  QRectF piece_rect() const;  // before it is turned and moved
  QRectF track_rect() const;
  QRectF handle_rect() const;
  QRectF refresh_rect() const;
  // The environment the next check carries.
  TandacheckEnvironment environment() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void on_changed();
  void press_at(QPointF at, QPointF global);
  void move_to(QPointF global);
  void release();
  void check_gate();
  void schedule_gate_check();
  void paint_picture(QPainter& painter) const;
  void paint_track(QPainter& painter) const;
  void paint_spinner(QPainter& painter, QPointF centre, double size, const QColor& color) const;
  double veil_opacity() const;

  TandacheckViewOptions options_;
  app_core::time::TimerScheduler& timers_;
  std::unique_ptr<TandacheckPuzzle> puzzle_;
  QImage background_;
  QImage piece_;
  std::uint64_t shown_serial_ = 0;
  int seen_failures_ = 0;
  int seen_successes_ = 0;
  double shake_ = 0;     // v, 1 → 0
  double icon_pop_ = 1;  // 0.5 → 1 after a pass
  design_system::Animation shake_animation_;
  design_system::Animation pop_animation_;
  app_core::time::Timer spinner_timer_;
  base::BootTime verifying_since_{};
  bool dragging_ = false;
  bool gate_check_pending_ = false;
  QPointer<QScrollArea> watched_scroll_;
};

}  // namespace captcha
