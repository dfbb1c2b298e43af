/*
 * Scrolls a column made of a title row, the caller's body and a stretch, and draws a header band
 * over its top. Each scroll step runs from scrollContentsBy() to follow_scroll(), which turns the
 * scroll offset into the band's opacity and repaints it. On a resize the page fits the band to the
 * viewport, while the event filter on the title label cuts the title anew from the full text in
 * text_.
 */
#include "vault_ui/frames/large_title_page.hpp"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>

#include "design_system/text/cut_text.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace vault_ui::frames {

namespace ds = design_system;

// Takes logical pixels: up to 32 the band is invisible, at 48 it is (48 - 32) / 32 = 0.5, and from
// 64 on it is full.
double large_title_band_opacity(double offset) noexcept { return std::clamp((offset - 32) / 32, 0.0, 1.0); }

// Lets touches through; paints the background band and the small title.
class LargeTitleBand : public QWidget {
 public:
  LargeTitleBand(QString title, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), title_(std::move(title)), scale_(scale) {
    setObjectName("large_title_band");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Written directly by follow_scroll(); a change shows only after update().
  double opacity = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    const auto& colors = ds::zelvi(this);
    // At a factor of 1 the upper 44 px of the 72 px band are filled evenly and the lower 28 px
    // fade out.
    const double solid = scale_.exact(large_title_band_solid);
    const QColor background = ds::to_qcolor(colors.background);
    painter.fillRect(QRectF(0, 0, width(), solid), background);
    QLinearGradient fade(0, solid, 0, height());
    fade.setColorAt(0, background);
    // The same colour at alpha 0, so along the fade only the opacity changes and not the hue.
    QColor clear = background;
    clear.setAlpha(0);
    fade.setColorAt(1, clear);
    painter.fillRect(QRectF(0, solid, width(), height() - solid), fade);
    const auto style = ds::ZelviText::nav_title(colors);
    painter.setFont(style.font(scale_));
    painter.setPen(ds::to_qcolor(style.color));
    // Leaves 20 logical pixels free on each side. The text is cut to the same width less 40, so a
    // long title ends in an ellipsis inside this box.
    painter.drawText(QRectF(scale_.exact(20), 0, width() - scale_.exact(40), solid),
                     Qt::AlignCenter | Qt::TextSingleLine,
                     ds::elide_text(*this, "title", QFontMetricsF(painter.font()), title_, width() - scale_.px(40)));
  }

 private:
  QString title_;
  ds::Scale scale_;
};

namespace {

class LargeTitleContent : public QWidget {
 public:
  using QWidget::QWidget;
};

}  // namespace

// body may be null, which leaves only the title row; otherwise the content widget becomes its
// parent and deletes it.
MobileLargeTitlePage::MobileLargeTitlePage(QString title, QWidget* body, QMarginsF body_padding, const ds::Scale& scale,
                                           QWidget* parent)
    : QScrollArea(parent), text_(std::move(title)), scale_(scale) {
  setObjectName("large_title_page");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new LargeTitleContent;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setObjectName("large_title_row");
  row->setContentsMargins(scale_.px(20), scale_.px(20), scale_.px(20), scale_.px(8));
  title_ = new QLabel(text_);
  title_->setObjectName("large_title");
  // A title with characters such as angle brackets is shown as written, not read as rich text.
  title_->setTextFormat(Qt::PlainText);
  // Keeps the full title for screen readers, since elide_title() may shorten the visible text.
  title_->setAccessibleName(text_);
  title_->setFont(ds::ZelviText::large_title(ds::zelvi(this)).font(scale_));
  // With the width hint ignored, a long title cannot force the content wider than the viewport,
  // and changing the text in elide_title() does not alter the width it was cut for.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  // The label gets its width from the row after the page's own resize, so
  // it is cut to fit when it is resized itself.
  title_->installEventFilter(this);
  column->addLayout(row);
  auto* body_box = new QVBoxLayout;
  body_box->setContentsMargins(scale_.px(body_padding.left()), scale_.px(body_padding.top()),
                               scale_.px(body_padding.right()), scale_.px(body_padding.bottom()));
  if (body) body_box->addWidget(body);
  column->addLayout(body_box);
  // Takes the spare height on a short page, so title and body stay at the top.
  column->addStretch(1);
  setWidget(content);
  // A child of the page and not of the scrolled content, so it stays in place while the content
  // moves.
  band_ = new LargeTitleBand(text_, scale_, this);
  band_->setAccessibleName(QString());
  // Touch drags always move the page and spring back, even when it is short.
  QScroller::grabGesture(viewport(), QScroller::TouchGesture);
  // This is a copy; the changed policies take effect only once it is set back below.
  auto properties = QScroller::scroller(viewport())->scrollerProperties();
  properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
  properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  QScroller::scroller(viewport())->setScrollerProperties(properties);
}

// The scroller's gesture recognizer is registered per page; it goes with it.
MobileLargeTitlePage::~MobileLargeTitlePage() { QScroller::ungrabGesture(viewport()); }

QWidget& MobileLargeTitlePage::band() const { return *band_; }

// Puts the widget to the right of the title and ignores null. A second call adds another widget
// and does not replace the first. The title gives up the width, and its resize cuts the text
// again.
void MobileLargeTitlePage::set_trailing(QWidget* trailing) {
  if (!trailing) return;
  auto* row = widget()->findChild<QHBoxLayout*>("large_title_row");
  if (row) row->addWidget(trailing);
}

void MobileLargeTitlePage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Uses the viewport's width, so the band leaves a scroll bar beside it uncovered.
  band_->setGeometry(0, 0, viewport()->width(), scale_.px(large_title_band_height));
  band_->raise();
}

bool MobileLargeTitlePage::eventFilter(QObject* watched, QEvent* event) {
  // The event is still passed on, so the label handles its own resize as usual.
  if (watched == title_ && event->type() == QEvent::Resize) elide_title();
  return QScrollArea::eventFilter(watched, event);
}

void MobileLargeTitlePage::elide_title() {
  const QFontMetrics metrics(title_->font());
  // Cuts from text_ and not from the label's present text; otherwise letters lost in a narrow
  // window would not come back in a wide one.
  title_->setText(metrics.elidedText(text_, Qt::ElideRight, std::max(0, title_->width())));
}

void MobileLargeTitlePage::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  follow_scroll();
}

// The scroll bar counts scaled pixels, so its value is divided by the factor first: at a factor of
// 2 a value of 96 is an offset of 48 and gives 0.5.
void MobileLargeTitlePage::follow_scroll() {
  // Only this page's own scroll position counts; nested lists are ignored.
  band_opacity_ = large_title_band_opacity(verticalScrollBar()->value() / scale_.factor());
  band_->opacity = band_opacity_;
  band_->update();
}

}  // namespace vault_ui::frames
