/*
 * Dims the window around one cut-out control and places an explanatory card beside it. The overlay
 * is a child of the top-level window and parent of the card, which holds the labels and buttons.
 * show_step stores the cut-out that painting and hit testing share, fills the card, measures it at
 * its final width and only then positions it. The card's next button and a tap on the cut-out both
 * end in the callback set through on_next.
 */
#include "design_system/widgets/tour_overlay.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace design_system {

// A 320 wide window gives 280; one of 250 gives 210, raised to 240; from 380 upward the width
// stays 340.
double tour_card_width(double window_width) noexcept {
  return std::clamp(window_width - 2 * tour_card_margin, tour_card_min_width, tour_card_max_width);
}

// With margin 20 and gap 12, a 300x150 card for a cut-out at (100, 500) sized 80x40 in a 400x600
// window: x is -10, held to 20; y would be 552 and end at 702, past 580, so the card goes above at
// 338.
QRect tour_card_geometry(const QRect& cutout, const QSize& window, const QSize& card, const Scale& scale) {
  const int margin = scale.px(tour_card_margin);
  const int gap = scale.px(tour_card_gap);
  int x = cutout.x() + cutout.width() / 2 - card.width() / 2;
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
  // requires; a card too wide for the window rests at the margin.
  x = std::clamp(x, margin, std::max(margin, window.width() - margin - card.width()));
  // QRect::bottom() is the last row inside the box, hence the extra 1.
  int y = cutout.bottom() + 1 + gap;
  if (y + card.height() > window.height() - margin) y = cutout.top() - gap - card.height();
  y = std::clamp(y, margin, std::max(margin, window.height() - margin - card.height()));
  return {x, y, card.width(), card.height()};
}

class TourCard : public QWidget {
 public:
  // Runs while the overlay is still initialising its members, before next_ and skip_ exist, so it
  // may use the overlay only as a parent and capture its reference. The button callbacks look the
  // handlers up at press time, which lets them be set or replaced later.
  TourCard(TourOverlay& overlay, const Scale& scale) : QWidget(&overlay), scale_(scale) {
    setObjectName("tour_card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(scale.px(16), scale.px(14), scale.px(16), scale.px(12));
    column->setSpacing(scale.px(6));
    title = new QLabel(this);
    title->setObjectName("tour_title");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    body = new QLabel(this);
    body->setObjectName("tour_body");
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, scale.px(6), 0, 0);
    counter = new QLabel(this);
    counter->setObjectName("tour_counter");
    row->addWidget(counter);
    row->addStretch(1);
    ZelviButtonOptions skip_options;
    skip_options.variant = ZelviButtonVariant::ghost;
    skip_options.size = ZelviButtonSize::sm;
    skip_options.on_pressed = [&overlay] {
      if (overlay.skip_) overlay.skip_();
    };
    skip = new ZelviButton(skip_options, scale, this);
    skip->setObjectName("tour_skip");
    ZelviButtonOptions next_options;
    next_options.size = ZelviButtonSize::sm;
    next_options.on_pressed = [&overlay] {
      if (overlay.next_) overlay.next_();
    };
    next = new ZelviButton(next_options, scale, this);
    next->setObjectName("tour_next");
    row->addWidget(skip);
    row->addWidget(next);
    column->addLayout(row);
  }

  void fill(const TourCardContent& content) {
    const auto& colors = zelvi(this);
    const auto title_style = ZelviText::card_title(colors);
    title->setFont(title_style.font(scale_));
    title->setStyleSheet(QStringLiteral("color: %1").arg(to_qcolor(title_style.color).name()));
    title->setText(content.title);
    auto body_style = ZelviText::row_subtitle(colors);
    body_style.line_height = 1.5;
    body->setFont(body_style.font(scale_));
    body->setStyleSheet(QStringLiteral("color: %1").arg(to_qcolor(body_style.color).name()));
    body->setText(content.body);
    const auto caption = ZelviText::caption(colors);
    counter->setFont(caption.font(scale_));
    counter->setText(content.counter);
    // Changes a copy of the current options and hands it back, so the callback, size and variant
    // set in the constructor survive each step.
    auto skip_options = skip->options();
    skip_options.label = content.skip_label.value_or(QString());
    skip->set_options(skip_options);
    skip->setVisible(content.skip_label.has_value());
    auto next_options = next->options();
    next_options.label = content.next_label;
    next->set_options(next_options);
  }

  QLabel* title = nullptr;
  QLabel* body = nullptr;
  QLabel* counter = nullptr;
  ZelviButton* skip = nullptr;
  ZelviButton* next = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(to_qcolor(zelvi(this).sheet));
    painter.drawRoundedRect(QRectF(rect()), scale_.exact(14), scale_.exact(14));
  }

 private:
  Scale scale_;
};

// Attaches to the top-level window of whichever widget is passed and watches it for resizes.
// Closing the overlay deletes it, so a pointer to it must not be used after close().
TourOverlay::TourOverlay(QWidget& window, const Scale& scale)
    : QWidget(window.window()), scale_(scale), card_(new TourCard(*this, scale)) {
  setObjectName("tour_overlay");
  setAttribute(Qt::WA_DeleteOnClose);
  parentWidget()->installEventFilter(this);
  setGeometry(parentWidget()->rect());
}

QWidget& TourOverlay::card() const { return *card_; }

QRect TourOverlay::next_button_box() const {
  return QRect(card_->next->mapTo(this, QPoint(0, 0)), card_->next->size());
}

std::optional<QRect> TourOverlay::skip_button_box() const {
  // isHidden() reflects the explicit setVisible() from fill, so the answer holds even while the
  // overlay itself is not on screen.
  if (card_->skip->isHidden()) return std::nullopt;
  return QRect(card_->skip->mapTo(this, QPoint(0, 0)), card_->skip->size());
}

void TourOverlay::show_step(const QRect& target, double radius, double padding, const TourCardContent& content) {
  setGeometry(parentWidget()->rect());
  const int pad = scale_.px(padding);
  cutout_ = target.adjusted(-pad, -pad, pad, pad);
  // Caps the radius at half the shorter side: a 48x28 cut-out allows at most 14.
  radius_ = std::min<double>(scale_.exact(radius), std::min(cutout_.width(), cutout_.height()) / 2.0);
  card_->fill(content);
  // The width limits are logical, so the window width is divided by the factor first and the
  // result scaled back: at factor 2, 600 becomes 300, giving a 260 card.
  const int width = scale_.px(tour_card_width(parentWidget()->width() / scale_.factor()));
  card_->setFixedWidth(width);
  // The wrapped labels' height depends on the width just fixed, so the layout is brought up to
  // date before it is measured. heightForWidth is not positive when the layout has no such
  // dependency; the size hint then serves.
  card_->layout()->activate();
  const QSize size(width, card_->heightForWidth(width) > 0 ? card_->heightForWidth(width) : card_->sizeHint().height());
  card_->setGeometry(tour_card_geometry(cutout_, this->size(), size, scale_));
  show();
  raise();
  card_->show();
  update();
}

void TourOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath dim;
  dim.addRect(QRectF(rect()));
  QPainterPath hole;
  hole.addRoundedRect(QRectF(cutout_), radius_, radius_);
  painter.fillPath(dim.subtracted(hole), QColor(0, 0, 0, static_cast<int>(255 * tour_dim_opacity)));
}

// Accepting the press keeps it from passing on to the window beneath and makes the overlay receive
// the matching release.
void TourOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TourOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // A tap on the highlighted target moves on; taps on the dim do nothing.
  event->accept();
  if (cutout_.contains(event->position().toPoint()) && next_) next_();
}

bool TourOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Only the layer follows the window here; the cut-out and card are placed by show_step. The base
  // result is returned so that the window still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace design_system
