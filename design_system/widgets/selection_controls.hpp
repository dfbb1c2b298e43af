// Toggles, checkboxes, sliders and segmented controls. Each shows the
// value it is given and reports the user's wish through its callback; the
// caller sets the new value. They keep only hover and press state.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

struct ToggleGeometry {
  double width;
  double height;
  double thumb;       // diameter
  double thumb_left;  // from the track's left end
};
ToggleGeometry toggle_geometry(bool value, bool compact) noexcept;
Argb toggle_track_color(const ZelviColorScheme& colors, bool value, bool hovered) noexcept;

// The value a slider reports: snapped to min + k (max - min) / divisions
// when divisions > 0, held to [min, max].
double snap_slider_value(double value, double min, double max, int divisions) noexcept;

// Within an AnimationScope the thumb slides and the track colour blends
// over 200 ms (ease-out cubic) and a press shrinks the thumb over 80 ms.
class ZelviToggle : public QWidget {
  Q_OBJECT

 public:
  ZelviToggle(bool value, std::function<void(bool)> on_changed, bool compact = false, const Scale& scale = Scale(),
              QWidget* parent = nullptr);
  void set_value(bool value);
  bool value() const noexcept { return value_; }
  bool enabled_for_input() const noexcept { return static_cast<bool>(on_changed_); }
  bool hovered() const noexcept { return hovered_; }
  bool pressed() const noexcept { return pressed_; }
  // The thumb's left edge from the track's left end, in logical pixels, as
  // drawn now.
  double shown_thumb_left() const noexcept;
  double shown_thumb_scale() const noexcept { return press_.value(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void describe();

  bool value_;
  std::function<void(bool)> on_changed_;
  bool compact_;
  Scale scale_;
  bool hovered_ = false;
  bool pressed_ = false;
  AnimatedValue position_;  // 0 off .. 1 on
  AnimatedValue press_;
};

enum class ZelviCheckboxSize { sm, md };

class ZelviCheckbox : public QWidget {
  Q_OBJECT

 public:
  ZelviCheckbox(bool value, std::function<void(bool)> on_changed, std::optional<QString> label = std::nullopt,
                ZelviCheckboxSize size = ZelviCheckboxSize::md, const Scale& scale = Scale(),
                QWidget* parent = nullptr);
  void set_value(bool value);
  bool value() const noexcept { return value_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double box_side() const noexcept;
  void describe();

  bool pressed_ = false;
  bool value_;
  std::function<void(bool)> on_changed_;
  std::optional<QString> label_;
  ZelviCheckboxSize size_;
  Scale scale_;
};

struct ZelviSliderOptions {
  double value = 0;
  double min = 0;
  double max = 1;
  int divisions = 0;
  std::function<void(double)> on_changed;
  double thumb_radius = 6;
  double track_height = 2;
};

class ZelviSlider : public QWidget {
 public:
  explicit ZelviSlider(ZelviSliderOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  void set_value(double value);
  double value() const noexcept { return options_.value; }
  // The value under a point along the track.
  double value_at(double x) const noexcept;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void report(double x);
  double track_left() const noexcept;
  double track_right() const noexcept;

  ZelviSliderOptions options_;
  Scale scale_;
  bool dragging_ = false;
  bool hovered_ = false;
};

// The pill moves without animation. Each segment is a button node of its
// own for assistive technology.
class ZelviSegmented : public QWidget {
  Q_OBJECT

 public:
  using Segment = std::pair<QString, QString>;  // value, label

  ZelviSegmented(std::vector<Segment> segments, QString selected, std::function<void(const QString&)> on_changed,
                 const Scale& scale = Scale(), QWidget* parent = nullptr);
  void set_selected(QString selected);
  // The segment's box inside the track, by position.
  QRectF segment_rect(std::size_t index) const;
  std::optional<std::size_t> selected_index() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void describe();
  std::optional<std::size_t> segment_at(QPointF point) const;

  std::optional<std::size_t> pressed_;

  std::vector<Segment> segments_;
  std::vector<QWidget*> nodes_;
  QString selected_;
  std::function<void(const QString&)> on_changed_;
  Scale scale_;
};

}  // namespace design_system
