// The item list's pipeline without a view: which items a sidebar section
// and a committed search list, in which order, under which headers, and
// the selection rules (reselect, auto-select, arrow keys, the actions of
// the Delete keys). A narrowing query filters the last build's matches
// (ListMemo); anything else recomputes from the service's list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::vault::list {

enum class SortMode { title, last_used, updated_at, created_at };

inline constexpr std::array<SortMode, 4> sort_modes{SortMode::title, SortMode::last_used, SortMode::updated_at,
                                                    SortMode::created_at};

std::string_view sort_mode_label(const app_core::l10n::AppLocalizations& table, SortMode mode) noexcept;
// The value the sort menu carries: "title", "lastUsed", "updatedAt", "createdAt".
std::string_view sort_mode_value(SortMode mode) noexcept;
std::optional<SortMode> sort_mode_from_value(std::string_view value) noexcept;
SortMode default_sort_mode(shell::SidebarSection section) noexcept;
inline SortMode effective_sort_mode(std::optional<SortMode> chosen, shell::SidebarSection section) noexcept {
  return chosen.value_or(default_sort_mode(section));
}

// "all:", "category:login".
std::string section_key(const shell::SidebarSelection& selection);

// An id is selected and not listed, or none is and the list is not empty.
bool needs_reselect(const std::optional<std::string>& selected,
                    const std::vector<app_core::models::VaultItemPtr>& listed);

struct ListQuery {
  shell::SidebarSelection selection{};
  std::string committed_query{};
  std::set<std::string> deep_matches{};
  std::optional<SortMode> sort_mode{};
  bool reversed = false;
};

// All items by title, nothing typed: the list whose first screen the core
// can give before the whole list has come.
bool first_screen_query(const ListQuery& query);

// Items in the list's order by title (stable), as every list by title is.
void sort_items_by_title(std::vector<app_core::models::VaultItemPtr>& items);

// What the first screen's query lists of the whole list in its order by
// title, with its headers: what apply_list and grouped_entries make of it,
// worked out from the items alone (no fact of the store), so that it can be
// made on another thread.
app_core::services::TitleListing title_listing(const std::vector<app_core::models::VaultItemPtr>& by_title);

// The section's predicate (the security sections and the AI-readable one).
bool in_section(const app_core::services::VaultService& vault, shell::SidebarSection section,
                const app_core::models::VaultItem& item);

// The listed items of the service's list for the query: section, filter,
// sort, reverse, relevance, expired first and the match rank, in that order.
app_core::models::ItemList apply_list(app_core::services::VaultService& vault, const ListQuery& query,
                                      const app_core::services::UsageScores* usage, std::int64_t now_ms);

// The section's and query's matches of one service list, sorted and
// reversed, before relevance and rank: what a narrower query filters
// instead of the whole list.
struct ListMemo {
  app_core::models::ItemList source{};
  ListQuery query{};
  std::vector<app_core::models::VaultItemPtr> sorted{};
  // In place of `sorted`, when the matches are a list the store made (its
  // title listing): not copied item by item.
  app_core::models::ItemList listed{};
  // The whole of `source` in its order by title, once a build needed it: a
  // query that does not narrow the last one, in that order, takes its
  // matches from it unsorted (over 100,000 items, a sort of the matches
  // took 30 ms of each such commit).
  std::vector<app_core::models::VaultItemPtr> by_title{};
};

// Whether every match of `query` over `source` is among the memo's: the
// same list, section and order, a query holding the memo's and no deep
// match the memo lacked. Sections read from the vault's facts never are,
// since those facts change without a new list.
bool narrows(const ListMemo& memo, const app_core::models::ItemList& source, const ListQuery& query);

// apply_list, filtering the memo's matches when the query narrows it, else
// the memo's whole list by title when the list is in that order; leaves the
// memo holding this build's matches.
app_core::models::ItemList apply_list(app_core::services::VaultService& vault, const ListQuery& query,
                                      const app_core::services::UsageScores* usage, std::int64_t now_ms,
                                      ListMemo& memo);

// The relevance of one item: its usage score decayed to now; 0 without a record.
double relevance_score(const app_core::services::UsageScores* usage, const app_core::models::VaultItem& item,
                       std::int64_t now_ms);

using ListEntry = app_core::services::ListEntry;

// Headers only for a blank query: the title's index letter or the time
// bucket of the mode's time; a key that recurs after another gets a
// second header.
std::vector<ListEntry> grouped_entries(const app_core::l10n::AppLocalizations& table,
                                       const app_core::models::ItemList& items, const ListQuery& query,
                                       std::int64_t now_ms);
// The same for the first screen's query, when `items` is the service's title
// listing: the rows made beside it when the service still holds them, else
// made of its headers as they are.
std::vector<ListEntry> grouped_entries(app_core::services::VaultService& vault,
                                       const app_core::services::TitleListing& listing);

// The bucket of a time seen at `now_ms`, by local calendar days (so a
// daylight-saving change never moves a day into another bucket).
std::string time_bucket(const app_core::l10n::AppLocalizations& table, std::int64_t unix_ms, std::int64_t now_ms);

// The mode's time of an item: last use (else update), update or creation.
std::int64_t sort_time(const app_core::models::VaultItem& item, SortMode mode) noexcept;

// What the list selects on entering a section or when its selection left:
// the selected id when listed, else the remembered one when listed, else the first.
std::optional<std::string> auto_select_target(const std::optional<std::string>& selected,
                                              const std::optional<std::string>& remembered,
                                              const app_core::models::ItemList& listed);

// The id an arrow key selects; none when nothing changes.
std::optional<std::string> move_selection(const app_core::models::ItemList& listed,
                                          const std::optional<std::string>& selected, int delta);

// What Delete ("archive") or Ctrl+Delete ("trash") runs on the selected
// item: in the trash only Ctrl+Delete does anything, as a permanent delete.
std::optional<std::string> action_on_selected(const app_core::models::VaultItem& item, std::string_view action);

// The query is not blank, the item was a deep match and nothing listed matches.
bool matched_only_deep(const ListQuery& query, const app_core::models::VaultItem& item,
                       app_core::services::PinyinHay& pinyin);

// "12 items · By title", in the UI language.
std::string list_header_text(const app_core::l10n::AppLocalizations& table, std::size_t count, SortMode mode);

}  // namespace vault_ui::vault::list
