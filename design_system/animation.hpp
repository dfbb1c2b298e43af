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
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include "app_core/time/timers.hpp"

class QWidget;
class QLabel;

namespace design_system {

// EaseOut and EaseInOut are the cubic Beziers (0, 0, 0.58, 1) and
// (0.42, 0, 0.58, 1) that the press, hover and skeleton motions use.
enum class Curve { Linear, EaseOutCubic, EaseInCubic, EaseOut, EaseInOut };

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

// The timers a window's widgets animate on: a scope attached to a container
// lets every widget inside it move; outside any scope widgets jump to their
// end state at once (so a widget without a scope is still correct).
class AnimationScope : public QObject {
  Q_OBJECT

 public:
  AnimationScope(QWidget& container, app_core::time::TimerScheduler& timers);
  app_core::time::TimerScheduler& timers() const noexcept { return timers_; }
  // The timers of the nearest scope at or above `widget`, or none.
  static app_core::time::TimerScheduler* timers_for(const QWidget* widget);

 private:
  app_core::time::TimerScheduler& timers_;
};

// A number that moves to each new target over a fixed duration and curve
// (a press scale, a hover opacity, a thumb position), repainting its owner
// on every frame; without an AnimationScope it jumps.
class AnimatedValue {
 public:
  AnimatedValue(QWidget& owner, std::chrono::milliseconds duration, Curve curve, double initial);

  double value() const noexcept { return value_; }
  double target() const noexcept { return to_; }
  bool is_running() const noexcept { return run_ && run_->is_running(); }
  // Starts from the current value; the same target again changes nothing.
  void animate_to(double target);
  void jump_to(double target);

 private:
  QWidget& owner_;
  std::chrono::milliseconds duration_;
  Curve curve_;
  double from_;
  double to_;
  double value_;
  std::optional<Animation> run_;
};

// The loading placeholder's pulse, 0 (fill) to 1 (border) and back, at
// `elapsed` since it started: 1600 ms each way on the ease-in-out curve.
double skeleton_pulse(std::chrono::milliseconds elapsed) noexcept;
inline constexpr std::chrono::milliseconds skeleton_half_period{1600};

// Opacity of `widget` from its current value to 1 (in) or 0 (out).
Animation fade(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration, double from,
               double to, Curve curve = Curve::EaseOutCubic, std::function<void()> on_done = {});
// `widget` moves from `from` to its position `to`.
Animation slide(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration,
                QPoint from, QPoint to, Curve curve = Curve::EaseOutCubic, std::function<void()> on_done = {});

// Entrances and exits of overlays on `widget`'s AnimationScope: the widget
// fades (and, with `rise`, slides up by that many pixels into its place);
// the effect is dropped at the end. Without a scope an entrance does
// nothing and an exit's on_done runs at once. The run lives as long as the
// widget; a new entrance or exit replaces a running one.
void play_entrance(QWidget& widget, std::chrono::milliseconds duration, Curve curve, int rise = 0);
void play_exit(QWidget& widget, std::chrono::milliseconds duration, Curve curve, std::function<void()> on_done);
// The opacity an entrance or exit has given `widget` now (1 without one).
double shown_opacity(const QWidget& widget);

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
