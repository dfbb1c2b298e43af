// Small views the onboarding and unlock pages share: styled text, the
// delayed fade-in of a page's blocks, and the hint bubble with its caret.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
#include <QPolygonF>
#include <QWidget>

#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace vault_ui::auth {

// A plain-text label in `style` (never rich text: hints are outside text).
QLabel* styled_label(const QString& text, const design_system::TextStyle& style, const design_system::Scale& scale,
                     Qt::Alignment align = Qt::AlignLeft, bool wrap = true, QWidget* parent = nullptr);

design_system::ZelviButtonOptions button_options(
    const QString& label, std::function<void()> on_pressed,
    design_system::ZelviButtonVariant variant = design_system::ZelviButtonVariant::primary,
    design_system::ZelviButtonSize size = design_system::ZelviButtonSize::md, bool expand = false);

// The entrance of a page's blocks: each starts invisible and, `delay`
// after the page was built, fades in over `duration` on the page's timers.
class Reveals {
 public:
  Reveals(app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration);
  ~Reveals();
  Reveals(const Reveals&) = delete;
  Reveals& operator=(const Reveals&) = delete;

  void add(QWidget& block, std::chrono::milliseconds delay);

 private:
  struct Entry;
  app_core::time::TimerScheduler& timers_;
  std::chrono::milliseconds duration_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

inline constexpr double caret_width = 14;
inline constexpr double caret_height = 7;
// The bubble's lower edge stands this far above the field group's.
inline constexpr double hint_bubble_offset = 48;

// The downward caret under the bubble: its top edge half a pixel into the
// card, so that no seam shows, and its tip at the bottom centre.
QPolygonF caret_triangle(double width, double height);

// "Password hint" over the hint, on a card with a caret pointing down at
// the field; it lets every press through to what lies below.
class HintBubble final : public QWidget {
 public:
  HintBubble(const QString& title, const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_hint(const QString& hint);
  QString hint() const { return hint_->text(); }
  // Where the caret is drawn, in the bubble's coordinates.
  QPolygonF caret() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
  QLabel* title_;
  QLabel* hint_;
};

}  // namespace vault_ui::auth
