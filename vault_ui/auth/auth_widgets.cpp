#include "vault_ui/auth/auth_widgets.hpp"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/plain_label.hpp"

namespace vault_ui::auth {

namespace widgets_ds = design_system;

QLabel* styled_label(const QString& text, const widgets_ds::TextStyle& style, const widgets_ds::Scale& scale,
                     Qt::Alignment align, bool wrap, QWidget* parent) {
  auto* label = widgets_ds::plain_label(text, style, scale, parent, wrap);
  label->setAlignment(align);
  return label;
}

widgets_ds::ZelviButtonOptions button_options(const QString& label, std::function<void()> on_pressed,
                                              widgets_ds::ZelviButtonVariant variant, widgets_ds::ZelviButtonSize size,
                                              bool expand) {
  widgets_ds::ZelviButtonOptions options;
  options.label = label;
  options.on_pressed = std::move(on_pressed);
  options.variant = variant;
  options.size = size;
  options.expand = expand;
  return options;
}

struct Reveals::Entry {
  explicit Entry(app_core::time::TimerScheduler& timers) : delay(timers) {}
  QPointer<QWidget> block;
  QPointer<QGraphicsOpacityEffect> effect;
  app_core::time::Timer delay;
  std::optional<widgets_ds::Animation> fade;
};

Reveals::Reveals(app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration)
    : timers_(timers), duration_(duration) {}

Reveals::~Reveals() = default;

void Reveals::add(QWidget& block, std::chrono::milliseconds delay) {
  auto entry = std::make_unique<Entry>(timers_);
  auto* effect = new QGraphicsOpacityEffect(&block);
  effect->setOpacity(0.0);
  block.setGraphicsEffect(effect);
  entry->block = &block;
  entry->effect = effect;
  Entry* raw = entry.get();
  auto show = [this, raw] {
    raw->fade.emplace(
        timers_, duration_, widgets_ds::Curve::EaseOutCubic,
        [raw](double value) {
          if (raw->effect) raw->effect->setOpacity(value);
        },
        [raw] {
          // The finished block draws without an effect, as crisp as the rest.
          if (raw->block) raw->block->setGraphicsEffect(nullptr);
        });
    raw->fade->start();
  };
  if (delay.count() <= 0) {
    show();
  } else {
    raw->delay.start_once(delay, show);
  }
  entries_.push_back(std::move(entry));
}

QPolygonF caret_triangle(double width, double height) {
  return QPolygonF({QPointF(0, -0.5), QPointF(width, -0.5), QPointF(width / 2, height)});
}

HintBubble::HintBubble(const QString& title, const widgets_ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scale_(scale) {
  setObjectName(QStringLiteral("hint_bubble"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  const auto& colors = widgets_ds::zelvi(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.px(24), scale.px(14), scale.px(24), scale.px(14 + caret_height));
  column->setSpacing(scale.px(3));
  auto title_style = widgets_ds::ZelviText::section(colors);
  title_style.letter_spacing = 0.2;
  title_ = styled_label(title, title_style, scale, Qt::AlignHCenter, false, this);
  auto hint_style = widgets_ds::ZelviText::row_title(colors);
  hint_style.line_height = 1.4;
  hint_ = styled_label(QString(), hint_style, scale, Qt::AlignHCenter, true, this);
  hint_->setObjectName(QStringLiteral("hint_text"));
  column->addWidget(title_);
  column->addWidget(hint_);
  setMaximumWidth(scale.px(320));
}

void HintBubble::set_hint(const QString& hint) {
  hint_->setText(hint);
  updateGeometry();
}

QSize HintBubble::sizeHint() const {
  const QSize wanted = QWidget::sizeHint();
  const int width = std::min(wanted.width(), scale_.px(320));
  // A long hint wraps at the bubble's width: as high as its lines there.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : wanted.height();
  return {width, height};
}

QPolygonF HintBubble::caret() const {
  const double w = scale_.exact(caret_width);
  const double h = scale_.exact(caret_height);
  const double card_bottom = height() - h;
  return caret_triangle(w, h).translated((width() - w) / 2.0, card_bottom);
}

void HintBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = widgets_ds::zelvi(this);
  const bool dark = widgets_ds::brightness_of(this) == widgets_ds::Brightness::dark;
  const double radius = scale_.exact(14);
  const QRectF card(0, 0, width(), height() - scale_.exact(caret_height));
  // A soft two-layer shadow, stronger on the dark theme.
  for (int layer = 0; layer < 2; ++layer) {
    const double spread = layer == 0 ? 1.0 : 3.0;
    QColor shadow(0, 0, 0, dark ? (layer == 0 ? 70 : 40) : (layer == 0 ? 22 : 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(card.adjusted(-spread, -spread + 1, spread, spread + 1), radius + spread, radius + spread);
  }
  const QColor surface = widgets_ds::to_qcolor(colors.surface);
  painter.setBrush(surface);
  painter.drawRoundedRect(card, radius, radius);
  painter.drawPolygon(caret());
}

}  // namespace vault_ui::auth
