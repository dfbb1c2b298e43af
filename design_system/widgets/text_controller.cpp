/*
 * Both setters store the new value before emitting changed, so a listener that reads back sees
 * current state.
 */
#include "design_system/widgets/text_controller.hpp"

namespace design_system {

void TextController::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit changed();
}

void ColoredPasswordController::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  emit changed();
}

}  // namespace design_system
