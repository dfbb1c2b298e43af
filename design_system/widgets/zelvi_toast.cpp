/*
 * Shows a message as a child widget floating over a page and takes it away again by timer, by
 * action or by replacement. The manager owns the life cycle: show() clears what is there, builds a
 * body, starts its entrance and the timer, and leave() lets it fade while hide() removes it at
 * once. The body measures, places and paints itself. Its measuring and its painting repeat the
 * same insets (14, disc, 10, text, then 16 or the action part), so a change to one has to be made
 * in the others.
 */
#include "design_system/widgets/zelvi_toast.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "design_system/animation.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_layout_tokens.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

namespace {

constexpr double max_pill_width = 400;
constexpr double disc = 16;
// The entrance and exit: a fade with a short rise from below.
constexpr std::chrono::milliseconds toast_motion{250};
constexpr double toast_rise = 12;

// One source for the font and line height, so that the measured size and the painted text agree.
TextStyle message_style() { return {12.5, 400, -0.1, 1.35, 0xFFFFFFFF}; }

// The message wrapped to at most two lines, the second cut with an
// ellipsis; or, `whole`, to as many as it takes.
QStringList wrapped_lines(const QString& text, const QFont& font, double width, bool whole) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == 1 && !whole) {
      // Takes all the text left from the second line's start, not just that line, so the ellipsis
      // appears exactly when something is cut; simplified() turns line breaks in the rest into
      // spaces.
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

Argb toast_disc_color(ToastTone tone, const ZelviColorScheme& colors) noexcept {
  switch (tone) {
    case ToastTone::success: return colors.success;
    case ToastTone::danger: return colors.danger;
    case ToastTone::info: return colors.brand;
    case ToastTone::warning: return colors.warning;
  }
  // Reached only by a value outside the enumerators; it gives the function a result on every path.
  return colors.success;
}

// page_alive_ watches the same widget as page_, because a reference cannot tell hide() that the
// page has been destroyed.
ToastManager::ToastManager(QWidget& page, app_core::time::TimerScheduler& timers, const Scale& scale)
    : page_(page), page_alive_(&page), timer_(timers), scale_(scale) {}

ToastManager::~ToastManager() { hide(); }

void ToastManager::show(const QString& message, ToastOptions options) {
  if (options.tone != ToastTone::danger) haptics_light();
  // An action needs both its label and its callback; with one of them absent the toast is built as
  // if neither had been given.
  if (!options.action_label || !options.on_action) {
    options.action_label.reset();
    options.on_action = nullptr;
  }
  hide();
  // Leaves before calling back, so a callback that shows another toast does not have that new one
  // dismissed by this leave().
  auto on_action = [this, callback = options.on_action] {
    leave();
    if (callback) callback();
  };
  current_ = new ToastBody(page_, message, options, scale_, std::move(on_action));
  current_->place();
  current_->show();
  current_->raise();
  play_entrance(*current_, toast_motion, Curve::EaseOutCubic, scale_.px(toast_rise));
  // The duration runs from the start of the entrance, so of the default 2000 ms up to 250 are
  // spent rising.
  timer_.start_once(options.duration, [this] { leave(); });
}

// The toast's own end (its time is up, its action was tapped): it fades
// out; a replacing toast removes the old one at once instead.
void ToastManager::leave() {
  timer_.cancel();
  if (!current_) return;
  QPointer<ToastBody> leaving = current_;
  current_ = nullptr;
  // Clicks during the fade pass through to the page and cannot trigger the action a second time.
  leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
  play_exit(*leaving, toast_motion, Curve::EaseInCubic, [leaving] {
    // A hide() during the fade may already have deleted the body, hence the guarded pointer.
    if (!leaving) return;
    leaving->hide();
    leaving->deleteLater();
  });
}

void ToastManager::error(const QString& message) {
  ToastOptions options;
  options.tone = ToastTone::danger;
  options.icon = ZelviIcons::alert;
  options.duration = std::chrono::seconds(4);
  show(message, std::move(options));
}

// Can be called with no toast up. Bodies still fading are no longer in current_, so they are
// looked up among the page's direct children. Deletion is deferred with deleteLater(), which lets
// this run from inside a body's own mouse handler.
void ToastManager::hide() {
  timer_.cancel();
  if (page_alive_) {
    // ToastBody has no meta-object of its own, so qobject_cast would take
    // every child widget of the page for a toast: its type is tested here.
    for (QWidget* child : page_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      auto* body = dynamic_cast<ToastBody*>(child);
      if (body != nullptr && body != current_) body->deleteLater();  // one still fading out
    }
  }
  if (current_) {
    current_->hide();
    current_->deleteLater();
    current_ = nullptr;
  }
}

ToastBody* ToastManager::current() const noexcept { return current_.data(); }

ToastBody::ToastBody(QWidget& page, const QString& message, const ToastOptions& options, const Scale& scale,
                     std::function<void()> on_action)
    : QWidget(&page),
      message_(message),
      tone_(options.tone),
      icon_(options.icon),
      action_(options.action_label),
      on_action_(std::move(on_action)),
      scale_(scale),
      whole_(options.whole_message) {
  setObjectName("zelvi_toast");
  // Watches the page so the toast can follow its size; Qt drops the filter when the body is
  // destroyed.
  page.installEventFilter(this);
}

// Sums the fixed parts first and gives the message what is left of max_width. At scale 1 without
// an action the fixed part is 14 + 16 + 10 + 16 = 56, so a limit of 352 leaves 296 for text. A
// short message shrinks the pill to its widest line.
QSize ToastBody::content_size(double max_width) const {
  const QFont font = message_style().font(scale_);
  const QFontMetricsF metrics(font);
  const double right = has_action() ? 6 : 16;
  double fixed = scale_.exact(14 + disc + 10 + right);
  if (action_) fixed += scale_.exact(12 + 1 + 24) + metrics.horizontalAdvance(*action_);
  const double text_room = std::max(0.0, max_width - fixed);
  const QStringList lines = wrapped_lines(message_, font, text_room, whole_);
  double text_width = 0;
  for (const QString& line : lines) text_width = std::max(text_width, metrics.horizontalAdvance(line));
  const double line_height = scale_.exact(message_style().line_pixels());
  const double height = std::max(scale_.exact(disc), line_height * std::max<qsizetype>(1, lines.size()));
  // Rounded up, since rounding down would leave the text less room than it was measured with and
  // could wrap it again.
  return {static_cast<int>(std::ceil(fixed + std::min(text_width, text_room))),
          static_cast<int>(std::ceil(height + scale_.exact(20)))};
}

// Keeps 24 free on both sides and 16 below, at scale 1. A page 360 wide gives room for 312, while
// one 800 wide is held to the 400 maximum. Needs the parent page, whose current size it reads.
void ToastBody::place() {
  const QWidget& page = *parentWidget();
  const double room = page.width() - scale_.exact(48);
  const QSize size = content_size(std::min(scale_.exact(max_pill_width), room));
  resize(size);
  move((page.width() - size.width()) / 2, page.height() - scale_.px(16) - size.height());
}

// Only reacts to the page's resize and passes the event on, so the page still handles it.
bool ToastBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// Wraps again from the present geometry, with the same left and right edges as paintEvent, and so
// returns what is drawn.
QStringList ToastBody::lines() const {
  const double text_left = scale_.exact(14 + disc + 10);
  const double text_right = action_ ? action_box().left() - scale_.exact(12 + 1) : rect().width() - scale_.exact(16);
  return wrapped_lines(message_, message_style().font(scale_), text_right - text_left, whole_);
}

// Serves as both the painted place and the hit area of the action. It is measured at weight 500,
// the weight it is drawn in, with 12 on either side of the label and 4 above and below; without an
// action it is an empty rectangle.
QRectF ToastBody::action_box() const {
  if (!action_) return {};
  const QFontMetricsF metrics(message_style().with_weight(500).font(scale_));
  const double width = metrics.horizontalAdvance(*action_) + scale_.exact(24);
  const double height = metrics.height() + scale_.exact(8);
  return {rect().width() - scale_.exact(6) - width, (rect().height() - height) / 2, width, height};
}

void ToastBody::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& colors = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // A pill, or a card with round corners for a message of many lines.
  fill_rounded(painter, box, whole_ ? std::min(box.height() / 2, scale_.exact(18)) : box.height() / 2, colors.ink);
  const double middle = box.center().y();
  const double side = scale_.exact(disc);
  const QRectF disc_box(scale_.exact(14), middle - side / 2, side, side);
  fill_rounded(painter, disc_box, side / 2, toast_disc_color(tone_, colors));
  const double glyph = scale_.exact(10);
  paint_icon(painter, icon_, QRectF(disc_box.center().x() - glyph / 2, middle - glyph / 2, glyph, glyph), Qt::white);
  const QFont font = message_style().font(scale_);
  const double text_left = disc_box.right() + scale_.exact(10);
  const QRectF action = action_box();
  const double text_right = action_ ? action.left() - scale_.exact(12 + 1) : box.right() - scale_.exact(16);
  const QStringList lines = wrapped_lines(message_, font, text_right - text_left, whole_);
  const double line_height = scale_.exact(message_style().line_pixels());
  // Starts half the text block above the middle, so one line or several stay centred beside the
  // disc.
  double y = middle - line_height * lines.size() / 2;
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (const QString& line : lines) {
    painter.drawText(QRectF(text_left, y, text_right - text_left, line_height), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += line_height;
  }
  if (action_) {
    const double rule = scale_.exact(16);
    painter.fillRect(QRectF(action.left() - scale_.exact(1), middle - rule / 2, scale_.exact(1), rule),
                     QColor(255, 255, 255, 51));
    painter.setFont(message_style().with_weight(500).font(scale_));
    painter.setPen(to_qcolor(colors.brand));
    painter.drawText(action, Qt::AlignCenter, *action_);
  }
}

void ToastBody::mouseReleaseEvent(QMouseEvent* event) {
  if (action_ && action_box().contains(event->position()) && on_action_) {
    auto callback = on_action_;  // the manager may delete this body
    callback();
  }
}

}  // namespace design_system
