/*
 * Holds the search text and a focus request that stays pending until the field takes it.
 */
#include "vault_ui/mobile/narrow_home_tabs.hpp"

namespace vault_ui::mobile {

void NarrowSearchQuery::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit text_changed(text_);
}

void NarrowSearchQuery::request_focus() {
  // Set before the signal, so a field made only later still finds the request.
  focus_pending_ = true;
  emit focus_requested();
}

}  // namespace vault_ui::mobile
