// The main window's own keys, for what the focused control and the
// shell's commands left: the zoom in six steps (kept in "pref.ui_zoom"),
// and Ctrl+W, which hides the window while the program and the unlocked
// vault stay.
#pragma once

#include <array>
#include <optional>

#include <QObject>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

inline constexpr std::array<double, 6> zoom_steps{0.8, 0.9, 1.0, 1.1, 1.25, 1.5};

// The step nearest to `x`; a tie keeps the smaller step.
double nearest_zoom_step(double x) noexcept;
// The factor after a step of `delta` (−1, +1; 0 goes back to 1.0).
double zoom_step_target(double current, int delta) noexcept;

enum class WindowKey { zoom_in, zoom_out, zoom_reset, hide_window };
// Ctrl with =, Shift+= ("+"), -, 0 on the main block; Ctrl with the
// keypad's + and -; Ctrl+W. Nothing with Alt or Meta.
std::optional<WindowKey> window_key_for(int key, Qt::KeyboardModifiers modifiers) noexcept;

class WindowKeys final : public QObject {
 public:
  // Reads the stored zoom into `zoom` at once and filters the key presses
  // that reach `view` unhandled.
  WindowKeys(QWidget& view, app_core::state::Scope& scope, platform::desktop::ChannelHub* hub,
             design_system::Zoom& zoom);

  double factor() const noexcept { return zoom_.scale().factor(); }
  void zoom_by(int delta);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app_core::state::Scope& scope_;
  platform::desktop::ChannelHub* hub_;
  design_system::Zoom& zoom_;
};

}  // namespace apps::orbalen
