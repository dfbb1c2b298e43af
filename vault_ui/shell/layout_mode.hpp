// The main window's layout mode, from its logical size: the desktop shell,
// a middle size, and the narrow tabbed layout.
#pragma once

#include <QSizeF>

#include "design_system/scale.hpp"

class QWidget;

namespace vault_ui::shell {

enum class LayoutMode { mobile, tablet, desktop };

inline constexpr double mobile_height_below = 500;
inline constexpr double desktop_width_from = 960;
inline constexpr double tablet_width_from = 788;

// A low window is always narrow, whatever its width.
LayoutMode layout_mode_for(QSizeF logical) noexcept;
// The window of `view`, its size divided by the window's zoom factor. A
// view whose window has no size yet (below) takes the program's shown main
// window instead, where it is about to go; with none shown, its own.
LayoutMode layout_mode_of(const QWidget& view, const design_system::Scale& zoom);
// Whether the window of `view` has a size that says where it will show: it
// is shown, or something sized it. A container not yet in any window has
// only the toolkit's default size, which is a narrow one.
bool window_has_size(const QWidget& view);

}  // namespace vault_ui::shell
