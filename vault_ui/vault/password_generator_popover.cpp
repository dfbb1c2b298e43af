/*
 * Shows the password generator for a field, either as a card over a transparent layer or, in the
 * mobile layout, as a bottom sheet opened after a short delay. Both routes build their panel
 * through make_panel, which passes each generated value to the caller's callback.
 * PasswordGeneratorPopover wraps this in a gear button and tracks the open card by a guarded
 * pointer to its layer. The scope and the timer scheduler are borrowed and must outlive whatever
 * is opened with them.
 */
#include "vault_ui/vault/password_generator_popover.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/button_style.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/generator/password_generator_panel.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace gen = vault_ui::generator;
namespace core = app_core::services;

namespace {

constexpr std::chrono::milliseconds sheet_delay{120};
constexpr double sheet_height_factor = 0.85;
// Room around the card for its shadow.
constexpr double shadow_room = 10;

QString popover_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each opening gets a panel of its own; the number names it.
int next_opening() {
  // Cards and sheets draw from this one counter, so their panel object names do not repeat within
  // a run.
  static int openings = 0;
  return ++openings;
}

const app_core::l10n::AppLocalizations& popover_table(app_core::state::Scope& scope) {
  return l10n::localizations_for(scope.read(core::locale_provider));
}

gen::PasswordGeneratorPanel* make_panel(const PasswordGeneratorPopoverParts& parts, bool touch,
                                        std::function<void(base::SecretString)> on_use, QWidget* parent) {
  gen::PasswordGeneratorPanelOptions options;
  options.initial_value = parts.value;
  options.compact = true;
  options.touch = touch;
  // The panel keeps its value and lends it by reference; on_use receives a copy of its own. An
  // empty callback is allowed and simply ignored.
  options.on_changed = [on_use = std::move(on_use)](const base::SecretString& value) {
    if (on_use) on_use(value);
  };
  auto* panel = new gen::PasswordGeneratorPanel({parts.scope, parts.timers, &popover_table(*parts.scope), parts.scale},
                                                std::move(options), parent);
  return panel;
}

// The card: rounded corners, a hairline border and a drop shadow.
class PopoverCard final : public QWidget {
 public:
  // Takes over a panel made under another parent. The margins leave a band around it, and since a
  // widget cannot paint outside itself, the shadow would be cut off without them.
  PopoverCard(QWidget* panel, const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName(QStringLiteral("generator_popover_card"));
    auto* column = new QVBoxLayout(this);
    const int room = scale_.px(shadow_room);
    column->setContentsMargins(room, room, room, room);
    panel->setParent(this);
    panel->setFixedWidth(scale_.px(generator_card_width));
    column->addWidget(panel);
    panel_ = panel;
  }
  QWidget* panel() const noexcept { return panel_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    // The panel's box, not the widget's, is the visible card; the rest of the widget stays
    // transparent apart from the shadow.
    const QRectF box(panel_->geometry());
    const double radius = scale_.exact(generator_card_radius);
    // Back to front: the surface covers the inner part of the shadow, and the border is drawn last
    // so that the fill cannot hide it.
    ds::paint_shadow(painter, box, radius, ds::Shadow{ds::with_opacity(0xFF000000, 0.14), 6, 10, 0}, scale_.factor());
    ds::fill_rounded(painter, box, radius, colors.surface);
    // Half a pixel outwards, so the hairline runs around the panel's edge instead of under the
    // panel, which paints above its parent.
    ds::outline_rounded(painter, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius, colors.border);
  }

 private:
  ds::Scale scale_;
  QWidget* panel_ = nullptr;
};

bool popover_narrow(const QWidget& anchor, const ds::Scale& scale) {
  return shell::layout_mode_of(anchor, scale) == shell::LayoutMode::mobile;
}

void open_sheet_later(QWidget* anchor, std::function<void(base::SecretString)> on_use,
                      PasswordGeneratorPopoverParts parts) {
  // The keyboard goes first, then the sheet rises.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // The callback below holds the timer it runs from, which keeps the timer alive after this
  // function returns.
  auto timer = std::make_shared<app_core::time::Timer>(*parts.timers);
  QPointer<QWidget> guard(anchor);
  timer->start_once(sheet_delay, [timer, guard, on_use = std::move(on_use), parts = std::move(parts)]() mutable {
    // Taking the timer out of the capture breaks that circle; without it the timer and its
    // callback would keep each other alive.
    auto keep = std::move(timer);  // released when this run ends
    // The field may have been destroyed during the delay; then no sheet opens.
    if (guard.isNull()) return;
    const int opening = next_opening();
    const auto& table = popover_table(*parts.scope);
    mobile::SheetOptions options{.title = popover_text(table.gen_title()),
                                 .max_height_factor = sheet_height_factor,
                                 .scope = parts.scope,
                                 .scale = parts.scale};
    // The builder captures by reference, so it has to run before this callback ends.
    mobile::open_sheet(*guard, options, [&](mobile::SheetRoute& route) -> QWidget* {
      auto* scroll = new QScrollArea(&route);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      auto* panel = make_panel(parts, true, on_use, scroll);
      panel->setObjectName(QStringLiteral("gen-sheet-%1").arg(opening));
      scroll->setWidget(panel);
      return scroll;
    });
  });
}

}  // namespace

// With the gear at (600, 100), 28 by 28, in a 1000 by 800 overlay, left is 628 - 340 = 288 and top
// is 128 + 8 = 136; the bottom, 576, is within 792, so the card stays below.
QPointF generator_card_position(const QRectF& button, const QSizeF& overlay) noexcept {
  const double w = generator_card_width;
  const double h = generator_card_height;
  const double m = generator_card_margin;
  double left = button.x() + button.width() - w;
  if (left < m) left = m;
  // Both side margins hold from a width of 356 upwards, that is 340 + 2 * 8.
  if (left + w > overlay.width() - m) left = overlay.width() - w - m;
  double top = button.y() + button.height() + m;
  if (top + h > overlay.height() - m) {
    // For a gear at y 700 in a height of 800, below would end at 1176, so the card goes above, at
    // 700 - 440 - 8 = 252.
    if (button.y() - h - m >= m) {
      top = button.y() - h - m;
    } else {
      // For a gear at y 300 in a height of 600 neither side has room, so top is 600 - 440 - 8 =
      // 152. In a very low overlay the margin wins and the lower end of the card runs over.
      top = std::max(overlay.height() - h - m, m);
    }
  }
  return {left, top};
}

// A null result means either that a required pointer is missing or that the sheet route was taken;
// callers cannot tell the two apart.
QWidget* open_password_generator_card(QWidget* anchor, std::function<void(base::SecretString)> on_use,
                                      PasswordGeneratorPopoverParts parts) {
  if (anchor == nullptr || parts.scope == nullptr || parts.timers == nullptr) return nullptr;
  if (popover_narrow(*anchor, parts.scale)) {
    open_sheet_later(anchor, std::move(on_use), std::move(parts));
    return nullptr;
  }
  QWidget* window = anchor->window();
  auto* layer = new ds::Overlay(*anchor, QColor(0, 0, 0, 0));
  layer->setObjectName(QStringLiteral("generator_popover_layer"));
  QPointer<ds::Overlay> guard(layer);
  // The guard, rather than the raw pointer, lets a dismissal that arrives after the layer's
  // destruction do nothing.
  layer->on_dismiss([guard] {
    if (guard) guard->close();
  });
  auto* panel = make_panel(parts, false, std::move(on_use), layer);
  panel->setObjectName(QStringLiteral("gen-panel-%1").arg(next_opening()));
  auto* card = new PopoverCard(panel, parts.scale, layer);
  // Placement in logical pixels, from the gear's box in the window.
  const double f = parts.scale.factor();
  // Widget positions are in scaled pixels, while the placement works in logical ones: at factor 2,
  // an anchor at x 600 enters as 300 and the resulting corner is multiplied by 2 again.
  const QPoint at = anchor->mapTo(window, QPoint(0, 0));
  const QRectF button(at.x() / f, at.y() / f, anchor->width() / f, anchor->height() / f);
  const QPointF corner = generator_card_position(button, QSizeF(window->width() / f, window->height() / f));
  const int room = parts.scale.px(shadow_room);
  card->adjustSize();
  // heightForWidth gives -1 for a widget whose height does not depend on its width; the size hint
  // serves then.
  const int panel_height =
      panel->heightForWidth(panel->width()) > 0 ? panel->heightForWidth(panel->width()) : panel->sizeHint().height();
  // Shifted out by the shadow band so that the visible card lands on the corner: at factor 1,
  // corner (288, 136) gives a widget at (278, 126), 360 wide.
  card->setGeometry(static_cast<int>(corner.x() * f) - room, static_cast<int>(corner.y() * f) - room,
                    parts.scale.px(generator_card_width) + 2 * room, panel_height + 2 * room);
  layer->open();
  card->show();
  return layer;
}

void open_password_generator_popover(QWidget* anchor, std::function<void(base::SecretString)> on_use,
                                     PasswordGeneratorPopoverParts parts) {
  (void)open_password_generator_card(anchor, std::move(on_use), std::move(parts));
}

// parts must carry a scope already here, because the gear's tooltip is read from it at once.
PasswordGeneratorPopover::PasswordGeneratorPopover(PasswordGeneratorPopoverParts parts,
                                                   std::function<base::SecretString()> value,
                                                   std::function<void(base::SecretString)> on_changed, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), value_(std::move(value)), on_changed_(std::move(on_changed)) {
  setObjectName(QStringLiteral("password_generator_popover"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  gear_ = new ds::ZelviIconButton({.icon = ds::ZelviIcons::settings,
                                   .on_pressed = [this] { toggle(); },
                                   .tooltip = popover_text(popover_table(*parts_.scope).gen_title()),
                                   .size = 28},
                                  parts_.scale, this);
  column->addWidget(gear_);
}

QSize PasswordGeneratorPopover::sizeHint() const { return gear_->sizeHint(); }

void PasswordGeneratorPopover::toggle() {
  if (open()) {
    close();
    return;
  }
  // The field's text goes into a copy, so parts_ does not hold on to the secret between openings.
  auto parts = parts_;
  parts.value = value_ ? value_() : base::SecretString();
  // A sheet or card can outlive this control; values made after its destruction are then dropped.
  QPointer<PasswordGeneratorPopover> self(this);
  // Stays null when the sheet opens, so the gear is not marked active and the next press opens
  // again instead of closing.
  layer_ = open_password_generator_card(
      gear_,
      [self](base::SecretString generated) {
        if (self && self->on_changed_) self->on_changed_(std::move(generated));
      },
      std::move(parts));
  // A widget reports its destruction before its guards are cleared.
  if (QWidget* layer = layer_.data())
    connect(layer, &QObject::destroyed, this, [this, layer] {
      // After a close and a quick reopening, the old layer may be destroyed late; the comparison
      // keeps it from clearing the new one.
      if (layer_.data() == layer) layer_.clear();
      follow_open_state();
    });
  follow_open_state();
}

void PasswordGeneratorPopover::close() {
  if (!open()) return;
  QWidget* layer = layer_.data();
  // Cleared before closing, so that open() is already false for anything that runs during close(),
  // including the destroyed handler above.
  layer_.clear();
  layer->close();
  follow_open_state();
}

void PasswordGeneratorPopover::follow_open_state() {
  // Works on a copy of the current options, so icon, callback, tooltip and size survive the change
  // of the active flag.
  auto options = gear_->options();
  options.active = open();
  gear_->set_options(std::move(options));
}

}  // namespace vault_ui::vault
