// What the narrow home tab lists and says, apart from its view: the
// recently used and favourite rows, the one two-factor code, the greeting
// of the hour, the code's display and the search bar's hint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::mobile {

inline constexpr std::size_t home_list_limit = 5;
inline constexpr int home_code_refresh_ms = 1000;

struct HomeLists {
  // Active items by last use (else last edit), most recent first, at most 5.
  std::vector<app_core::models::VaultItemPtr> recent;
  // Favourites not in the trash (archived ones included), at most 5.
  std::vector<app_core::models::VaultItemPtr> favorites;
  // The first item with a one-time-code secret not in the trash.
  app_core::models::VaultItemPtr code_item;
  bool empty_vault() const noexcept { return recent.empty(); }
};

bool is_active(const app_core::models::VaultItem& item) noexcept;
// lastUsedAt when set, else updatedAt.
app_core::models::TimeMs last_touch(const app_core::models::VaultItem& item) noexcept;

HomeLists home_lists(const std::vector<app_core::models::VaultItemPtr>& items);

// Before 12 morning, from 18 evening, else afternoon.
std::string_view home_greeting(const app_core::l10n::AppLocalizations& table, int hour);

// "••• •••" without a code; up to 4 characters as they are; longer ones in
// two groups, the first of ceil(n/2).
std::string format_home_code(std::string_view code);

// "Search 12 items…".
std::string home_search_hint(const app_core::l10n::AppLocalizations& table, std::int64_t count);

// The second line's text when nothing better is known: subtitle, user name, host.
std::string home_row_fallback(const app_core::models::VaultItem& item);

// The ring's share: seconds left over the period, 0 below a period of 1.
double home_code_progress(std::int64_t seconds_left, std::int64_t period) noexcept;

}  // namespace vault_ui::mobile
