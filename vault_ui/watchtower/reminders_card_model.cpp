/*
 * Turns the due list into the order the card shows, formats its count and decides on the banner,
 * without keeping state.
 */
#include "vault_ui/watchtower/reminders_card_model.hpp"

#include <algorithm>

namespace vault_ui::watchtower {

std::vector<app_core::models::VaultItemPtr> reminders_card_items(const app_core::models::ItemList& due,
                                                                 app_core::models::TimeMs now) {
  std::vector<app_core::models::VaultItemPtr> items;
  // A missing list gives an empty result; a present one is copied, so sorting leaves the shared
  // list as it was.
  if (due) items.assign(due->begin(), due->end());
  // Overdue items due at 300 and 200 and one not overdue due at 100 come out as 200, 300, 100.
  // Equal times keep their list order, and a missing time counts as 0, first in its group.
  std::stable_sort(items.begin(), items.end(), [now](const auto& a, const auto& b) {
    const bool a_over = a->reminder_overdue(now);
    const bool b_over = b->reminder_overdue(now);
    if (a_over != b_over) return a_over;
    return a->reminder_due_at.value_or(0) < b->reminder_due_at.value_or(0);
  });
  return items;
}

std::string reminders_card_count(const app_core::l10n::AppLocalizations& t, std::size_t count) {
  return t.reminders_card_count(static_cast<std::int64_t>(count));
}

bool shows_notifications_banner(const app_core::state::AsyncValue<bool, app_core::services::ServiceError>& permission) {
  const bool* granted = permission.data();
  return granted && !*granted;
}

}  // namespace vault_ui::watchtower
