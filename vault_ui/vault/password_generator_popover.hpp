// The generator beside a password input: a card next to the gear on wide
// layouts (over a transparent layer that closes it on any press outside),
// the bottom sheet in the narrow layout. Every value the panel makes goes
// straight to the field; each opening starts a fresh panel from the
// defaults and from the field's text at that moment.
#pragma once

#include <functional>

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"

namespace design_system {
class ZelviIconButton;
}

namespace vault_ui::vault {

inline constexpr double generator_card_width = 340;
inline constexpr double generator_card_height = 440;  // for the placement only
inline constexpr double generator_card_margin = 8;
inline constexpr double generator_card_radius = 14;

// The card's top-left corner in the overlay (logical pixels) for a gear at
// `button` in an overlay of `overlay`: right edges aligned, kept 8 from the
// sides; below the button, else above it, else as low as fits.
QPointF generator_card_position(const QRectF& button, const QSizeF& overlay) noexcept;

struct PasswordGeneratorPopoverParts {
  app_core::state::Scope* scope = nullptr;  // the generator service and the language
  app_core::time::TimerScheduler* timers = nullptr;
  design_system::Scale scale{};
  // The field's text now: shown and scored, and left in the field until the
  // user regenerates or changes a setting. Empty: a value is made at once.
  base::SecretString value{};
};

// Opens the generator for the field whose gear is `anchor`; `on_use` gets
// every generated value.
void open_password_generator_popover(QWidget* anchor, std::function<void(base::SecretString)> on_use,
                                     PasswordGeneratorPopoverParts parts);

// The card's outside layer, or none when the narrow layout opened the sheet
// (which opens 120 ms after the keyboard focus was taken away).
QWidget* open_password_generator_card(QWidget* anchor, std::function<void(base::SecretString)> on_use,
                                      PasswordGeneratorPopoverParts parts);

// The gear button itself, for fields that want the whole control: active
// while its card is open; pressed again, it closes the card.
class PasswordGeneratorPopover : public QWidget {
  Q_OBJECT

 public:
  PasswordGeneratorPopover(PasswordGeneratorPopoverParts parts, std::function<base::SecretString()> value,
                           std::function<void(base::SecretString)> on_changed, QWidget* parent = nullptr);

  bool open() const noexcept { return !layer_.isNull(); }
  QWidget* layer() const noexcept { return layer_.data(); }
  design_system::ZelviIconButton* gear() const noexcept { return gear_; }
  void toggle();
  void close();
  QSize sizeHint() const override;

 private:
  void follow_open_state();

  PasswordGeneratorPopoverParts parts_;
  std::function<base::SecretString()> value_;
  std::function<void(base::SecretString)> on_changed_;
  design_system::ZelviIconButton* gear_;
  QPointer<QWidget> layer_;
};

}  // namespace vault_ui::vault
