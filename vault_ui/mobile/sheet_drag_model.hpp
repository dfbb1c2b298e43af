// The bottom sheet's pull-to-close rules, apart from any widget: how a drag
// step is shared between the sheet and the content it scrolls, when a
// release closes the sheet, and the snap-back curve. Offsets are logical
// pixels, positive downwards; speeds are logical pixels per second.
#pragma once

#include <chrono>
#include <optional>

namespace vault_ui::mobile {

inline constexpr double sheet_close_offset = 120;  // above it a release closes
inline constexpr double sheet_close_speed = 700;   // above it a release closes at any offset
inline constexpr std::chrono::milliseconds sheet_snap_back{220};
inline constexpr double sheet_default_height_factor = 0.85;
inline constexpr double sheet_picker_height_factor = 0.7;
inline constexpr double sheet_max_width = 640;
inline constexpr double sheet_scrim_opacity = 0.54;

enum class SheetRelease { Rest, SnapBack, Close };

class SheetDragModel {
 public:
  double offset() const noexcept { return offset_; }
  bool snapping_back() const noexcept { return snap_from_.has_value(); }

  // One step of a drag on scrolling content. `content_at_top` is true when
  // the content is scrolled to its start. Answers the part of the step the
  // content gets (0: the content does not move; negative: the finger went
  // up by that much past the sheet's rest, so the content scrolls on).
  double route_step(double delta, bool content_at_top);

  // Moves the sheet by `delta`: stops a snap-back, keeps a positive offset
  // whole, else rests the sheet and answers the rest of the step (<= 0).
  double drag_by(double delta);

  // The finger lifted with `downward_speed`. A closing release keeps the
  // offset (the sheet leaves from there); a snap-back starts from it.
  SheetRelease release(double downward_speed);
  // The rule of the handle, title and content that does not scroll: more
  // than half the sheet's height, or a fast flick, closes.
  SheetRelease release_route_drag(double downward_speed, double sheet_height);

  // The snap-back's frame at eased progress `eased` (0..1 of the
  // ease-out-cubic curve); at 1 the snap-back ends at rest.
  void snap_back_frame(double eased);
  void stop_snap_back() noexcept { snap_from_.reset(); }

 private:
  SheetRelease start_snap_back();

  double offset_ = 0;
  std::optional<double> snap_from_;
};

// The offset `from` reaches at eased progress `eased`.
double snap_back_offset(double from, double eased) noexcept;

// The tallest the sheet may be: (window height - keyboard) x factor.
double sheet_max_height(double window_height, double keyboard_height, double factor) noexcept;
// The sheet's height: its content's, up to the maximum.
double sheet_height(double content_height, double window_height, double factor) noexcept;
// Width and left edge of a sheet in a window `window_width` wide.
double sheet_width(double window_width) noexcept;

// The downward speed of the last moves of a drag, measured on the
// scheduler's clock (so tests choose it); 0 without time between samples.
class DragSpeed {
 public:
  void reset(std::chrono::nanoseconds at) noexcept;
  void add(std::chrono::nanoseconds at, double delta) noexcept;
  double speed() const noexcept;

 private:
  static constexpr int capacity = 8;
  struct Sample {
    std::chrono::nanoseconds at{0};
    double delta = 0;
  };
  Sample samples_[capacity]{};
  int count_ = 0;
  int next_ = 0;
  std::chrono::nanoseconds started_{0};
};

}  // namespace vault_ui::mobile
