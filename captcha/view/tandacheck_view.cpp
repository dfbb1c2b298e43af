#include "captcha/view/tandacheck_view.hpp"

#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QTouchEvent>

#include <cmath>
#include <numbers>

#include "design_system/icons/zelvi_icons.hpp"

namespace captcha {

namespace view {

constexpr double picture_gap = 12;
constexpr double corner = 4;

// Flutter-style elastic ease-out with a period of 0.4.
double elastic_out(double t) noexcept {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  constexpr double period = 0.4;
  return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * std::numbers::pi / period) + 1;
}

double luminance(const QColor& colour) noexcept {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QImage decode(const std::vector<std::uint8_t>& bytes) {
  return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "WEBP");
}

QColor with_alpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace view

TandacheckView::TandacheckView(TandacheckViewOptions options, app_core::time::TimerScheduler& timers, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      timers_(timers),
      shake_animation_(
          timers, std::chrono::milliseconds(420), design_system::Curve::Linear,
          [this](double progress) {
            shake_ = 1 - progress;
            update();
          },
          [this] {
            shake_ = 0;
            update();
          }),
      pop_animation_(timers, std::chrono::milliseconds(360), design_system::Curve::Linear,
                     [this](double progress) {
                       icon_pop_ = 0.5 + 0.5 * view::elastic_out(progress);
                       update();
                     }),
      spinner_timer_(timers) {
  auto factory = options_.service;
  if (!factory) factory = [settings = options_.settings] { return std::make_shared<TandacheckClient>(settings); };
  TandacheckPuzzle::Hooks hooks;
  hooks.changed = [this] { on_changed(); };
  hooks.passed = [this](const TandacheckResult& result) { options_.on_result(result); };
  hooks.environment = [this] { return environment(); };
  hooks.device_pixel_ratio = [this] { return std::optional<double>(devicePixelRatioF()); };
  puzzle_ = std::make_unique<TandacheckPuzzle>(
      std::move(factory), TandacheckStrings::resolve(options_.language, QLocale::system().name().toStdString()),
      timers_, std::move(hooks));
  puzzle_->set_max_width(320);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMouseTracking(false);
  setAttribute(Qt::WA_AcceptTouchEvents);
}

TandacheckView::~TandacheckView() {
  spinner_timer_.cancel();
  puzzle_->dispose();
}

int TandacheckView::heightForWidth(int width) const {
  const auto& challenge = puzzle_->challenge();
  const double w = std::min(static_cast<double>(width), 400.0);
  const double scale = challenge && challenge->width > 0 ? w / challenge->width : w / 320.0;
  const double handle = (challenge ? challenge->slider_width : 40.0) * scale;
  const double track = std::round(std::max(handle, 40.0));
  const double box = (challenge ? challenge->height : 160.0) * scale;
  return static_cast<int>(std::ceil(puzzle_->layout().shows_picture ? box + view::picture_gap + track : track));
}

QSize TandacheckView::sizeHint() const { return QSize(320, heightForWidth(320)); }

QRectF TandacheckView::picture_box() const {
  const auto sizes = puzzle_->layout();
  return QRectF(0, 0, sizes.width, sizes.box_height);
}

QRectF TandacheckView::piece_rect() const {
  const auto sizes = puzzle_->layout();
  const auto& challenge = puzzle_->challenge();
  const double strip = challenge ? challenge->strip_width * sizes.scale : 0;
  return QRectF(0, 0, strip, sizes.box_height);
}

QRectF TandacheckView::track_rect() const {
  const auto sizes = puzzle_->layout();
  const double top = sizes.shows_picture ? sizes.box_height + view::picture_gap : 0;
  return QRectF(0, top, sizes.width, sizes.track_height);
}

QRectF TandacheckView::handle_rect() const {
  const auto sizes = puzzle_->layout();
  const QRectF track = track_rect();
  return QRectF(track.left() + puzzle_->offset(), track.top() + 1, sizes.handle_width, sizes.handle_height);
}

QRectF TandacheckView::refresh_rect() const {
  const QRectF box = picture_box();
  return QRectF(box.right() - 4 - 28, box.top() + 4, 28, 28);
}

TandacheckEnvironment TandacheckView::environment() const {
  TandacheckEnvironment env;
  const QWidget* top = window();
  env.media_width = top->width();
  env.media_height = top->height();
  env.dpr = devicePixelRatioF();
  env.lang = locale().bcp47Name().toStdString();
  env.tz = QTimeZone::systemTimeZoneId().toStdString();
  env.end = options_.settings.client_kind;
  const auto sizes = puzzle_->layout();
  std::optional<Extent> box;
  std::optional<Extent> piece;
  if (isVisible() && sizes.shows_picture) {
    box = Extent{picture_box().width(), picture_box().height()};
    piece = Extent{piece_rect().width(), piece_rect().height()};
  }
  env.geo = tandacheck_geo(box, piece, sizes.width, puzzle_->max_width().value_or(0));
  return env;
}

void TandacheckView::on_changed() {
  const auto& challenge = puzzle_->challenge();
  if (challenge && puzzle_->challenge_serial() != shown_serial_) {
    shown_serial_ = puzzle_->challenge_serial();
    background_ = view::decode(challenge->background);
    piece_ = view::decode(challenge->piece);
  }
  if (puzzle_->failure_count() != seen_failures_) {
    seen_failures_ = puzzle_->failure_count();
    shake_animation_.start();
  }
  if (puzzle_->success_count() != seen_successes_) {
    seen_successes_ = puzzle_->success_count();
    pop_animation_.start();
  }
  const auto status = puzzle_->status();
  const bool spinning = status == PuzzleStatus::loading || status == PuzzleStatus::verifying;
  if (status == PuzzleStatus::verifying && !spinner_timer_.is_active()) verifying_since_ = timers_.clock().boot_now();
  if (spinning && !spinner_timer_.is_active())
    spinner_timer_.start_repeating(std::chrono::milliseconds(50), [this] { update(); });
  else if (!spinning)
    spinner_timer_.cancel();
  if (status != PuzzleStatus::moving) dragging_ = false;
  updateGeometry();
  update();
}

void TandacheckView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  puzzle_->set_max_width(width());
  schedule_gate_check();
}

void TandacheckView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  schedule_gate_check();
}

void TandacheckView::schedule_gate_check() {
  if (puzzle_->started() || gate_check_pending_) return;
  gate_check_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    gate_check_pending_ = false;
    check_gate();
  });
}

void TandacheckView::check_gate() {
  if (puzzle_->started() || !isVisible()) return;
  const int top = mapTo(window(), QPoint(0, 0)).y();
  const int bottom = top + height();
  if (bottom >= -200 && top <= window()->height() + 200) return puzzle_->start();
  QScrollArea* scroll = nullptr;
  for (QWidget* up = parentWidget(); up != nullptr && scroll == nullptr; up = up->parentWidget())
    scroll = qobject_cast<QScrollArea*>(up);
  if (scroll == nullptr) return puzzle_->start();
  if (watched_scroll_ == scroll) return;
  watched_scroll_ = scroll;
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule_gate_check(); });
}

double TandacheckView::veil_opacity() const {
  const auto since = timers_.clock().boot_now().since_boot - verifying_since_.since_boot;
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return std::clamp((ms - 150) / 150, 0.0, 1.0);
}

void TandacheckView::paint_spinner(QPainter& painter, QPointF centre, double size, const QColor& color) const {
  const double turn = std::fmod(std::chrono::duration<double>(timers_.clock().boot_now().since_boot).count(), 1.0);
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF ring(centre.x() - size / 2 + 1, centre.y() - size / 2 + 1, size - 2, size - 2);
  painter.drawArc(ring, static_cast<int>(-turn * 360 * 16), 270 * 16);
}

void TandacheckView::paint_picture(QPainter& painter) const {
  const auto& theme = options_.theme;
  const QRectF box = picture_box();
  const auto status = puzzle_->status();
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(box, view::corner, view::corner);
  painter.setClipPath(clip);
  painter.fillRect(box, theme.panel);
  if (!background_.isNull()) painter.drawImage(box, background_);
  if (!piece_.isNull() && puzzle_->challenge()) {
    const auto& challenge = *puzzle_->challenge();
    const double scale = puzzle_->layout().scale;
    painter.save();
    painter.translate(puzzle_->piece_shift(), 0);
    const QPointF origin(challenge.origin_x * scale, challenge.origin_y * scale);
    painter.translate(origin);
    painter.rotate(puzzle_->piece_angle());
    painter.translate(-origin);
    if (status == PuzzleStatus::error) painter.setOpacity(0.55);
    painter.drawImage(piece_rect(), piece_);
    painter.restore();
  }
  if (status == PuzzleStatus::loading) {
    painter.fillRect(box, theme.panel);
    paint_spinner(painter, box.center(), 22, theme.accent);
  }
  if (status == PuzzleStatus::verifying) {
    const double opacity = veil_opacity();
    if (opacity > 0) {
      painter.setOpacity(opacity);
      const bool dark = view::luminance(theme.panel) < 0.3;
      painter.fillRect(box, dark ? view::with_alpha(Qt::black, 0.4) : view::with_alpha(Qt::white, 0.5));
      paint_spinner(painter, box.center(), 22, theme.accent);
      painter.setOpacity(1);
    }
  }
  const QRectF refresh = refresh_rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(view::with_alpha(Qt::black, 0.32));
  painter.drawEllipse(refresh);
  design_system::paint_icon(painter, design_system::ZelviIcons::refresh, refresh.adjusted(6, 6, -6, -6), Qt::white);
  painter.restore();
}

void TandacheckView::paint_track(QPainter& painter) const {
  const auto& theme = options_.theme;
  const auto status = puzzle_->status();
  const auto sizes = puzzle_->layout();
  painter.save();
  painter.translate(std::sin(6 * std::numbers::pi * shake_) * 4 * shake_, 0);
  const QRectF track = track_rect().adjusted(0.5, 0.5, -0.5, -0.5);
  const bool alarmed = puzzle_->shows_message() && (status == PuzzleStatus::error || status == PuzzleStatus::maxerror ||
                                                    status == PuzzleStatus::loadfail);
  painter.setPen(QPen(alarmed ? theme.danger : theme.track_border, 1));
  painter.setBrush(alarmed ? theme.danger_soft : theme.track);
  painter.drawRoundedRect(track, view::corner, view::corner);
  QFont font = this->font();
  font.setPixelSize(14);
  painter.setFont(font);
  if (puzzle_->shows_message()) {
    const bool danger = status == PuzzleStatus::error || status == PuzzleStatus::maxerror ||
                        status == PuzzleStatus::expired || status == PuzzleStatus::loadfail;
    const QColor colour = danger ? theme.danger : status == PuzzleStatus::success ? theme.success : theme.text;
    const QFontMetricsF metrics(font);
    const double room = track.width() - 16 - 22;
    const QString text =
        metrics.elidedText(QString::fromStdString(puzzle_->message()), Qt::ElideRight, std::max(0.0, room));
    const double row = 16 + 6 + metrics.horizontalAdvance(text);
    const double left = track.center().x() - row / 2;
    const auto icon = status == PuzzleStatus::loadfail || status == PuzzleStatus::maxerror
                          ? design_system::ZelviIcons::close
                          : design_system::ZelviIcons::alert;
    design_system::paint_icon(painter, icon, QRectF(left, track.center().y() - 8, 16, 16), colour);
    painter.setPen(colour);
    painter.drawText(QRectF(left + 22, track.top(), row - 22 + 1, track.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text);
    painter.restore();
    return;
  }
  const QRectF handle = handle_rect();
  const bool busy = status == PuzzleStatus::moving || status == PuzzleStatus::verifying;
  std::optional<std::pair<QColor, QColor>> bar;
  if (busy) bar = {theme.accent_soft, theme.accent};
  if (status == PuzzleStatus::success) bar = {theme.success_soft, theme.success};
  if (status == PuzzleStatus::error) bar = {theme.danger_soft, theme.danger};
  if (bar) {
    painter.setPen(QPen(bar->second, 1));
    painter.setBrush(bar->first);
    painter.drawRoundedRect(
        QRectF(track.left() - 0.5, track.top() - 0.5, handle.right() - track.left() + 1.5, track.height() + 1),
        view::corner, view::corner);
  }
  if (status == PuzzleStatus::idle) {
    painter.setPen(theme.text);
    painter.drawText(track, Qt::AlignCenter, QString::fromStdString(puzzle_->message()));
  }
  QColor fill = theme.handle;
  if (busy) fill = theme.accent;
  if (status == PuzzleStatus::success) fill = theme.success;
  if (status == PuzzleStatus::error || status == PuzzleStatus::maxerror) fill = theme.danger;
  painter.setPen(Qt::NoPen);
  for (int ring = 3; ring >= 1; --ring) {
    painter.setBrush(view::with_alpha(Qt::black, 0.25 / (ring * 2.0)));
    painter.drawRoundedRect(handle.translated(0, 1).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5),
                            view::corner + ring * 0.5, view::corner + ring * 0.5);
  }
  painter.setBrush(fill);
  painter.drawRoundedRect(handle, view::corner, view::corner);
  const bool white =
      busy || status == PuzzleStatus::success || status == PuzzleStatus::error || status == PuzzleStatus::maxerror;
  const QColor glyph = white ? QColor(Qt::white) : theme.text;
  if (status == PuzzleStatus::verifying) {
    paint_spinner(painter, handle.center(), 16, Qt::white);
  } else {
    auto icon = design_system::ZelviIcons::arrow;
    if (status == PuzzleStatus::success) icon = design_system::ZelviIcons::check;
    if (status == PuzzleStatus::error || status == PuzzleStatus::maxerror) icon = design_system::ZelviIcons::close;
    const double size = sizes.handle_width * 0.45 * (status == PuzzleStatus::success ? icon_pop_ : 1.0);
    design_system::paint_icon(
        painter, icon, QRectF(handle.center().x() - size / 2, handle.center().y() - size / 2, size, size), glyph);
  }
  painter.restore();
}

void TandacheckView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (puzzle_->layout().shows_picture) paint_picture(painter);
  paint_track(painter);
}

void TandacheckView::press_at(QPointF at, QPointF global) {
  const auto status = puzzle_->status();
  if (status == PuzzleStatus::verifying) return;  // the veil takes every press
  if (puzzle_->layout().shows_picture && refresh_rect().contains(at)) return puzzle_->refresh();
  if (!track_rect().contains(at)) return;
  if (status == PuzzleStatus::idle && puzzle_->challenge() && handle_rect().contains(at)) {
    dragging_ = true;
    puzzle_->drag_start(global.x(), global.y());
    return;
  }
  puzzle_->tap_track();
}

void TandacheckView::move_to(QPointF global) {
  if (dragging_) puzzle_->drag_move(global.x(), global.y());
}

void TandacheckView::release() {
  if (!dragging_) return;
  dragging_ = false;
  puzzle_->drag_release();
}

void TandacheckView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  press_at(event->position(), event->globalPosition());
}

void TandacheckView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  move_to(event->globalPosition());
}

void TandacheckView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  release();
}

bool TandacheckView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      event->accept();
      if (touch->points().isEmpty()) return true;
      const QEventPoint& point = touch->points().first();
      if (event->type() == QEvent::TouchBegin) press_at(point.position(), point.globalPosition());
      if (event->type() == QEvent::TouchUpdate) move_to(point.globalPosition());
      if (event->type() == QEvent::TouchEnd) release();
      if (event->type() == QEvent::TouchCancel && dragging_) {
        dragging_ = false;
        puzzle_->drag_cancel();
      }
      return true;
    }
    default: return QWidget::event(event);
  }
}

}  // namespace captcha
