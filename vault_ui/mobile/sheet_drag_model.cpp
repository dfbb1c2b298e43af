/*
 * Holds the sheet's pull-down offset and decides what each drag step and each release does to it.
 * Steps come in through route_step or drag_by; a release then answers rest, close or snap back,
 * and after a snap back the caller feeds snap_back_frame until it reaches 1. DragSpeed keeps the
 * recent moves from which a release speed can be taken.
 */
#include "vault_ui/mobile/sheet_drag_model.hpp"

#include <algorithm>

namespace vault_ui::mobile {

double SheetDragModel::route_step(double delta, bool content_at_top) {
  // Once the sheet is off its rest it takes steps both ways, wherever the content is scrolled.
  if (offset_ > 0 || (delta > 0 && content_at_top)) return drag_by(delta);
  return delta;
}

double SheetDragModel::drag_by(double delta) {
  snap_from_.reset();
  const double next = offset_ + delta;
  if (next > 0) {
    offset_ = next;
    return 0;
  }
  offset_ = 0;
  // From an offset of 10, a step of -25 rests the sheet and hands back -15.
  return next;
}

SheetRelease SheetDragModel::release(double downward_speed) {
  // A sheet at rest does not close, however fast the flick.
  if (!(offset_ > 0)) return SheetRelease::Rest;
  if (offset_ > sheet_close_offset || downward_speed > sheet_close_speed) return SheetRelease::Close;
  return start_snap_back();
}

SheetRelease SheetDragModel::release_route_drag(double downward_speed, double sheet_height) {
  if (!(offset_ > 0)) return SheetRelease::Rest;
  if (offset_ > sheet_height / 2 || downward_speed > sheet_close_speed) return SheetRelease::Close;
  return start_snap_back();
}

SheetRelease SheetDragModel::start_snap_back() {
  snap_from_ = offset_;
  return SheetRelease::SnapBack;
}

void SheetDragModel::snap_back_frame(double eased) {
  if (!snap_from_) return;
  offset_ = snap_back_offset(*snap_from_, eased);
  if (eased >= 1) {
    offset_ = 0;
    snap_from_.reset();
  }
}

double snap_back_offset(double from, double eased) noexcept { return from * (1 - eased); }

double sheet_max_height(double window_height, double keyboard_height, double factor) noexcept {
  // A keyboard taller than the window gives 0, not a negative height.
  return std::max(0.0, (window_height - keyboard_height) * factor);
}

double sheet_height(double content_height, double window_height, double factor) noexcept {
  return std::min(content_height, sheet_max_height(window_height, 0, factor));
}

double sheet_width(double window_width) noexcept { return std::min(window_width, sheet_max_width); }

void DragSpeed::reset(std::chrono::nanoseconds at) noexcept {
  count_ = 0;
  next_ = 0;
  started_ = at;
}

void DragSpeed::add(std::chrono::nanoseconds at, double delta) noexcept {
  samples_[next_] = {at, delta};
  next_ = (next_ + 1) % capacity;
  count_ = std::min(count_ + 1, capacity);
}

double DragSpeed::speed() const noexcept {
  // The moves of the last 100 ms, over the time since the move before them
  // (or the press).
  if (count_ == 0) return 0;
  // Counts back from the newest sample; adding capacity keeps the index from going negative.
  auto at = [&](int back) -> const Sample& { return samples_[(next_ + capacity - 1 - back) % capacity]; };
  const auto newest = at(0).at;
  double distance = 0;
  auto since = started_;
  for (int back = 0; back < count_; ++back) {
    // With moves of 10 at 50, 200 and 240 ms, the one at 50 is too old: 20 pixels over 190 ms,
    // about 105 per second.
    if (newest - at(back).at > std::chrono::milliseconds(100)) {
      since = at(back).at;
      break;
    }
    distance += at(back).delta;
  }
  const double seconds = std::chrono::duration<double>(newest - since).count();
  if (seconds <= 0) return 0;
  return distance / seconds;
}

}  // namespace vault_ui::mobile
