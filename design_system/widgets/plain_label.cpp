/*
 * Builds a QLabel that shows its text literally in a style's scaled font and colour.
 */
#include "design_system/widgets/plain_label.hpp"

#include <QPalette>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

QLabel* plain_label(const QString& text, const TextStyle& style, const Scale& scale, QWidget* parent, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  label->setFont(style.font(scale));
  // Changing a copy of the label's own palette leaves its other colour roles alone.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

}  // namespace design_system
