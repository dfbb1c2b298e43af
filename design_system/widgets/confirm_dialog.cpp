#include "design_system/widgets/confirm_dialog.hpp"

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/animation.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace design_system {

QStringList confirm_paragraphs(const QString& message) {
  QStringList pieces = message.split(QStringLiteral("\n\n"));
  pieces.removeIf([](const QString& piece) { return piece.isEmpty(); });
  return pieces;
}

QString default_cancel_label() {
  const bool chinese = QLocale().language() == QLocale::Chinese;
  return QString::fromUtf8(app_core::l10n::AppLocalizations::of_chinese(chinese).confirm_dialog_cancel());
}

namespace {

// The dialog fades in and out as the toolkit's dialogs do.
constexpr std::chrono::milliseconds dialog_motion{150};

// A plain-text label in a text style.
QLabel* plain_label(const QString& text, const TextStyle& style, const Scale& scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(style.font(scale));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

// A rounded box in one colour, optionally outlined.
class Panel : public QWidget {
 public:
  Panel(QWidget* parent, Argb color, double radius, std::optional<Argb> outline = std::nullopt)
      : QWidget(parent), color_(color), radius_(radius), outline_(outline) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    fill_rounded(painter, rect(), radius_, color_);
    if (outline_) outline_rounded(painter, rect(), radius_, *outline_);
  }
  void mousePressEvent(QMouseEvent*) override {}  // a press on the panel is not outside

 private:
  Argb color_;
  double radius_;
  std::optional<Argb> outline_;
};

class DangerBadge : public QWidget {
 public:
  DangerBadge(QWidget* parent, ZelviIcons icon, const Scale& scale) : QWidget(parent), icon_(icon), scale_(scale) {
    setFixedSize(scale.size(44, 44));
    setObjectName("confirm_badge");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ZelviColorScheme& colors = zelvi(this);
    QPainter painter(this);
    fill_rounded(painter, rect(), scale_.exact(12), colors.danger_soft);
    const double side = scale_.exact(22);
    paint_icon(painter, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
               to_qcolor(colors.danger));
  }

 private:
  ZelviIcons icon_;
  Scale scale_;
};

QWidget* details_card(const ConfirmDetails& details, const ZelviColorScheme& colors, const Scale& scale,
                      QWidget* parent) {
  auto* card = new Panel(parent, colors.fill, scale.exact(12));
  card->setObjectName("confirm_details");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(scale.margins(14, 12, 14, 12));
  column->setSpacing(0);
  column->addWidget(plain_label(details.headline, ZelviText::card_title(colors), scale, card));
  if (details.rows.empty()) return card;
  column->addSpacing(scale.px(8));
  auto* table = new QGridLayout;
  table->setHorizontalSpacing(scale.px(12));
  table->setVerticalSpacing(scale.px(6));
  table->setColumnStretch(1, 1);
  int row = 0;
  for (const auto& [label, value] : details.rows) {
    auto* key = plain_label(label, {12, 400, std::nullopt, 1.35, colors.text_secondary}, scale, card);
    key->setWordWrap(false);
    table->addWidget(key, row, 0, Qt::AlignTop);
    // A long value (a key, a link) wraps anywhere rather than being cut.
    auto* shown =
        new ZelviBalancedText(value, {13, 400, -0.1, 1.35, colors.text_primary}, BalancedAlign::start, scale, card);
    shown->setObjectName("confirm_detail_value");
    table->addWidget(shown, row, 1, Qt::AlignTop);
    ++row;
  }
  column->addLayout(table);
  return card;
}

// The badge, title, details and paragraphs: the part that scrolls.
QWidget* dialog_content(const ConfirmOptions& options, const ZelviTheme& theme, const Scale& scale, QWidget* parent) {
  auto* content = new QWidget(parent);
  content->setObjectName("confirm_content");
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options.tone == HintToneSeed::danger) {
    column->addWidget(new DangerBadge(content, options.icon, scale), 0, Qt::AlignHCenter);
    column->addSpacing(scale.px(16));
  }
  QLabel* title = plain_label(options.title, theme.dialog.title, scale, content);
  title->setObjectName("confirm_title");
  column->addWidget(title);
  column->addSpacing(scale.px(16));
  const QStringList paragraphs = confirm_paragraphs(options.message);
  if (options.details) {
    column->addWidget(details_card(*options.details, theme.colors, scale, content));
    if (!options.message.isEmpty()) column->addSpacing(scale.px(14));
  }
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) column->addSpacing(scale.px(12));
    auto* paragraph = new ZelviBalancedText(paragraphs[i], theme.dialog.content, BalancedAlign::start, scale, content);
    paragraph->setObjectName("confirm_paragraph");
    column->addWidget(paragraph);
  }
  return content;
}

QScrollArea* scroll_area(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName("confirm_scroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // The panel's colour shows through.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return scroll;
}

// Lays the panel out: as tall as its content, at most the window's height
// less the inset, centred; the content (not the buttons) scrolls in what
// is left.
class DialogOverlay : public Overlay {
 public:
  DialogOverlay(QWidget& host, QColor barrier) : Overlay(host, barrier) {}
  QPointer<QWidget> panel;
  QPointer<QScrollArea> scroll;
  QPointer<QWidget> content;
  int inset = 0;
  int fixed_height = 0;    // the panel's margins, the gap and the buttons
  int content_margin = 0;  // left and right

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Overlay::resizeEvent(event);
    if (!panel || !scroll || !content) return;
    const int content_width = panel->width() - content_margin;
    QLayout* layout = content->layout();
    const int wanted_content =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(content_width) : content->sizeHint().height();
    const int room = std::max(0, this->height() - 2 * inset);
    const int panel_height = std::min(fixed_height + wanted_content, room);
    scroll->setFixedHeight(std::max(0, panel_height - fixed_height));
    panel->resize(panel->width(), panel_height);
    panel->move((width() - panel->width()) / 2, std::max(0, (this->height() - panel->height()) / 2));
  }
};

// Holds back Return and keypad Enter (and their repeats) until the dialog
// has been up long enough for a key to be meant for it.
class EnterKeysArming : public QObject {
 public:
  explicit EnterKeysArming(QObject* parent) : QObject(parent) { shown_.start(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (enter && (key->isAutoRepeat() || shown_.elapsed() < keys_armed_after.count())) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer shown_;
};

}  // namespace

ConfirmFuture ConfirmDialog::show(QWidget& context, ConfirmOptions options, const Scale& scale) {
  const ZelviTheme theme = ZelviTheme::of(brightness_of(&context));
  const ZelviColorScheme& colors = theme.colors;
  auto promise = std::make_shared<app_core::async::Promise<ConfirmAnswer, std::monostate>>();
  auto* overlay = new DialogOverlay(context, to_qcolor(with_opacity(colors.ink, 0.4)));
  overlay->setObjectName("confirm_dialog");
  overlay->inset = scale.px(24);
  overlay->content_margin = scale.px(48);
  QPointer<DialogOverlay> guard(overlay);
  auto close_with = [promise, guard](ConfirmAnswer answer) {
    promise->complete(answer);
    if (!guard || guard->testAttribute(Qt::WA_TransparentForMouseEvents)) return;  // closing already
    guard->setAttribute(Qt::WA_TransparentForMouseEvents);
    play_exit(*guard, dialog_motion, Curve::EaseOut, [guard] {
      if (guard) guard->close();
    });
  };
  overlay->on_dismiss([close_with] { close_with(std::nullopt); });

  auto* panel = new Panel(overlay, theme.dialog.background, scale.exact(theme.dialog.radius), theme.dialog.outline);
  overlay->panel = panel;
  const int width = std::clamp(scale.px(400), scale.px(280), std::max(scale.px(280), context.window()->width() - 32));
  panel->setFixedWidth(width);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(scale.margins(24, 24, 24, 24));
  column->setSpacing(0);
  QWidget* content = dialog_content(options, theme, scale, panel);
  column->addWidget(overlay->scroll = scroll_area(content, panel));
  overlay->content = content;
  column->addSpacing(scale.px(24));

  std::vector<ZelviButton*> buttons;
  const auto add_button = [&](QString label, ZelviButtonVariant variant, bool destructive, ConfirmAnswer answer,
                              const char* name) {
    ZelviButtonOptions button_options;
    button_options.label = std::move(label);
    button_options.on_pressed = [close_with, answer] { close_with(answer); };
    button_options.variant = variant;
    button_options.destructive = destructive;
    auto* button = new ZelviButton(std::move(button_options), scale, panel);
    button->setObjectName(name);
    buttons.push_back(button);
  };
  add_button(options.confirm_label, ZelviButtonVariant::primary, options.danger_confirm, true, "confirm_button");
  if (options.secondary_label) {
    add_button(*options.secondary_label, ZelviButtonVariant::ghost, options.secondary_danger, false,
               "secondary_button");
  }
  add_button(options.cancel_label.value_or(default_cancel_label()), ZelviButtonVariant::ghost, false, std::nullopt,
             "cancel_button");
  int total = 0;
  for (ZelviButton* button : buttons) total += button->sizeHint().width() + scale.px(8);
  const bool stacked = total > width - scale.px(48);
  QBoxLayout* row = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  row->setSpacing(scale.px(8));
  if (!stacked) row->addStretch();
  for (ZelviButton* button : buttons) row->addWidget(button, 0, stacked ? Qt::AlignHCenter : Qt::Alignment());
  column->addLayout(row);
  overlay->fixed_height = scale.px(24 + 24 + 24) + row->sizeHint().height();

  if (options.dismiss_when) {
    options.dismiss_when->then(overlay, [close_with](auto) { close_with(std::nullopt); });
  }
  overlay->open();
  if (options.focus_confirm) {
    auto* arming = new EnterKeysArming(overlay);
    for (ZelviButton* button : buttons) button->installEventFilter(arming);
    buttons.front()->setFocus(Qt::ActiveWindowFocusReason);
  }
  QResizeEvent place(overlay->size(), overlay->size());  // lays the panel out and centres it
  QCoreApplication::sendEvent(overlay, &place);
  play_entrance(*overlay, dialog_motion, Curve::EaseOut);
  return promise->future();
}

}  // namespace design_system
