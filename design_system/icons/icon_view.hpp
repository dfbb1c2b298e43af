// One icon of the set as a widget of its own, drawn square in one colour.
#pragma once

#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

class IconView final : public QWidget {
 public:
  IconView(ZelviIcons icon, double side, Argb color, const Scale& scale, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ZelviIcons icon_;
  Argb color_;
};

}  // namespace design_system
