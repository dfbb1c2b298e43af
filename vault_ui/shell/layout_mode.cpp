#include "vault_ui/shell/layout_mode.hpp"

#include <QApplication>
#include <QWidget>

namespace vault_ui::shell {

LayoutMode layout_mode_for(QSizeF logical) noexcept {
  if (logical.height() < mobile_height_below) return LayoutMode::mobile;
  if (logical.width() >= desktop_width_from) return LayoutMode::desktop;
  if (logical.width() >= tablet_width_from) return LayoutMode::tablet;
  return LayoutMode::mobile;
}

namespace {

// The window the program's pages go into: its largest shown ordinary
// top-level window (not a dialog, a tool window or a popup).
const QWidget* shown_main_window() {
  const QWidget* largest = nullptr;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowType() != Qt::Window) continue;
    if (largest == nullptr || window->width() * window->height() > largest->width() * largest->height())
      largest = window;
  }
  return largest;
}

}  // namespace

LayoutMode layout_mode_of(const QWidget& view, const design_system::Scale& zoom) {
  const QWidget* window = view.window();
  // A page made before it is placed asks for the window it is made for: its
  // own has only the toolkit's default size, a narrow one, and what it built
  // for that would be built again once placed.
  if (!window_has_size(view))
    if (const QWidget* shown = shown_main_window()) window = shown;
  const double factor = zoom.factor();
  return layout_mode_for(QSizeF(window->width() / factor, window->height() / factor));
}

bool window_has_size(const QWidget& view) {
  const QWidget* window = view.window();
  return window->isVisible() || window->testAttribute(Qt::WA_Resized);
}

}  // namespace vault_ui::shell
