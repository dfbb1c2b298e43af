// A small animation helper on the injectable timers (app_core/time): the
// value of an animation is read from the scheduler's clock at each frame,
// so tests step it with virtual time and offscreen grabs show exact frames.
//
//   Animation fade = fade_in(widget, timers, 220ms);
//   fade.start();
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include "app_core/time/timers.hpp"

class QWidget;
class QLabel;

namespace design_system {

enum class Curve { Linear, EaseOutCubic, EaseInCubic };

// The curve's value at t in [0, 1] (t outside is held to it).
double ease(Curve curve, double t) noexcept;

// Runs on_frame(eased progress 0..1) about every frame_interval until the
// duration has passed; the last frame is exactly 1, then on_done runs once.
class Animation {
 public:
  static constexpr std::chrono::milliseconds frame_interval{16};

  Animation(app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration, Curve curve,
            std::function<void(double)> on_frame, std::function<void()> on_done = {});
  ~Animation();
  Animation(Animation&&) noexcept;
  Animation& operator=(Animation&&) noexcept;

  // Starts from 0 (again, when running); frame 0 is shown at once.
  void start();
  // Stops where it is; on_done does not run.
  void stop() noexcept;
  bool is_running() const noexcept;

 private:
  struct Run;
  static void frame(Run& run);

  std::unique_ptr<Run> run_;
};

// Opacity of `widget` from its current value to 1 (in) or 0 (out).
Animation fade(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration, double from,
               double to, Curve curve = Curve::EaseOutCubic, std::function<void()> on_done = {});
// `widget` moves from `from` to its position `to`.
Animation slide(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration,
                QPoint from, QPoint to, Curve curve = Curve::EaseOutCubic, std::function<void()> on_done = {});

// A snapshot transition: what `page` shows now is frozen into a picture
// lying over it, and fades out over the page's new content once begin()
// has been followed by the change.
class SnapshotTransition {
 public:
  SnapshotTransition(QWidget& page, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration);
  ~SnapshotTransition();
  SnapshotTransition(const SnapshotTransition&) = delete;
  SnapshotTransition& operator=(const SnapshotTransition&) = delete;

  // Takes the snapshot and lays it over the page.
  void begin();
  // Fades the snapshot out over the page's new content, then removes it.
  void play();
  bool is_covering() const noexcept { return !cover_.isNull(); }

 private:
  QWidget& page_;
  app_core::time::TimerScheduler& timers_;
  std::chrono::milliseconds duration_;
  QPointer<QLabel> cover_;
  std::optional<Animation> fade_;
};

// A blurred copy of an image, kept until the image or the radius changes:
// the few glows of the UI repaint often and blur rarely.
class CachedBlur {
 public:
  // The source blurred with `radius` device pixels (three box passes, which
  // come close to a Gaussian); computed only when source or radius changed.
  const QImage& blurred(const QImage& source, int radius);
  int computations() const noexcept { return computations_; }

 private:
  qint64 source_key_ = 0;
  int radius_ = -1;
  QImage result_;
  int computations_ = 0;
};

// The blur itself, uncached.
QImage box_blur(const QImage& source, int radius);

}  // namespace design_system
