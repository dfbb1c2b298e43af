/*
 * Holds the home page's decisions apart from its widgets: which items to list, which greeting to
 * use and how to format a code. The functions work only on their arguments and keep no state.
 */
#include "vault_ui/mobile/home_tab_rules.hpp"

#include <algorithm>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

namespace models = app_core::models;

bool is_active(const models::VaultItem& item) noexcept { return !item.deleted_at && !item.archived_at; }

models::TimeMs last_touch(const models::VaultItem& item) noexcept {
  return item.last_used_at.value_or(item.updated_at);
}

// Null entries are skipped. Recent items must pass is_active, while favourites and the code item
// are checked with in_trash() alone. The first item with a non-empty secret supplies the code.
HomeLists home_lists(const std::vector<models::VaultItemPtr>& items) {
  HomeLists lists;
  for (const auto& item : items) {
    if (!item) continue;
    if (is_active(*item)) lists.recent.push_back(item);
    if (item->in_trash()) continue;
    if (item->favorite && lists.favorites.size() < home_list_limit) lists.favorites.push_back(item);
    if (!lists.code_item && item->totp && !item->totp->view().empty()) lists.code_item = item;
  }
  // Stable, so equal times keep the list's order.
  std::stable_sort(lists.recent.begin(), lists.recent.end(),
                   [](const auto& a, const auto& b) { return last_touch(*a) > last_touch(*b); });
  // Cut only after sorting, since the newest item may come last in the input.
  if (lists.recent.size() > home_list_limit) lists.recent.resize(home_list_limit);
  return lists;
}

std::string_view home_greeting(const app_core::l10n::AppLocalizations& table, int hour) {
  if (hour < 12) return table.home_greeting_morning();
  if (hour >= 18) return table.home_greeting_evening();
  return table.home_greeting_afternoon();
}

// An odd length puts the extra character first: 6 splits 3+3, 7 splits 4+3.
std::string format_home_code(std::string_view code) {
  if (code.empty()) return "••• •••";
  if (code.size() <= 4) return std::string(code);
  const std::size_t first = (code.size() + 1) / 2;
  return std::string(code.substr(0, first)) + " " + std::string(code.substr(first));
}

std::string home_search_hint(const app_core::l10n::AppLocalizations& table, std::int64_t count) {
  return table.home_search_hint(count);
}

std::string home_row_fallback(const models::VaultItem& item) {
  for (const auto* text : {&item.subtitle, &item.username, &item.host})
    if (*text && !(*text)->empty()) return **text;
  return {};
}

double home_code_progress(std::int64_t seconds_left, std::int64_t period) noexcept {
  // Avoids dividing by zero. Otherwise 15 of 30 gives 0.5, and 40 of 30 is held at 1.
  if (period < 1) return 0;
  return std::clamp(static_cast<double>(seconds_left) / static_cast<double>(period), 0.0, 1.0);
}

}  // namespace vault_ui::mobile
