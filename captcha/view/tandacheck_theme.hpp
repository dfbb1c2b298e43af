// The puzzle's eleven colours, light and dark.
#pragma once

#include <QColor>

namespace captcha {

struct TandacheckTheme {
  QColor accent;
  QColor accent_soft;
  QColor success;
  QColor success_soft;
  QColor danger;
  QColor danger_soft;
  QColor track;
  QColor track_border;
  QColor text;
  QColor handle;
  QColor panel;  // behind the picture

  static TandacheckTheme light();
  static TandacheckTheme dark();
  // The light set is the one whose panel is 0xFFF0F2F5.
  bool is_light() const noexcept { return panel == QColor::fromRgba(0xFFF0F2F5); }
};

}  // namespace captcha
