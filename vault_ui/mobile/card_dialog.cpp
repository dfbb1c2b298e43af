/*
 * Builds a modal card over a host widget and reports one yes-or-no answer. open_card_dialog
 * creates the overlay, fills its card with heading, caller content and buttons, then opens it. OK,
 * Cancel and the overlay's own dismissal all run the same close step, which lets the first answer
 * through and drops later ones. The overlay carries the modal route hold, so the hold and the
 * visible dialog share one owner.
 */
#include "vault_ui/mobile/card_dialog.hpp"

#include <memory>
#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/router/modal_routes.hpp"

namespace vault_ui::mobile {

namespace {

namespace ds = design_system;

// Fills only the rounded shape, so the dimmed overlay stays visible behind the corners.
class SheetCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(ds::zelvi(this).sheet));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
  }
};

class CardOverlay : public ds::Overlay {
 public:
  CardOverlay(QWidget& host, app_core::state::Scope* scope)
      : ds::Overlay(host, QColor(0, 0, 0, 110)), hold(scope), card(new SheetCard(this)) {}
  router::ModalRouteHold hold;
  SheetCard* card;

 protected:
  // The card keeps its size hint and is centred by halving the spare space: an 800 wide overlay
  // with a 300 wide card puts it at x = 250.
  void resizeEvent(QResizeEvent*) override {
    const QSize size = card->sizeHint();
    card->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  }
};

QString name_with(const char* name, const char* suffix) { return QString::fromUtf8(std::string(name) + suffix); }

ds::ZelviButton* button(const QString& label, bool ghost, const ds::Scale& scale, QWidget* card,
                        std::function<void()> pressed) {
  ds::ZelviButtonOptions options;
  options.label = label;
  if (ghost) options.variant = ds::ZelviButtonVariant::ghost;
  options.on_pressed = std::move(pressed);
  return new ds::ZelviButton(options, scale, card);
}

}  // namespace

void open_card_dialog(QWidget& context, const CardDialogSpec& spec,
                      const std::function<QWidget*(QWidget& card)>& make_content,
                      std::function<void(bool confirmed)> answered) {
  const auto& scale = spec.scale;
  auto* dialog = new CardOverlay(context, spec.scope);
  dialog->setObjectName(name_with(spec.name, "_dialog"));
  auto* card = dialog->card;
  card->setObjectName(name_with(spec.name, "_card"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(scale.px(20), scale.px(18), scale.px(20), scale.px(16));
  layout->setSpacing(scale.px(12));
  auto* heading = new QLabel(spec.title, card);
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(ds::ZelviText::card_title(ds::zelvi(&context)).font(scale));
  layout->addWidget(heading);
  // make_content runs before this function returns, so it may capture the caller's locals by
  // reference.
  layout->addWidget(make_content(*card));
  QPointer<CardOverlay> guard(dialog);
  // The close step is copied into three handlers; the shared pointer lets every copy use one
  // callback object.
  auto shared_answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
  // The mouse-transparent attribute doubles as the "already answered" mark: it stops further
  // clicks during closing and makes a second call return early. The hold is released before the
  // callback runs, so a callback that checks for open modal routes no longer counts this dialog.
  auto close = [guard, shared_answer](bool confirmed) {
    if (!guard || guard->testAttribute(Qt::WA_TransparentForMouseEvents)) return;
    guard->setAttribute(Qt::WA_TransparentForMouseEvents);
    guard->hold.release();
    guard->close();
    (*shared_answer)(confirmed);
  };
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = button(spec.ok_label, false, scale, card, [close] { close(true); });
  ok->setObjectName(name_with(spec.name, "_ok"));
  auto* cancel = button(spec.cancel_label, true, scale, card, [close] { close(false); });
  cancel->setObjectName(name_with(spec.name, "_cancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  dialog->on_dismiss([close] { close(false); });
  dialog->open();
  card->show();
  // One resize round so the card takes its hint before the first paint.
  dialog->resize(dialog->size() + QSize(0, 1));
  // Restores the true height; this second resize event leaves the card centred for the real size,
  // not the one a pixel taller.
  dialog->resize(dialog->size() - QSize(0, 1));
}

}  // namespace vault_ui::mobile
