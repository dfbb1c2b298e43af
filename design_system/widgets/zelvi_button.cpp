/*
 * Runs and paints the text button and the icon button. New options go through apply(), which sets
 * the widget's enabled state, cursor, name and size from them, then has follow_state() send the
 * press scale and the fade towards what look() asks for. look() is worked out afresh from the
 * options, the theme and the pointer state whenever it is needed, so no colours are stored;
 * paintEvent joins it with the current values of the two animations. Clicks by mouse, Space or
 * Enter end in Qt's clicked signal, which runs the caller's callback.
 */
#include "design_system/widgets/zelvi_button.hpp"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include "design_system/text/cut_text.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

namespace {

constexpr double button_radius = 8;
constexpr std::chrono::milliseconds press_motion{80};
constexpr std::chrono::milliseconds icon_press_motion{80};
constexpr std::chrono::milliseconds fade_motion{120};
// In unscaled pixels. sizeHint and minimumSizeHint add it and paintEvent takes it off again, so
// the three must keep using the same value.
constexpr int ring_margin = 2;

// The colour stays 0 because only the font is taken from this style; paintEvent sets the pen from
// the look.
TextStyle label_style(const ButtonMetrics& metrics) { return {metrics.font_size, 600, -0.1, std::nullopt, 0}; }

void paint_spinner(QPainter& painter, const QRectF& box, const QColor& color, double stroke) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  // A pen is centred on its path, so the ring is drawn half a stroke inside the box: a stroke of 2
  // in a box of 16 gives a ring 14 across that just touches the edges.
  const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
  // starts at twelve o'clock and runs 270 degrees clockwise to nine, leaving the upper left
  // quarter open.
  painter.drawArc(ring, 90 * 16, -270 * 16);
  painter.restore();
}

// Scales the painter about the box's centre (the press feedback).
void scale_about_center(QPainter& painter, const QRectF& box, double factor) {
  // The calls act on points in reverse: the centre moves to the origin, the scale applies, the
  // centre moves back. With the centre at 50 and a factor of 0.98, an edge at 100 lands on 99 and
  // one at 0 on 1. Nothing is restored here, so whatever the caller draws afterwards is scaled
  // too.
  painter.translate(box.center());
  painter.scale(factor, factor);
  painter.translate(-box.center());
}

}  // namespace

ZelviButton::ZelviButton(ZelviButtonOptions options, const Scale& scale, QWidget* parent)
    : QAbstractButton(parent),
      options_(std::move(options)),
      scale_(scale),
      press_(*this, press_motion, Curve::EaseOut, 1.0),
      fade_(*this, fade_motion, Curve::Linear, 1.0) {
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, and is_interactive() also covers that case.
    if (is_interactive()) options_.on_pressed();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { follow_state(); });
  connect(this, &QAbstractButton::released, this, [this] { follow_state(); });
  apply();
  fade_.jump_to(look().opacity);  // a new button starts as it is
}

// Qt changes isDown() before it emits pressed or released, so look() already sees the new state
// here. Dragging a held press off the button emits released as well, and the scale then follows
// without a click.
void ZelviButton::follow_state() {
  const ButtonLook style = look();
  press_.animate_to(style.scale);
  fade_.animate_to(style.opacity);
}

void ZelviButton::set_options(ZelviButtonOptions options) {
  options_ = std::move(options);
  apply();
}

void ZelviButton::set_scale(const Scale& scale) {
  scale_ = scale;
  apply();
}

bool ZelviButton::is_interactive() const noexcept {
  return !options_.loading && !options_.disabled && static_cast<bool>(options_.on_pressed);
}

// A button that cannot be pressed reports no hover, press or focus, whatever the widget's own
// flags say, so look() needs no special case for it.
PointerState ZelviButton::pointer_state() const noexcept {
  if (!is_interactive()) return {};
  return {hovered_, isDown(), hasFocus()};
}

ButtonLook ZelviButton::look() const noexcept {
  return button_look(zelvi(this), options_.variant, options_.destructive, is_interactive(), pointer_state());
}

void ZelviButton::apply() {
  const bool interactive = is_interactive();
  setEnabled(interactive);
  setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setText(options_.label);
  setAccessibleName(options_.label);  // the toolkit's button node: enabled as the widget is
  if (!interactive) hovered_ = false;
  follow_state();
  const ButtonMetrics metrics = button_metrics(options_.size);
  // The font must be in place before updateGeometry(), because content_width() measures the label
  // with font() when the layout asks for the new size.
  setFont(label_style(metrics).font(scale_));
  setSizePolicy(options_.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

double ZelviButton::content_width() const {
  const ButtonMetrics metrics = button_metrics(options_.size);
  double width = QFontMetricsF(font()).horizontalAdvance(options_.label);
  // Each icon brings its own gap, the space between it and the label, so two icons add two gaps.
  const double icon = scale_.exact(metrics.icon_size() + metrics.gap);
  if (options_.icon) width += icon;
  if (options_.trailing_icon) width += icon;
  return width;
}

QSize ZelviButton::sizeHint() const {
  // The width is rounded up so that a fraction of a pixel never costs the label its last letter:
  // content of 51.3 with 24 of padding makes 75.3, then 76, and 80 with the ring margin.
  const ButtonMetrics metrics = button_metrics(options_.size);
  // Two pixels on each side hold the focus ring and the shadow.
  return {static_cast<int>(std::ceil(content_width() + scale_.exact(2 * metrics.padding))) + 2 * ring_margin,
          scale_.px(metrics.height) + 2 * ring_margin};
}

// Leaves the label out, so a layout may squeeze the button until paintEvent has to shorten the
// text. Only an expanding button gets that narrow, since the Fixed policy holds the others at
// sizeHint's width.
QSize ZelviButton::minimumSizeHint() const {
  const ButtonMetrics metrics = button_metrics(options_.size);
  return {scale_.px(2 * metrics.padding) + 2 * ring_margin, scale_.px(metrics.height) + 2 * ring_margin};
}

void ZelviButton::enterEvent(QEnterEvent* event) {
  // Hover only asks for a repaint. The animated scale and opacity get new targets on press, on
  // release and in apply().
  hovered_ = is_interactive();
  update();
  QAbstractButton::enterEvent(event);
}

void ZelviButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

namespace {

// Enter presses a focused button as Space does (the toolkit's plain button
// takes Space only), so a dialog answers from the keyboard.
bool press_on_enter(QAbstractButton& button, QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  // The keypad's Enter carries KeypadModifier and still counts. With Ctrl, Shift or another
  // modifier held, the key is left to the base class.
  if (event->modifiers() & ~Qt::KeypadModifier) return false;
  event->accept();
  if (button.isEnabled()) button.click();
  return true;
}

}  // namespace

void ZelviButton::keyPressEvent(QKeyEvent* event) {
  if (is_interactive() && press_on_enter(*this, event)) return;
  QAbstractButton::keyPressEvent(event);
}

void ZelviIconButton::keyPressEvent(QKeyEvent* event) {
  // No check for interactivity is needed first: apply() keeps isEnabled() in step with the
  // callback, and press_on_enter tests it before clicking.
  if (press_on_enter(*this, event)) return;
  QAbstractButton::keyPressEvent(event);
}

void ZelviButton::paintEvent(QPaintEvent*) {
  const ButtonMetrics metrics = button_metrics(options_.size);
  const ButtonLook style = look();
  const double radius = scale_.exact(button_radius);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(fade_.value());
  const QRectF box = QRectF(rect()).adjusted(ring_margin, ring_margin, -ring_margin, -ring_margin);
  scale_about_center(painter, box, press_.value());
  // Ring and shadow go down before the fill, which then covers whatever part of them lies under
  // the box.
  if (style.focus_ring) paint_shadow(painter, box, radius, *style.focus_ring, scale_.factor());
  if (style.drop_shadow) paint_shadow(painter, box, radius, *style.drop_shadow, scale_.factor());
  if (style.gradient) {
    fill_rounded_gradient(painter, box, radius, style.gradient->from, style.gradient->to);
    fill_rounded_gradient(painter, box, radius, primary_gloss_top, 0x00FFFFFFu, GradientRun::downward);
  } else {
    fill_rounded(painter, box, radius, style.background);
  }
  if (style.border) outline_rounded(painter, box, radius, *style.border, scale_.exact(1));

  const QColor foreground = to_qcolor(style.foreground);
  const double icon = scale_.exact(metrics.icon_size());
  const double gap = scale_.exact(metrics.gap);
  // box has already lost the ring margin, so this is the counterpart of the sum in sizeHint.
  const double available = box.width() - scale_.exact(2 * metrics.padding);
  const double icons = (options_.icon ? icon + gap : 0) + (options_.trailing_icon ? icon + gap : 0);
  const QFontMetricsF metrics_of_label(font());
  const double advance = metrics_of_label.horizontalAdvance(options_.label);
  const double room = std::max(0.0, available - icons);
  // The label is measured once: a sum and a difference of the scaled sizes
  // (14 × 1.1 is not 15.4 in binary) must not leave it a hair too narrow,
  // which cut "Edit" to "E…" at some zooms.
  const bool fits = advance <= room + 0.01;
  const double label_width = fits ? advance : room;
  const double width = label_width + icons;
  // Icons and label are centred as one block. A label of 40 with one icon and gap of 20 makes 60,
  // so drawing starts 30 left of the centre.
  double x = box.center().x() - width / 2;
  const double middle = box.center().y();
  // sizeHint does not look at loading, so the button keeps its width while the spinner stands in
  // for the label.
  if (options_.loading) {
    const QRectF spinner(box.center().x() - icon / 2, middle - icon / 2, icon, icon);
    paint_spinner(painter, spinner, foreground, scale_.exact(2));
    return;  // the content stays in place but is not drawn
  }
  if (options_.icon) {
    paint_icon(painter, *options_.icon, QRectF(x, middle - icon / 2, icon, icon), foreground);
    x += icon + gap;
  }
  // A label that fits is given a whole spare pixel, so that rounding inside the elision cannot
  // shorten it after all.
  const QString shown = elide_text(*this, "label", metrics_of_label, options_.label, fits ? advance + 1 : room);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, box.top(), label_width, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                   shown);
  x += label_width;
  if (options_.trailing_icon) {
    paint_icon(painter, *options_.trailing_icon, QRectF(x + gap, middle - icon / 2, icon, icon), foreground);
  }
}

ZelviIconButton::ZelviIconButton(ZelviIconButtonOptions options, const Scale& scale, QWidget* parent)
    : QAbstractButton(parent),
      options_(std::move(options)),
      scale_(scale),
      press_(*this, icon_press_motion, Curve::EaseOut, 1.0),
      fade_(*this, fade_motion, Curve::Linear, 1.0) {
  setAttribute(Qt::WA_Hover);
  // A click leaves the keyboard in the field the button serves (what is
  // typed next goes there); Tab still reaches it, and then it shows.
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (options_.on_pressed) options_.on_pressed();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { follow_state(); });
  connect(this, &QAbstractButton::released, this, [this] { follow_state(); });
  apply();
  // apply() has only started the fade from 1.0; the jump sets a button built without a callback to
  // its own opacity at once.
  fade_.jump_to(look().glyph_opacity);
}

void ZelviIconButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  // paintEvent asks hasFocus() for the outline, so a focus change needs a repaint but no stored
  // flag.
  update();
}

void ZelviIconButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void ZelviIconButton::follow_state() {
  const IconButtonLook style = look();
  press_.animate_to(style.scale);
  fade_.animate_to(style.glyph_opacity);
}

void ZelviIconButton::set_options(ZelviIconButtonOptions options) {
  options_ = std::move(options);
  apply();
}

void ZelviIconButton::apply() {
  const bool interactive = static_cast<bool>(options_.on_pressed);
  setEnabled(interactive);
  setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(options_.tooltip);
  // The tooltip is the button's name, and is not read a second time.
  describe_accessible(*this, AccessibleSpec(AccessibleRole::button, options_.tooltip).with_enabled(interactive));
  setFixedSize(scale_.size(options_.size, options_.size));
  // look() reads hovered_ directly in this class, so it has to be cleared before follow_state()
  // works out the targets.
  if (!interactive) hovered_ = false;
  follow_state();
  update();
}

// Focus is passed as false because paintEvent draws the outline itself. The warning tone replaces
// both glyph and background colour, and only while the button is active.
IconButtonLook ZelviIconButton::look() const noexcept {
  const bool interactive = static_cast<bool>(options_.on_pressed);
  const auto& colors = zelvi(this);
  IconButtonLook look =
      icon_button_look(colors, options_.active, options_.destructive, interactive, {hovered_, isDown(), false});
  if (options_.active && options_.warning_tone) {
    look.glyph = colors.warning;
    look.background = colors.warning_soft;
  }
  return look;
}

QSize ZelviIconButton::sizeHint() const { return scale_.size(options_.size, options_.size); }

void ZelviIconButton::enterEvent(QEnterEvent* event) {
  hovered_ = static_cast<bool>(options_.on_pressed);
  update();
  QAbstractButton::enterEvent(event);
}

void ZelviIconButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ZelviIconButton::paintEvent(QPaintEvent*) {
  const IconButtonLook style = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  scale_about_center(painter, box, press_.value());
  fill_rounded(painter, box, scale_.exact(6), style.background);
  if (hasFocus()) {
    // The widget has no margin around its box, so the outline is moved in by half its width to
    // stay whole.
    const double width = scale_.exact(1.5);
    painter.save();
    painter.setPen(QPen(to_qcolor(zelvi(this).brand), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), scale_.exact(6),
                            scale_.exact(6));
    painter.restore();
  }
  const double glyph = box.width() * 0.58;
  // Set only now, so the fade touches the glyph and leaves the background and the focus outline at
  // full strength.
  painter.setOpacity(fade_.value());
  paint_icon(painter, options_.icon, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
             to_qcolor(style.glyph));
}

}  // namespace design_system
