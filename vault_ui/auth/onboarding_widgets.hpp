// Small views the onboarding pages after sign-in share: a rounded panel in
// a theme colour, an icon in one colour (optionally on a disc), and a
// centred column of a maximum width.
#pragma once

#include <functional>
#include <optional>

#include <QVBoxLayout>
#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace vault_ui::auth {

// Colours are read from the theme when painted, so a theme change shows.
using ColorRole = std::function<design_system::Argb(const design_system::ZelviColorScheme&)>;

class Panel final : public QWidget {
 public:
  Panel(ColorRole fill, std::optional<ColorRole> border, double radius, const design_system::Scale& scale,
        QWidget* parent = nullptr);
  double radius() const noexcept { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRole fill_;
  std::optional<ColorRole> border_;
  double radius_;
  design_system::Scale scale_;
};

class Glyph final : public QWidget {
 public:
  // `disc`: the colour of a round background the size of the widget, the
  // icon `icon_size` across at its centre.
  Glyph(design_system::ZelviIcons icon, ColorRole color, double size, double icon_size,
        const design_system::Scale& scale, std::optional<ColorRole> disc = std::nullopt, QWidget* parent = nullptr);
  void set_icon(design_system::ZelviIcons icon);
  void set_color(ColorRole color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::ZelviIcons icon_;
  ColorRole color_;
  double icon_size_;
  std::optional<ColorRole> disc_;
  design_system::Scale scale_;
};

// A column at most `max_width` wide, centred in `page`; its widget in `body`.
QVBoxLayout* centred_column(QWidget& page, int max_width, QWidget*& body);

}  // namespace vault_ui::auth
