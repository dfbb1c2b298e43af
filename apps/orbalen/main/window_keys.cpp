#include "apps/orbalen/main/window_keys.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>

#include "app_core/services/hotkey_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen {

namespace core = app_core::services;

double nearest_zoom_step(double x) noexcept {
  double best = zoom_steps.front();
  for (double step : zoom_steps)
    if (std::abs(step - x) < std::abs(best - x)) best = step;
  return best;
}

double zoom_step_target(double current, int delta) noexcept {
  if (delta == 0) return 1.0;
  int at = -1;
  for (std::size_t i = 0; i < zoom_steps.size(); ++i)
    if (zoom_steps[i] == current) at = static_cast<int>(i);
  const int next = std::clamp(at + delta, 0, static_cast<int>(zoom_steps.size()) - 1);
  return zoom_steps[static_cast<std::size_t>(next)];
}

std::optional<WindowKey> window_key_for(int key, Qt::KeyboardModifiers modifiers) noexcept {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  const auto held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (keypad) {
    if (held != Qt::ControlModifier) return std::nullopt;
    if (key == Qt::Key_Plus) return WindowKey::zoom_in;
    if (key == Qt::Key_Minus) return WindowKey::zoom_out;
    return std::nullopt;
  }
  if (held == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Equal: return WindowKey::zoom_in;
      case Qt::Key_Minus: return WindowKey::zoom_out;
      case Qt::Key_0: return WindowKey::zoom_reset;
      case Qt::Key_W: return WindowKey::hide_window;
      default: return std::nullopt;
    }
  }
  // Shift+= types "+" on a US layout, which is how the key arrives.
  if (held == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_Plus || key == Qt::Key_Equal))
    return WindowKey::zoom_in;
  return std::nullopt;
}

WindowKeys::WindowKeys(QWidget& view, app_core::state::Scope& scope, platform::desktop::ChannelHub* hub,
                       design_system::Zoom& zoom)
    : QObject(&view), scope_(scope), hub_(hub), zoom_(zoom) {
  double stored = 1.0;
  if (auto preferences = scope_.read(core::preferences_service_provider)) stored = (*preferences)->ui_zoom();
  zoom_.set_factor(nearest_zoom_step(stored));
  view.installEventFilter(this);
}

void WindowKeys::zoom_by(int delta) {
  const double target = zoom_step_target(factor(), delta);
  if (target == factor()) return;
  zoom_.set_factor(target);
  if (auto preferences = scope_.read(core::preferences_service_provider)) {
    (*preferences)->set_ui_zoom(target).then(nullptr, [](core::Task<void>::Result) {});
  }
}

// Key presses reach this view only when the focused control and the
// shell's commands did not take them.
bool WindowKeys::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const auto action = window_key_for(key->key(), key->modifiers());
  if (!action) return false;
  switch (*action) {
    case WindowKey::zoom_in: zoom_by(+1); break;
    case WindowKey::zoom_out: zoom_by(-1); break;
    case WindowKey::zoom_reset: zoom_by(0); break;
    case WindowKey::hide_window:
      if (hub_ != nullptr)
        hub_->call(platform::desktop::ChannelEnd::host, core::hotkey_channel, QStringLiteral("hideMainWindow"));
      break;
  }
  key->accept();
  return true;
}

}  // namespace apps::orbalen
