#include "captcha/view/tandacheck_theme.hpp"

namespace captcha {

namespace theme {

TandacheckTheme with_status_colours() {
  TandacheckTheme theme;
  theme.accent = QColor::fromRgba(0xFF1C7EF5);
  theme.accent_soft = QColor::fromRgba(0xFFDBEAFE);
  theme.success = QColor::fromRgba(0xFF17B383);
  theme.success_soft = QColor::fromRgba(0xFFD5F5EA);
  theme.danger = QColor::fromRgba(0xFFEF5B5B);
  theme.danger_soft = QColor::fromRgba(0xFFFDE2E2);
  return theme;
}

}  // namespace theme

TandacheckTheme TandacheckTheme::light() {
  auto theme = theme::with_status_colours();
  theme.track = QColor::fromRgba(0xFFF7F9FA);
  theme.track_border = QColor::fromRgba(0xFFE4E7EB);
  theme.text = QColor::fromRgba(0xFF45494C);
  theme.handle = QColor(Qt::white);
  theme.panel = QColor::fromRgba(0xFFF0F2F5);
  return theme;
}

TandacheckTheme TandacheckTheme::dark() {
  auto theme = theme::with_status_colours();
  theme.track = QColor::fromRgba(0xFF23272E);
  theme.track_border = QColor::fromRgba(0xFF353B45);
  theme.text = QColor::fromRgba(0xFFD3D8E0);
  theme.handle = QColor::fromRgba(0xFF2F3540);
  theme.panel = QColor::fromRgba(0xFF1B1E24);
  return theme;
}

}  // namespace captcha
