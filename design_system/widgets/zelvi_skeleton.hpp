// The loading placeholders: a box whose colour pulses between fill and
// border while it is shown, and the list-row placeholder made of them.
#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace app_core::time {
class TimerScheduler;
class Timer;
}  // namespace app_core::time

namespace design_system {

// The pulse of a shown placeholder, on the timers of its AnimationScope
// (none: it rests at the fill colour). Runs from show to hide.
class SkeletonPulse {
 public:
  explicit SkeletonPulse(QWidget& owner);
  ~SkeletonPulse();
  void start();
  void stop() noexcept;
  bool is_running() const noexcept;
  double value() const noexcept;  // 0 fill .. 1 border
  Argb color(const ZelviColorScheme& colors) const noexcept;

 private:
  QWidget& owner_;
  app_core::time::TimerScheduler* timers_ = nullptr;
  std::unique_ptr<app_core::time::Timer> ticker_;
  base::BootTime started_{};
};

class ZelviSkeleton : public QWidget {
 public:
  // No width: the available width.
  ZelviSkeleton(std::optional<double> width, double height, double radius, const Scale& scale = Scale(),
                QWidget* parent = nullptr);
  const SkeletonPulse& pulse() const noexcept { return pulse_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<double> width_;
  double height_;
  double radius_;
  Scale scale_;
  SkeletonPulse pulse_;
};

struct SkeletonTileWidths {
  double first;
  double second;
};
// The two lines of a list-row placeholder vary from build to build with
// the microsecond within the current millisecond.
SkeletonTileWidths skeleton_tile_widths(base::WallTime now) noexcept;

class ZelviSkeletonListTile : public QWidget {
 public:
  explicit ZelviSkeletonListTile(const base::Clock& clock, const Scale& scale = Scale(), QWidget* parent = nullptr);
  ZelviSkeleton* first_line() const noexcept { return first_; }
  ZelviSkeleton* second_line() const noexcept { return second_; }

 private:
  ZelviSkeleton* first_;
  ZelviSkeleton* second_;
};

}  // namespace design_system
