// The text button (four variants, three sizes, optional icons, loading and
// full-width) and the square icon button. Both show what they are given,
// keep only pointer and focus state, and call their callback once per
// completed click while interactive.
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QString>

#include "design_system/animation.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/button_style.hpp"

namespace design_system {

struct ZelviButtonOptions {
  QString label;
  std::function<void()> on_pressed;
  ZelviButtonVariant variant = ZelviButtonVariant::primary;
  ZelviButtonSize size = ZelviButtonSize::md;
  std::optional<ZelviIcons> icon;
  std::optional<ZelviIcons> trailing_icon;
  bool expand = false;
  bool destructive = false;
  bool loading = false;
  bool disabled = false;
};

// Within an AnimationScope the press scale eases over 80 ms and the
// disabled fade runs over 120 ms; outside one both change at once.
class ZelviButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ZelviButton(ZelviButtonOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);

  // A rebuild with new options keeps the pointer and focus state.
  void set_options(ZelviButtonOptions options);
  const ZelviButtonOptions& options() const noexcept { return options_; }
  void set_scale(const Scale& scale);

  bool is_interactive() const noexcept;
  PointerState pointer_state() const noexcept;
  ButtonLook look() const noexcept;
  // The scale and opacity drawn now (on their way to look()'s).
  double shown_scale() const noexcept { return press_.value(); }
  double shown_opacity() const noexcept { return fade_.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void apply();
  void follow_state();
  double content_width() const;

  ZelviButtonOptions options_;
  Scale scale_;
  bool hovered_ = false;
  AnimatedValue press_;
  AnimatedValue fade_;
};

struct ZelviIconButtonOptions {
  ZelviIcons icon = ZelviIcons::close;
  std::function<void()> on_pressed;
  QString tooltip;
  double size = 28;
  bool active = false;
  bool destructive = false;
  // Active in the warning tone rather than the success one: a favourite's
  // star, in the colour the list gives it.
  bool warning_tone = false;
};

class ZelviIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ZelviIconButton(ZelviIconButtonOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);

  void set_options(ZelviIconButtonOptions options);
  const ZelviIconButtonOptions& options() const noexcept { return options_; }
  IconButtonLook look() const noexcept;
  double shown_scale() const noexcept { return press_.value(); }
  double shown_glyph_opacity() const noexcept { return fade_.value(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void apply();
  void follow_state();

  ZelviIconButtonOptions options_;
  Scale scale_;
  bool hovered_ = false;
  AnimatedValue press_;
  AnimatedValue fade_;
};

}  // namespace design_system
