/*
 * Paints cards, badges and loading lines with QPainter, and builds the empty block from child
 * widgets. The free functions at the top choose the colours from the scheme. Measuring and
 * painting are separate passes: heightForWidth and sizeHint work out the room, and paintEvent lays
 * the text out again, so a padding, font or gap has to change in both. Mouse handlers only store
 * hover and press flags and call update(), and the next paint reads them; the callbacks in the
 * options decide whether a stat card or a badge reacts to the pointer.
 */
#include "design_system/widgets/cards.hpp"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "design_system/animation.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/text/cut_text.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

namespace {

// The empty block fades in once when it first shows.
constexpr std::chrono::milliseconds empty_state_entrance{320};

}  // namespace

// Only the neutral tone has an outline, which HintCard::paintEvent draws when the third value is
// set. The second value colours the icon alone; the texts use the scheme's text colours.
ToneColors hint_colors(HintTone tone, const ZelviColorScheme& c) noexcept {
  switch (tone) {
    case HintTone::neutral: return {c.fill, c.text_secondary, c.border};
    case HintTone::info: return {c.brand_soft, c.brand, std::nullopt};
    case HintTone::warning: return {c.warning_soft, c.warning, std::nullopt};
    case HintTone::danger: return {c.danger_soft, c.danger, std::nullopt};
    case HintTone::success: return {c.success_soft, c.success, std::nullopt};
  }
  return {c.fill, c.text_secondary, c.border};
}

ToneColors badge_colors(ZelviBadgeTone tone, const ZelviColorScheme& c) noexcept {
  switch (tone) {
    case ZelviBadgeTone::neutral: return {c.fill, c.text_secondary, std::nullopt};
    case ZelviBadgeTone::primary: return {c.brand_soft, c.brand, std::nullopt};
    case ZelviBadgeTone::success: return {c.success_soft, c.success, std::nullopt};
    case ZelviBadgeTone::warning: return {c.warning_soft, c.warning, std::nullopt};
    case ZelviBadgeTone::danger: return {c.danger_soft, c.danger, std::nullopt};
  }
  return {c.fill, c.text_secondary, std::nullopt};
}

Argb stat_value_color(const QString& value, StatTone tone, const ZelviColorScheme& c) noexcept {
  // The exact text is compared, so "0" turns grey under any tone while "0%" keeps its tone.
  // StatCard paints its icon in this colour too.
  if (value == QStringLiteral("0")) return c.text_secondary;
  switch (tone) {
    case StatTone::primary: return c.brand;
    case StatTone::warning: return c.warning;
    case StatTone::danger: return c.danger;
    case StatTone::neutral:
    case StatTone::unused: return c.text_primary;
  }
  return c.text_primary;
}

Argb sync_dot_color(SyncState state, const ZelviColorScheme& c) noexcept {
  switch (state) {
    case SyncState::synced: return c.success;
    case SyncState::syncing: return c.brand;
    case SyncState::offline: return c.text_secondary;
    case SyncState::error: return c.danger;
    case SyncState::attention: return c.warning;
    case SyncState::local_only: return c.text_tertiary;
  }
  return c.text_tertiary;
}

std::vector<double> skeleton_line_widths(int count) {
  // A width of 0 stands for the full width, which paintEvent fills in. A count of 6 gives 0, 0,
  // 220, 180, 120, 200, as lines past the table are 200 wide; zero or less gives an empty list.
  static constexpr double widths[] = {0, 0, 220, 180, 120};
  std::vector<double> out;
  for (int i = 0; i < count; ++i) out.push_back(i < 5 ? widths[i] : 200);
  return out;
}

QString compact_hint_text(const std::optional<QString>& title, const QString& body) {
  QString text = title.value_or(QString());
  // HintCard::paintEvent colours exactly three characters after the title, so this separator must
  // stay three long. It needs both a title and a body: "Sync" and "Paused" give "Sync · Paused",
  // while "Sync" alone stays as it is.
  if (title && !body.isEmpty()) text += QString::fromUtf8(" \u00B7 ");
  return text + body;
}

ZelviCard::ZelviCard(const Scale& scale, bool compact, double radius, QWidget* parent)
    : QWidget(parent), scale_(scale), radius_(radius) {
  auto* layout = new QVBoxLayout(this);
  const double spacing = compact ? 14 : 18;
  layout->setContentsMargins(scale_.margins(spacing, spacing, spacing, spacing));
}

void ZelviCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fill_rounded(painter, rect(), scale_.exact(radius_), zelvi(this).surface);
}

StatCard::StatCard(StatCardOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  // on_tap alone makes the card a control: without it there is no pointing hand and no button
  // role, and the enter and press handlers leave their flags false.
  setAttribute(Qt::WA_Hover, static_cast<bool>(options_.on_tap));
  if (options_.on_tap) {
    setCursor(Qt::PointingHandCursor);
    describe_accessible(*this, AccessibleSpec(AccessibleRole::button, options_.label + ' ' + options_.value).leaf());
  }
}

Argb StatCard::background() const noexcept {
  const ZelviColorScheme& c = zelvi(this);
  if (!options_.on_tap) return c.surface;
  // Pressed is tested first because both flags are set while a button is held over the card.
  return pressed_ ? c.fill : hovered_ ? c.hover : c.surface;
}

namespace {

const TextStyle stat_label_style{12, 500, std::nullopt, 1.4, 0};
const TextStyle stat_caption_style{11, 400, std::nullopt, 1.4, 0};

// Whether `text` wraps at word boundaries within `width`: no word of it is
// wider than that.
bool words_fit(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  bool fits = true;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Setting the width fills the line with text, so it has to come before the measuring. WordWrap
    // does not split a word, so one 90 wide at a width of 80 reports 90, more than 80.5, and does
    // not fit. The floor of 1 serves the layout only; the comparison uses the real width.
    line.setLineWidth(std::max(1.0, width));
    if (line.naturalTextWidth() > width + 0.5) fits = false;
  }
  layout.endLayout();
  return fits;
}

// A word wider than the card breaks inside rather than being cut.
int stat_wrap(const QString& text, const QFont& font, double width) {
  // stat_text_height measures with this flag and paintEvent draws with it, so both break the lines
  // alike.
  return words_fit(text, font, width) ? Qt::TextWordWrap : Qt::TextWrapAnywhere;
}

// At least one line of `style`; more where `text` wraps at `width`.
double stat_text_height(const QString& text, const TextStyle& style, const Scale& scale, double width) {
  const QFont font = style.font(scale);
  // The box is a million high so that only the width limits the text. One line of the style is the
  // least returned, even for an empty text.
  const QRectF box =
      QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), stat_wrap(text, font, width), text);
  return std::max(scale.exact(style.line_pixels()), box.height());
}

}  // namespace

// The icon gives its place up where a word of the label would not fit
// beside it (a narrow window, a large zoom).
bool StatCard::shows_icon(int width) const {
  if (!options_.icon) return false;
  const double inner = width - 2 * scale_.exact(16);
  // The icon takes 14 and its gap 6. Before scaling, a card 160 wide has 160 - 32 = 128 inside its
  // padding and 108 beside the icon, so a label word wider than that drops the icon.
  return words_fit(options_.label, stat_label_style.font(scale_), inner - scale_.exact(14 + 6));
}

double StatCard::label_room(int width) const {
  const double inner = width - 2 * scale_.exact(16);
  // heightForWidth and paintEvent both ask here, so the label is drawn at the width it was
  // measured for.
  return shows_icon(width) ? inner - scale_.exact(14 + 6) : inner;
}

// The label and the caption wrap where the card is narrow (a long Chinese
// caption in a two-column grid), so the card grows instead of cutting them.
int StatCard::heightForWidth(int width) const {
  const double inner = width - 2 * scale_.exact(16);
  // From the top: padding 16, the label, a gap of 8, the value's 28 and padding 16. A caption adds
  // a gap of 8 and uses the full inner width, as the icon stands only in the label's row.
  // paintEvent moves y down by the same steps.
  double height = scale_.exact(16) + stat_text_height(options_.label, stat_label_style, scale_, label_room(width)) +
                  scale_.exact(8 + 28 + 16);
  if (options_.caption)
    height += scale_.exact(8) + stat_text_height(*options_.caption, stat_caption_style, scale_, inner);
  return static_cast<int>(std::ceil(height));
}

QSize StatCard::sizeHint() const { return {scale_.px(160), heightForWidth(scale_.px(160))}; }

void StatCard::enterEvent(QEnterEvent*) {
  hovered_ = static_cast<bool>(options_.on_tap);
  update();
}

void StatCard::leaveEvent(QEvent*) {
  // The press is forgotten too, so a release that follows a leave is not a tap.
  hovered_ = pressed_ = false;
  update();
}

void StatCard::mousePressEvent(QMouseEvent*) {
  pressed_ = static_cast<bool>(options_.on_tap);
  update();
}

void StatCard::mouseReleaseEvent(QMouseEvent* event) {
  // Decided before pressed_ is cleared. The release must land inside the card, so dragging off it
  // cancels the tap. pressed_ becomes true only where on_tap is set, which is why the callback is
  // called below without a check.
  const bool tap = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  update();
  if (tap) options_.on_tap();
}

void StatCard::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(12), background());
  const Argb value_color = stat_value_color(options_.value, options_.tone, c);
  const double pad = scale_.exact(16);
  const double inner = width() - 2 * pad;
  double y = pad;
  const double label_line = scale_.exact(stat_label_style.line_pixels());
  const double label_height = stat_text_height(options_.label, stat_label_style, scale_, label_room(width()));
  const QFont label_font = stat_label_style.font(scale_);
  painter.setFont(label_font);
  painter.setPen(to_qcolor(c.text_secondary));
  const double room = label_room(width());
  painter.drawText(QRectF(pad, y, room, label_height),
                   Qt::AlignLeft | Qt::AlignVCenter | stat_wrap(options_.label, label_font, room), options_.label);
  if (shows_icon(width())) {
    // The icon is centred on the first line of the label, not on its whole height, so it stays at
    // the top when the label wraps.
    const double side = scale_.exact(14);
    paint_icon(painter, *options_.icon, QRectF(width() - pad - side, y + (label_line - side) / 2, side, side),
               to_qcolor(value_color));
  }
  y += label_height + scale_.exact(8);
  const QFont value_font = TextStyle{28, 600, -0.8, 1.0, value_color}.font(scale_);
  painter.setFont(value_font);
  painter.setPen(to_qcolor(value_color));
  painter.drawText(QRectF(pad, y, inner, scale_.exact(28)), Qt::AlignLeft | Qt::AlignVCenter, options_.value);
  y += scale_.exact(28);
  if (options_.caption) {
    y += scale_.exact(8);
    const QFont caption_font = stat_caption_style.font(scale_);
    painter.setFont(caption_font);
    painter.setPen(to_qcolor(options_.caption_color.value_or(c.text_secondary)));
    painter.drawText(QRectF(pad, y, inner, stat_text_height(*options_.caption, stat_caption_style, scale_, inner)),
                     Qt::AlignLeft | Qt::AlignVCenter | stat_wrap(*options_.caption, caption_font, inner),
                     *options_.caption);
  }
}

namespace {

// Height of `text` wrapped at `width`.
double wrapped_height(const QString& text, const QFont& font, double width, double line_height) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  // Lines are counted and multiplied rather than their natural heights summed, so three lines at
  // 18 make 54 in any font. Each line needs its width set before the next createLine, which goes
  // on where the last one ended.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines * line_height;
}

// `text` wrapped at `width` as wrapped_height counts it, from `origin` down.
void draw_wrapped_hint_text(QPainter& painter, const QString& text, const QFont& font, QPointF origin, double width,
                            double line_height) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Centres the line in its slot: a natural height of 15 in a line height of 18 starts 1.5 down.
    // Slots advance by line_height alone, so the text ends where wrapped_height says it does.
    line.setPosition(QPointF(0, y + (line_height - line.height()) / 2));
    y += line_height;
  }
  layout.endLayout();
  layout.draw(&painter, origin);
}

}  // namespace

HintCard::HintCard(HintCardOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Layouts ask heightForWidth only when the policy carries this flag. Without it the fixed
  // vertical policy would hold the card at the height sizeHint works out for a width of 320.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Padding, icon and gap: 34 when compact, 38 otherwise. paintEvent repeats the 12 and the icon
// sizes, which must agree with these.
double HintCard::text_left() const { return options_.compact ? scale_.exact(12 + 14 + 8) : scale_.exact(12 + 16 + 10); }

int HintCard::heightForWidth(int width) const {
  // A compact card 320 wide leaves 320 - 34 - 12 = 274 for the text, before scaling. The floor of
  // 1 covers a card narrower than its own padding.
  const double room = std::max(1.0, width - text_left() - scale_.exact(12));
  // Top and bottom padding together; paintEvent starts at half of it, 8 or 12.
  const double vertical = options_.compact ? 16 : 24;
  double height = scale_.exact(vertical);
  if (options_.compact) {
    const TextStyle style{12, 400, std::nullopt, 1.5, 0};
    height += wrapped_height(compact_hint_text(options_.title, options_.body), style.font(scale_), room,
                             scale_.exact(style.line_pixels()));
  } else {
    // A long title (a notice's whole sentence) wraps rather than being cut.
    if (options_.title) {
      const TextStyle title{13, 600, -0.1, 1.35, 0};
      height += wrapped_height(*options_.title, title.font(scale_), room, scale_.exact(title.line_pixels())) +
                scale_.exact(2);
    }
    if (!options_.body.isEmpty()) {
      const TextStyle body{12, 400, std::nullopt, 1.5, 0};
      height += wrapped_height(options_.body, body.font(scale_), room, scale_.exact(body.line_pixels()));
    }
  }
  return static_cast<int>(std::ceil(height));
}

QSize HintCard::sizeHint() const { return {scale_.px(320), heightForWidth(scale_.px(320))}; }

void HintCard::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  const ToneColors tone = hint_colors(options_.tone, c);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(10), tone.background);
  if (tone.border) outline_rounded(painter, rect(), scale_.exact(10), *tone.border, scale_.exact(1));
  const double top = scale_.exact(options_.compact ? 8 : 12);
  const double icon = scale_.exact(options_.compact ? 14 : 16);
  paint_icon(painter, options_.icon, QRectF(scale_.exact(12), top + scale_.exact(options_.compact ? 2 : 1), icon, icon),
             to_qcolor(tone.foreground));
  const double left = text_left();
  const double room = width() - left - scale_.exact(12);
  if (options_.compact) {
    const TextStyle style{12, 400, std::nullopt, 1.5, c.text_secondary};
    QTextLayout layout(compact_hint_text(options_.title, options_.body), style.font(scale_));
    QList<QTextLayout::FormatRange> formats;
    if (options_.title) {
      QTextCharFormat title;
      title.setForeground(to_qcolor(c.text_primary));
      title.setFontWeight(600);
      // The ranges index into the joined text and rest on the order compact_hint_text builds. For
      // "Sync" and "Paused" the title covers 0 to 4, the separator 4 to 7 and the body 7 to 13.
      formats.push_back({0, static_cast<int>(options_.title->size()), title});
      if (!options_.body.isEmpty()) {
        QTextCharFormat dot;
        dot.setForeground(to_qcolor(c.text_tertiary));
        formats.push_back({static_cast<int>(options_.title->size()), 3, dot});
      }
    }
    QTextCharFormat body;
    body.setForeground(to_qcolor(c.text_secondary));
    // Counted back from the end, so it holds with or without a title and separator; with neither
    // it is 0.
    const int body_start = static_cast<int>(layout.text().size() - options_.body.size());
    formats.push_back({body_start, static_cast<int>(options_.body.size()), body});
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(room);
      line.setPosition(QPointF(0, y));
      y += scale_.exact(style.line_pixels());
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(left, top));
    return;
  }
  double y = top;
  if (options_.title) {
    const TextStyle title{13, 600, -0.1, 1.35, c.text_primary};
    painter.setFont(title.font(scale_));
    painter.setPen(to_qcolor(title.color));
    const QFont font = title.font(scale_);
    const double line = scale_.exact(title.line_pixels());
    draw_wrapped_hint_text(painter, *options_.title, font, QPointF(left, y), room, line);
    // Takes the same font, room and line height as the drawing above, so the body starts 2 below
    // the last title line.
    y += wrapped_height(*options_.title, font, room, line) + scale_.exact(2);
  }
  if (!options_.body.isEmpty()) {
    const TextStyle body{12, 400, std::nullopt, 1.5, c.text_secondary};
    painter.setFont(body.font(scale_));
    painter.setPen(to_qcolor(body.color));
    painter.drawText(QRectF(left, y, room, height() - y), Qt::TextWordWrap, options_.body);
  }
}

ZelviBadge::ZelviBadge(ZelviBadgeOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  // Without tracking, Qt sends move events only while a button is held, and the close chip could
  // not light up on hover.
  setMouseTracking(static_cast<bool>(options_.on_close));
  // The size is taken once, from the options and scale initialised above; nothing here resizes the
  // badge later.
  setFixedSize(sizeHint());
}

QSize ZelviBadge::sizeHint() const {
  const QFont font = TextStyle{font_size(), 600, 0.1, std::nullopt, 0}.font(scale_);
  double width = scale_.exact(8) + QFontMetricsF(font).horizontalAdvance(options_.label);
  if (options_.icon) width += scale_.exact(font_size() + 1 + 4);
  // The close chip takes a gap of 4, its side of 14 and a margin of 2; close_chip() counts the
  // last two back from the right edge. Without a chip the right padding is 8, like the left.
  width += options_.on_close ? scale_.exact(4 + 14 + 2) : scale_.exact(8);
  // The font's own height wins where it is more than 16 or 20, so the label is not cut.
  const double height = std::max(scale_.exact(options_.small ? 16 : 20), QFontMetricsF(font).height());
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF ZelviBadge::close_chip() const {
  // An empty rectangle contains no point, so the mouse handlers need no check of on_close, and
  // paintEvent stops at isEmpty().
  if (!options_.on_close) return {};
  const double side = scale_.exact(14);
  return {width() - scale_.exact(2) - side, (height() - side) / 2, side, side};
}

void ZelviBadge::mouseMoveEvent(QMouseEvent* event) {
  chip_hovered_ = close_chip().contains(event->position());
  setCursor(chip_hovered_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void ZelviBadge::leaveEvent(QEvent*) {
  // No move event follows once the pointer is outside, so the highlight has to be cleared here.
  chip_hovered_ = false;
  update();
}

void ZelviBadge::mouseReleaseEvent(QMouseEvent* event) {
  if (close_chip().contains(event->position())) options_.on_close();
}

void ZelviBadge::paintEvent(QPaintEvent*) {
  const ToneColors tone = badge_colors(options_.tone, zelvi(this));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), height() / 2.0, tone.background);
  double x = scale_.exact(8);
  if (options_.icon) {
    const double side = scale_.exact(font_size() + 1);
    paint_icon(painter, *options_.icon, QRectF(x, (height() - side) / 2, side, side), to_qcolor(tone.foreground));
    x += side + scale_.exact(4);
  }
  painter.setFont(TextStyle{font_size(), 600, 0.1, std::nullopt, 0}.font(scale_));
  painter.setPen(to_qcolor(tone.foreground));
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, options_.label);
  const QRectF chip = close_chip();
  if (chip.isEmpty()) return;
  if (chip_hovered_) fill_rounded(painter, chip, chip.width() / 2, with_opacity(tone.foreground, 0.18));
  const double glyph = scale_.exact(8);
  paint_icon(painter, ZelviIcons::close,
             QRectF(chip.center().x() - glyph / 2, chip.center().y() - glyph / 2, glyph, glyph),
             to_qcolor(tone.foreground));
}

SyncStatusBadge::SyncStatusBadge(SyncState state, QString label, std::optional<QString> detail, const Scale& scale,
                                 QWidget* parent)
    : QWidget(parent), state_(state), label_(std::move(label)), detail_(std::move(detail)), scale_(scale) {
  setFixedHeight(scale_.px(18));
}

// sizeHint and paintEvent both ask here, so room is reserved for a detail only when it is painted.
// The local_only state hides a detail even if one was given.
bool SyncStatusBadge::shows_detail() const noexcept { return detail_ && state_ != SyncState::local_only; }

QSize SyncStatusBadge::sizeHint() const {
  const QFontMetricsF label(TextStyle{11, 500, std::nullopt, std::nullopt, 0}.font(scale_));
  double width = scale_.exact(6 + 6) + label.horizontalAdvance(label_);
  if (shows_detail()) width += scale_.exact(4) + label.horizontalAdvance(QString::fromUtf8("\u00B7 ") + *detail_);
  return {static_cast<int>(std::ceil(width)), scale_.px(18)};
}

void SyncStatusBadge::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double dot = scale_.exact(6);
  const QRectF dot_box(0, (height() - dot) / 2, dot, dot);
  const Argb color = sync_dot_color(state_, c);
  // The glow goes down first so that the solid dot covers its middle.
  paint_shadow(painter, dot_box, dot / 2, Shadow{with_opacity(color, 0.3), 0, 4, 0.5}, scale_.factor());
  fill_rounded(painter, dot_box, dot / 2, color);
  const double left = dot + scale_.exact(6);
  const double room = width() - left;
  const QFont label_font = TextStyle{11, 500, std::nullopt, std::nullopt, 0}.font(scale_);
  const QString detail = shows_detail() ? QString::fromUtf8("\u00B7 ") + *detail_ : QString();
  // Beside a detail the label may take two thirds of the room. At a width of 102, unscaled, the
  // dot and gap use 12 and leave 90, so a label wider than 60 is shortened.
  const double label_room = shows_detail() ? room * 2 / 3 : room;
  painter.setFont(label_font);
  painter.setPen(to_qcolor(c.text_secondary));
  const QString label = elide_text(*this, "label", QFontMetricsF(label_font), label_, label_room);
  painter.drawText(QRectF(left, 0, label_room, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  if (!shows_detail()) return;
  // Measured on the shortened label, not on label_room, so the detail follows right after what was
  // drawn and may use all the width that is left.
  const double detail_left = left + QFontMetricsF(label_font).horizontalAdvance(label) + scale_.exact(4);
  const QFont detail_font = TextStyle{11, 400, std::nullopt, std::nullopt, 0}.font(scale_);
  painter.setFont(detail_font);
  painter.setPen(to_qcolor(c.text_tertiary));
  painter.drawText(QRectF(detail_left, 0, width() - detail_left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elide_text(*this, "detail", QFontMetricsF(detail_font), detail, width() - detail_left));
}

namespace {

// The icon above the empty block's title. Its side is fixed at 56 and the corner radius is half
// the width, so the fill comes out as a circle. It looks the scheme up at each paint.
class EmptyDisc : public QWidget {
 public:
  EmptyDisc(ZelviIcons icon, const Scale& scale, QWidget* parent) : QWidget(parent), icon_(icon), scale_(scale) {
    setFixedSize(scale_.size(56, 56));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ZelviColorScheme& c = zelvi(this);
    QPainter painter(this);
    fill_rounded(painter, rect(), width() / 2.0, c.fill);
    const double side = scale_.exact(26);
    paint_icon(painter, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
               to_qcolor(c.text_secondary));
  }

 private:
  ZelviIcons icon_;
  Scale scale_;
};

}  // namespace

void ZelviEmptyState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the widget becomes visible again, so the flag keeps the
  // entrance to the first one.
  if (entered_) return;
  entered_ = true;
  play_entrance(*this, empty_state_entrance, Curve::EaseOutCubic);
}

ZelviEmptyState::ZelviEmptyState(ZelviIcons icon, QString title, std::optional<QString> message, QWidget* action,
                                 const Scale& scale, QWidget* parent)
    : QWidget(parent) {
  const ZelviColorScheme& c = zelvi(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // This stretch and the one after the column share the spare height, which keeps the column in
  // the vertical middle.
  outer->addStretch();
  auto* column = new QVBoxLayout;
  // The texts take the column's whole width (they centre their lines
  // themselves), so that they wrap at the width they are shown at; a
  // narrow list column gives them less room than the 256 of a wide pane.
  column->setContentsMargins(scale.margins(16, 0, 16, 0));
  column->setSpacing(0);
  column->addWidget(new EmptyDisc(icon, scale, this), 0, Qt::AlignHCenter);
  column->addSpacing(scale.px(16));
  auto* heading = new ZelviBalancedText(std::move(title), ZelviText::card_title(c), BalancedAlign::center, scale, this);
  heading->setObjectName("empty_title");
  column->addWidget(heading);
  if (message) {
    column->addSpacing(scale.px(4));
    auto* body = new ZelviBalancedText(std::move(*message), {13, 400, std::nullopt, 1.5, c.text_secondary},
                                       BalancedAlign::center, scale, this);
    body->setObjectName("empty_message");
    column->addWidget(body);
  }
  if (action != nullptr) {
    column->addSpacing(scale.px(16));
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  // Joining outer ties the column to this widget, so Qt makes the action a child of the block,
  // deleted along with it. A null action has added neither a widget nor its gap.
  outer->addLayout(column);
  outer->addStretch();
}

ZelviSkeletonLines::ZelviSkeletonLines(int count, const Scale& scale, QWidget* parent)
    : QWidget(parent), count_(count), scale_(scale), pulse_(*this) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

void ZelviSkeletonLines::showEvent(QShowEvent* event) {
  // The pulse is tied to visibility: started here and stopped in hideEvent, so it does not run on
  // behind a hidden widget.
  pulse_.start();
  QWidget::showEvent(event);
}

void ZelviSkeletonLines::hideEvent(QHideEvent* event) {
  pulse_.stop();
  QWidget::hideEvent(event);
}

// Lines are 12 high with 8 between them and none after the last: three take 36 + 16 = 52, and
// paintEvent puts them at 0, 20 and 40. The test on count_ avoids the -8 the formula would give
// for no lines.
QSize ZelviSkeletonLines::sizeHint() const { return scale_.size(260, count_ > 0 ? count_ * 12 + (count_ - 1) * 8 : 0); }

void ZelviSkeletonLines::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Argb color = pulse_.color(zelvi(this));
  double y = 0;
  for (double w : skeleton_line_widths(count_)) {
    // Other widths are capped at the widget's own, so in a widget 200 wide the 220 line is drawn
    // 200 wide at a scale of 1.
    const double width = w == 0 ? this->width() : std::min<double>(scale_.exact(w), this->width());
    fill_rounded(painter, QRectF(0, y, width, scale_.exact(12)), scale_.exact(6), color);
    y += scale_.exact(12 + 8);
  }
}

DividedRowsCard::DividedRowsCard(const Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

// The mark is a dynamic property, so any widget can be a row. paintEvent looks it up under the
// same name, and a row without a mark reads as false.
void DividedRowsCard::mark_divided(QWidget& row, bool divided) { row.setProperty("divided", divided); }

void DividedRowsCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), scale_.exact(12), scale_.exact(12));
  painter.fillPath(box, to_qcolor(zelvi(this).background_raised));
  painter.setPen(to_qcolor(zelvi(this).divider));
  // Only direct children count, because y() is relative to the parent: for a widget nested deeper
  // it would not be a position in this card. The line runs the full width at the row's top edge.
  for (auto* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->property("divided").toBool()) painter.drawLine(0, child->y(), width(), child->y());
}

}  // namespace design_system
