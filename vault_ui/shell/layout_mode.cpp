#include "vault_ui/shell/layout_mode.hpp"

#include <QWidget>

namespace vault_ui::shell {

LayoutMode layout_mode_for(QSizeF logical) noexcept {
  if (logical.height() < mobile_height_below) return LayoutMode::mobile;
  if (logical.width() >= desktop_width_from) return LayoutMode::desktop;
  if (logical.width() >= tablet_width_from) return LayoutMode::tablet;
  return LayoutMode::mobile;
}

LayoutMode layout_mode_of(const QWidget& view, const design_system::Scale& zoom) {
  const QWidget* window = view.window();
  const double factor = zoom.factor();
  return layout_mode_for(QSizeF(window->width() / factor, window->height() / factor));
}

bool window_has_size(const QWidget& view) {
  const QWidget* window = view.window();
  return window->isVisible() || window->testAttribute(Qt::WA_Resized);
}

}  // namespace vault_ui::shell
