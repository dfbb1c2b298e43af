// The window zoom. Every size and font of the design system passes through
// a Scale, so that zooming a window scales all of it alike: sizes are given
// in logical pixels at 100 % and come out in device-independent pixels at
// the window's zoom.
#pragma once

#include <QFont>
#include <QMargins>
#include <QObject>
#include <QSize>

namespace design_system {

class Scale {
 public:
  static constexpr double minimum = 0.5;
  static constexpr double maximum = 3.0;

  // Factors outside [minimum, maximum] (or not a number) are held to it.
  explicit Scale(double factor = 1.0) noexcept;

  double factor() const noexcept { return factor_; }

  // Rounded to whole pixels; a positive size never rounds to nothing.
  int px(double logical) const noexcept;
  double exact(double logical) const noexcept { return logical * factor_; }
  QSize size(double width, double height) const noexcept { return {px(width), px(height)}; }
  QMargins margins(double left, double top, double right, double bottom) const noexcept {
    return {px(left), px(top), px(right), px(bottom)};
  }

  // `base` at `logical_size` pixels (and `letter_spacing` pixels between
  // letters) at this zoom.
  QFont font(QFont base, double logical_size, double letter_spacing = 0.0) const;

  friend bool operator==(const Scale&, const Scale&) = default;

 private:
  double factor_;
};

// One window's zoom, which its widgets follow: they read scale() when they
// lay themselves out and again on changed().
class Zoom : public QObject {
  Q_OBJECT

 public:
  explicit Zoom(double factor = 1.0, QObject* parent = nullptr) : QObject(parent), scale_(factor) {}

  const Scale& scale() const noexcept { return scale_; }
  void set_factor(double factor);

 signals:
  void changed(double factor);

 private:
  Scale scale_;
};

}  // namespace design_system
