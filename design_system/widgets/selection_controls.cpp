/*
 * Draws and drives a toggle, a checkbox, a slider and a segmented choice, all painted by hand at a
 * given scale. Input does not change the stored value: a control hands the proposed value to its
 * callback, and the owner confirms it through set_value() or set_selected(), which repaint without
 * calling back. For the toggle, checkbox and segments a press is remembered and acted on at the
 * release, if that still lands on the same target; the slider reports during the press and drag.
 * Sizes are worked out in unscaled units and pass through scale_ on their way to pixels.
 */
#include "design_system/widgets/selection_controls.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

// The thumb keeps a margin of 2 on every side. At full size it is 18 across and its left edge goes
// from 2 when off to 40 - 18 - 2 = 20 when on; compact, it is 14 across and goes from 2 to 16.
ToggleGeometry toggle_geometry(bool value, bool compact) noexcept {
  const double width = compact ? 32 : 40;
  const double height = compact ? 18 : 22;
  const double thumb = height - 4;
  return {width, height, thumb, value ? width - thumb - 2 : 2};
}

Argb toggle_track_color(const ZelviColorScheme& c, bool value, bool hovered) noexcept {
  if (value) return hovered ? c.brand_strong : c.brand;
  return hovered ? c.border_strong : c.border;
}

// With 0 to 10 in 4 divisions the step is 2.5, so 6 lies 2.4 steps in, rounds to 2 and gives 5.
// Zero or fewer divisions mean a continuous slider, where the value is just held to the range.
double snap_slider_value(double value, double min, double max, int divisions) noexcept {
  // Written as a negation so that a NaN bound ends here too; std::clamp below needs min not above
  // max, and the step must not be zero.
  if (!(max > min)) return min;
  value = std::clamp(value, min, max);
  if (divisions <= 0) return value;
  const double step = (max - min) / divisions;
  return min + std::round((value - min) / step) * step;
}

namespace {

constexpr std::chrono::milliseconds toggle_motion{200};
constexpr std::chrono::milliseconds toggle_press_motion{80};

// A segment's node for assistive technology: it draws nothing.
class SegmentNode : public QWidget {
  Q_OBJECT

 public:
  // Q_OBJECT inside a source file is why selection_controls.moc is included at the end; without
  // that include the class does not link.
  explicit SegmentNode(QWidget* parent) : QWidget(parent) {}
};

bool is_activation_key(const QKeyEvent* event) { return event->key() == Qt::Key_Space; }

}  // namespace

// Both animations start at their resting values, so a toggle created on appears on at once instead
// of sliding there.
ZelviToggle::ZelviToggle(bool value, std::function<void(bool)> on_changed, bool compact, const Scale& scale,
                         QWidget* parent)
    : QWidget(parent),
      value_(value),
      on_changed_(std::move(on_changed)),
      compact_(compact),
      scale_(scale),
      position_(*this, toggle_motion, Curve::EaseOutCubic, value ? 1.0 : 0.0),
      press_(*this, toggle_press_motion, Curve::EaseOut, 1.0) {
  const ToggleGeometry g = toggle_geometry(value_, compact_);
  setFixedSize(scale_.size(g.width, g.height));
  // Cursor and focus policy are settled once here; set_value() does not revisit them.
  setCursor(enabled_for_input() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(enabled_for_input() ? Qt::StrongFocus : Qt::NoFocus);
  describe();
}

void ZelviToggle::describe() {
  // accessibleName() is read on each call, so a name the owner has set since the last one is
  // picked up.
  describe_accessible(*this, AccessibleSpec(AccessibleRole::toggle, accessibleName())
                                 .with_checked(value_)
                                 .with_enabled(enabled_for_input())
                                 .leaf());
}

// Does not call on_changed_, so an owner can call this from inside that callback without a loop.
// The thumb and the track colour follow position_, while value_ switches at once.
void ZelviToggle::set_value(bool value) {
  value_ = value;
  position_.animate_to(value ? 1.0 : 0.0);
  describe();
  update();
}

// In unscaled units, between the two resting places: at full size a position of 0.5 gives 2 + 18 *
// 0.5 = 11.
double ZelviToggle::shown_thumb_left() const noexcept {
  const double off = toggle_geometry(false, compact_).thumb_left;
  const double on = toggle_geometry(true, compact_).thumb_left;
  return off + (on - off) * position_.value();
}

QSize ZelviToggle::sizeHint() const {
  const ToggleGeometry g = toggle_geometry(value_, compact_);
  return scale_.size(g.width, g.height);
}

void ZelviToggle::enterEvent(QEnterEvent*) {
  hovered_ = enabled_for_input();
  update();
}

// Also drops a pending press, so a release that comes after this reports nothing.
void ZelviToggle::leaveEvent(QEvent*) {
  hovered_ = false;
  pressed_ = false;
  press_.animate_to(1.0);
  update();
}

void ZelviToggle::mousePressEvent(QMouseEvent*) {
  pressed_ = enabled_for_input();
  press_.animate_to(pressed_ ? 0.92 : 1.0);
  update();
}

// The press is cleared before the callback runs, so a set_value() from inside it meets a settled
// control. Releasing outside the toggle cancels the click.
void ZelviToggle::mouseReleaseEvent(QMouseEvent* event) {
  const bool was_pressed = pressed_;
  pressed_ = false;
  press_.animate_to(1.0);
  update();
  if (was_pressed && rect().contains(event->position().toPoint())) on_changed_(!value_);
}

void ZelviToggle::keyPressEvent(QKeyEvent* event) {
  if (enabled_for_input() && is_activation_key(event)) {
    on_changed_(!value_);
    return;
  }
  // The base class ignores the key, which lets it travel on to the parent; Enter takes this way
  // too, as only Space activates.
  QWidget::keyPressEvent(event);
}

void ZelviToggle::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  const ToggleGeometry g = toggle_geometry(value_, compact_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!enabled_for_input()) painter.setOpacity(0.5);
  const QRectF track(0, 0, scale_.exact(g.width), scale_.exact(g.height));
  const double on = position_.value();
  // The track blends from the off to the on colour along with the thumb, and hovering shifts both
  // ends of the blend.
  fill_rounded(painter, track, track.height() / 2,
               lerp_color(toggle_track_color(c, false, hovered_), toggle_track_color(c, true, hovered_), on));
  // The press shrinks the thumb about its centre, which is computed from the unshrunk size: at
  // full size 18 * 0.92 = 16.56 across, still centred 11 below the top.
  const double d = scale_.exact(g.thumb) * press_.value();
  const QPointF center(scale_.exact(shown_thumb_left() + g.thumb / 2), scale_.exact(2 + g.thumb / 2));
  const QRectF thumb(center.x() - d / 2, center.y() - d / 2, d, d);
  // The shadow does not blend: it switches to the brand tint once the thumb is halfway.
  const Shadow shadow = on >= 0.5 ? Shadow{with_opacity(c.brand, 0.28), 0.5, 3, 0} : Shadow{0x1F000000, 0.5, 2, 0};
  paint_shadow(painter, thumb, d / 2, shadow, scale_.factor());
  fill_rounded(painter, thumb, d / 2, 0xFFFFFFFF);
}

ZelviCheckbox::ZelviCheckbox(bool value, std::function<void(bool)> on_changed, std::optional<QString> label,
                             ZelviCheckboxSize size, const Scale& scale, QWidget* parent)
    : QWidget(parent),
      value_(value),
      on_changed_(std::move(on_changed)),
      label_(std::move(label)),
      size_(size),
      scale_(scale) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Needs label_, size_ and scale_ already set, since sizeHint() measures the label. The size is
  // fixed here for good, so a changed label would need a new measurement.
  setFixedSize(sizeHint());
  describe();
}

void ZelviCheckbox::describe() {
  describe_accessible(*this, AccessibleSpec(AccessibleRole::check_box, label_.value_or(QString()))
                                 .with_checked(value_)
                                 .with_enabled(static_cast<bool>(on_changed_))
                                 .leaf());
}

void ZelviCheckbox::set_value(bool value) {
  value_ = value;
  describe();
  update();
}

double ZelviCheckbox::box_side() const noexcept { return size_ == ZelviCheckboxSize::md ? 16 : 14; }

// The box has 4 on either side, and a label adds a gap of 8 and its own width. For md that makes
// 32 plus the text, of which 4 + 16 + 8 = 28 lie before it and 4 after. The font must match the
// one in paintEvent(), or the label is cut off or leaves a gap.
QSize ZelviCheckbox::sizeHint() const {
  double width = box_side() + 8;
  if (label_) {
    const QFont font =
        TextStyle{size_ == ZelviCheckboxSize::md ? 12.5 : 12.0, 400, std::nullopt, std::nullopt, 0}.font(scale_);
    // The advance is measured with the scaled font, so it is divided back to unscaled units before
    // scale_.size() scales the whole width.
    width += 8 + QFontMetricsF(font).horizontalAdvance(*label_) / scale_.factor();
  }
  return scale_.size(std::ceil(width), box_side() + 4);
}

void ZelviCheckbox::mousePressEvent(QMouseEvent* event) {
  // The press is ours even though the change waits for the release: left
  // unaccepted it would travel on to whatever lies behind (an overlay closes).
  event->accept();
  pressed_ = event->button() == Qt::LeftButton;
}

void ZelviCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Taking and clearing the press in one step means one press gives at most one change. The test
  // covers the whole widget, so a click on the label counts as well.
  const bool was_pressed = std::exchange(pressed_, false);
  if (was_pressed && rect().contains(event->position().toPoint()) && on_changed_) on_changed_(!value_);
}

void ZelviCheckbox::keyPressEvent(QKeyEvent* event) {
  if (is_activation_key(event) && on_changed_) {
    on_changed_(!value_);
    return;
  }
  QWidget::keyPressEvent(event);
}

void ZelviCheckbox::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = scale_.exact(box_side());
  // The left offset of 4 is half of the 8 that sizeHint() adds around the box.
  const QRectF box(scale_.exact(4), (height() - side) / 2, side, side);
  const double radius = scale_.exact(3.5);
  if (value_) {
    fill_rounded(painter, box, radius, c.brand);
    const double glyph = scale_.exact(size_ == ZelviCheckboxSize::md ? 11.5 : 10);
    paint_icon(painter, ZelviIcons::check,
               QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph), Qt::white);
  } else {
    // A faint copy half a unit lower is painted first and shows as a soft edge under the empty
    // box.
    fill_rounded(painter, box.translated(0, scale_.exact(0.5)), radius, with_opacity(c.divider, 0.4));
    fill_rounded(painter, box, radius, c.surface);
    outline_rounded(painter, box, radius, c.border_strong, scale_.exact(1));
  }
  if (label_) {
    const TextStyle style{size_ == ZelviCheckboxSize::md ? 12.5 : 12.0, 400, std::nullopt, std::nullopt,
                          c.text_primary};
    painter.setFont(style.font(scale_));
    painter.setPen(to_qcolor(style.color));
    painter.drawText(QRectF(box.right() + scale_.exact(8), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     *label_);
  }
}

ZelviSlider::ZelviSlider(ZelviSliderOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Leaves room for the halo, which reaches 6 beyond the thumb: a radius of 8 gives a height of
  // 28.
  setFixedHeight(scale_.px(2 * (options_.thumb_radius + 6)));
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// Stored as given, neither snapped nor clamped; paintEvent() holds the drawn position to the
// track.
void ZelviSlider::set_value(double value) {
  options_.value = value;
  update();
}

QSize ZelviSlider::sizeHint() const { return {scale_.px(200), scale_.px(2 * (options_.thumb_radius + 6))}; }

// Both ends are inset by the halo's radius, so the halo still fits inside the widget at the lowest
// and highest value.
double ZelviSlider::track_left() const noexcept { return scale_.exact(options_.thumb_radius + 6); }
double ZelviSlider::track_right() const noexcept { return width() - scale_.exact(options_.thumb_radius + 6); }

// Positions beyond the track give min or max, so a drag may run past the ends. With a track from
// 14 to 214 and a range of 0 to 100 in 10 divisions, x = 64 is a quarter of the way, 25, which
// snaps to 30 because halves round up here.
double ZelviSlider::value_at(double x) const noexcept {
  // Held to at least 1 so that a widget narrower than its two insets does not divide by zero or a
  // negative width.
  const double span = std::max(1.0, track_right() - track_left());
  const double fraction = std::clamp((x - track_left()) / span, 0.0, 1.0);
  return snap_slider_value(options_.min + fraction * (options_.max - options_.min), options_.min, options_.max,
                           options_.divisions);
}

// The thumb stays where it is until the owner passes the value back through set_value().
void ZelviSlider::report(double x) {
  if (options_.on_changed) options_.on_changed(value_at(x));
}

void ZelviSlider::mousePressEvent(QMouseEvent* event) {
  dragging_ = true;
  // A press anywhere on the widget jumps to that value; the thumb itself need not be hit.
  report(event->position().x());
  update();
}

void ZelviSlider::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking delivers moves with no button held, so dragging_ is what keeps mere hovering
  // from changing the value.
  if (dragging_) report(event->position().x());
}

void ZelviSlider::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  update();
}

void ZelviSlider::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ZelviSlider::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void ZelviSlider::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double middle = height() / 2.0;
  const double track = scale_.exact(options_.track_height);
  // An empty range would divide by zero; a span of 1 puts a value equal to min at the left end.
  const double span = options_.max > options_.min ? options_.max - options_.min : 1;
  const double fraction = std::clamp((options_.value - options_.min) / span, 0.0, 1.0);
  const double x = track_left() + fraction * (track_right() - track_left());
  fill_rounded(painter, QRectF(track_left(), middle - track / 2, track_right() - track_left(), track), track / 2,
               c.divider);
  // Painted over the full track, from its left end to the thumb's centre; the thumb then covers
  // the join.
  fill_rounded(painter, QRectF(track_left(), middle - track / 2, x - track_left(), track), track / 2, c.brand);
  const double r = scale_.exact(options_.thumb_radius);
  if (hovered_ || dragging_ || hasFocus()) {
    const double halo = r + scale_.exact(6);
    fill_rounded(painter, QRectF(x - halo, middle - halo, 2 * halo, 2 * halo), halo, with_opacity(c.brand, 0.08));
  }
  const QRectF thumb(x - r, middle - r, 2 * r, 2 * r);
  paint_shadow(painter, thumb.translated(0, scale_.exact(0.5)), r, Shadow{0x33000000, 0, 3, 0}, scale_.factor());
  fill_rounded(painter, thumb, r, 0xFFFFFFFF);
  outline_rounded(painter, thumb, r, c.border, scale_.exact(0.5));
}

// Builds one child node per segment, at the same index in nodes_ as in segments_; describe() and
// resizeEvent() rely on that match. The nodes are children of the control, so Qt deletes them with
// it.
ZelviSegmented::ZelviSegmented(std::vector<Segment> segments, QString selected,
                               std::function<void(const QString&)> on_changed, const Scale& scale, QWidget* parent)
    : QWidget(parent),
      segments_(std::move(segments)),
      selected_(std::move(selected)),
      on_changed_(std::move(on_changed)),
      scale_(scale) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(scale_.px(34));
  setCursor(Qt::PointingHandCursor);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    auto* node = new SegmentNode(this);  // drawn by the control; read by assistive technology
    // The nodes lie over the segments and would otherwise take the clicks meant for the control.
    node->setAttribute(Qt::WA_TransparentForMouseEvents);
    node->setObjectName(QStringLiteral("segment_%1").arg(i));
    nodes_.push_back(node);
  }
  // Has to follow the loop, as it indexes nodes_ for every segment.
  describe();
}

// In a segment, first is the id compared with selected_ and reported to the callback, and second
// is the label shown and read out.
void ZelviSegmented::describe() {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    describe_accessible(*nodes_[i], AccessibleSpec(AccessibleRole::button, segments_[i].second)
                                        .with_checked(segments_[i].first == selected_)
                                        .with_enabled(static_cast<bool>(on_changed_)));
  }
}

void ZelviSegmented::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Segment widths depend on the control's width, so the nodes are placed again on each resize to
  // stay over what is drawn.
  for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->setGeometry(segment_rect(i).toRect());
}

// An id that matches no segment is accepted and leaves the control without a pill.
void ZelviSegmented::set_selected(QString selected) {
  selected_ = std::move(selected);
  describe();
  update();
}

QSize ZelviSegmented::sizeHint() const {
  return {scale_.px(80.0 * static_cast<double>(std::max<std::size_t>(1, segments_.size()))), scale_.px(34)};
}

// The segments share the width inside an inset of 3. At scale 1, a width of 246 with three
// segments gives 80 each, and index 1 starts at 83. Counting at least one segment avoids a
// division by zero when there are none.
QRectF ZelviSegmented::segment_rect(std::size_t index) const {
  const double inset = scale_.exact(3);
  const double each = (width() - 2 * inset) / static_cast<double>(std::max<std::size_t>(1, segments_.size()));
  return {inset + each * static_cast<double>(index), inset, each, height() - 2 * inset};
}

std::optional<std::size_t> ZelviSegmented::selected_index() const {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].first == selected_) return i;
  }
  return std::nullopt;
}

// Nothing is returned for the inset around the segments. Neighbours share an edge and
// QRectF::contains() includes edges, so a point exactly on it goes to the left one.
std::optional<std::size_t> ZelviSegmented::segment_at(QPointF point) const {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segment_rect(i).contains(point)) return i;
  }
  return std::nullopt;
}

void ZelviSegmented::mousePressEvent(QMouseEvent* event) {
  // Taken here, acted on at the release (as the checkbox does).
  event->accept();
  pressed_ = event->button() == Qt::LeftButton ? segment_at(event->position()) : std::nullopt;
}

void ZelviSegmented::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const auto pressed = std::exchange(pressed_, std::nullopt);
  const auto released = segment_at(event->position());
  // Equality with a set pressed_ proves that released holds an index too, so it can be
  // dereferenced. Sliding to another segment before the release cancels the click, while clicking
  // the one already selected still reports its id.
  if (pressed && released == pressed && on_changed_) on_changed_(segments_[*released].first);
}

void ZelviSegmented::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  const bool dark = brightness_of(this) == Brightness::dark;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(10), c.fill);
  // The pill goes down before the labels so that the text stays on top. It has a shadow in the
  // light theme only; in the dark one a lighter fill sets it apart.
  if (const auto index = selected_index()) {
    const QRectF pill = segment_rect(*index);
    if (!dark) paint_shadow(painter, pill, scale_.exact(8), Shadow{0x14000000, 1, 3, 0}, scale_.factor());
    fill_rounded(painter, pill, scale_.exact(8), dark ? c.border_strong : c.surface);
  }
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const bool selected = segments_[i].first == selected_;
    const TextStyle style{12, selected ? 500 : 400, 0.0, 1.45, selected ? c.text_primary : c.text_secondary};
    QFont font = style.font(scale_);
    const QRectF box = segment_rect(i).adjusted(scale_.exact(6), 0, -scale_.exact(6), 0);
    // Too long a label is scaled down to fit.
    const double natural = QFontMetricsF(font).horizontalAdvance(segments_[i].second);
    // A label 100 wide in a box of 80 turns a 20 pixel font into 16. The result is cut down to a
    // whole pixel, so it does not round up past the box, and held to at least 1 because QFont
    // rejects a size of zero.
    if (natural > box.width() && natural > 0) {
      font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * box.width() / natural)));
    }
    painter.setFont(font);
    painter.setPen(to_qcolor(style.color));
    painter.drawText(box, Qt::AlignCenter, segments_[i].second);
  }
}

}  // namespace design_system

#include "selection_controls.moc"
