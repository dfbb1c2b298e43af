#include "design_system/fonts.hpp"

namespace design_system {

const QStringList& text_font_families() {
  static const QStringList families = {
      "Inter",           "SF Pro Text",      "Helvetica Neue",      "Noto Sans",
      "DejaVu Sans",     "PingFang SC",      "Source Han Sans SC",  "Noto Sans SC",
      "Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback",
      "sans-serif"};
  return families;
}

const QStringList& mono_font_families() {
  static const QStringList families = {"SF Mono", "JetBrains Mono", "Menlo", "Consolas", "monospace"};
  return families;
}

QFont text_font() {
  QFont font;
  font.setFamilies(text_font_families());
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont mono_font() {
  QFont font;
  font.setFamilies(mono_font_families());
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

}  // namespace design_system
