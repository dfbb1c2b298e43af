/*
 * Turns tab picks, quick-action strings and relayed requests into state changes and small result
 * values, and leaves carrying them out to the caller. Tab changes go through set_tab, which
 * refuses the add tab, so that tab never becomes current or visited. Nothing here reads a clock:
 * the caller passes now_ms, and expiry is judged against it. RemoteSheetGate and SplitHistory
 * remember earlier calls, so they must be told of each event in the order it happens.
 */
#include "vault_ui/mobile/narrow_home_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/remote_approval_rules.hpp"

namespace vault_ui::mobile {

namespace svc = app_core::services;

// The add tab has no slot of its own and gives 0 as well, like home and search.
int slot_of(MobileTab tab) noexcept {
  switch (tab) {
    case MobileTab::generator: return 1;
    case MobileTab::security: return 2;
    case MobileTab::settings: return 3;
    case MobileTab::home:
    case MobileTab::search:
    case MobileTab::add: break;
  }
  return 0;
}

void set_tab(NarrowTabState& state, MobileTab tab) {
  if (tab == MobileTab::add) return;
  state.current = tab;
  state.visited.insert(tab);
}

TabEffects change_tab(NarrowTabState& state, MobileTab tab) {
  TabEffects effects;
  if (tab == MobileTab::add) {
    effects.open_new_item_sheet = true;
    return effects;
  }
  // Leaving a search that a quick action began drops its query. After "search:mail", picking home
  // clears the flag and asks for an empty query, while picking search again keeps both. The add
  // tab has returned above, so opening its sheet keeps them too.
  if (state.from_quick_action && tab != MobileTab::search) {
    state.from_quick_action = false;
    effects.clear_query = true;
  }
  set_tab(state, tab);
  if (tab == MobileTab::search) {
    state.kind_filter.reset();
    state.codes_only = false;
    effects.focus_search = true;
  }
  return effects;
}

// Does not go through change_tab, which would switch codes_only off again and ask for the keyboard
// focus.
void browse_codes(NarrowTabState& state) {
  state.kind_filter.reset();
  state.codes_only = true;
  set_tab(state, MobileTab::search);
}

// "search:" with nothing after it is a text search with an empty argument, while the bare word
// "search" is found in the table below. Matching is exact and case-sensitive; other text gives the
// unknown kind.
NarrowQuickAction parse_narrow_quick_action(std::string_view text) {
  constexpr std::string_view item_prefix = "item:";
  constexpr std::string_view search_prefix = "search:";
  if (text.starts_with(item_prefix)) return {NarrowActionKind::open_item, std::string(text.substr(item_prefix.size()))};
  if (text.starts_with(search_prefix))
    return {NarrowActionKind::search_text, std::string(text.substr(search_prefix.size()))};
  struct Word {
    std::string_view text;
    NarrowActionKind kind;
  };
  static constexpr Word words[] = {
      {"generator", NarrowActionKind::generator},
      {"tab-settings", NarrowActionKind::tab_settings},
      {"tab-security", NarrowActionKind::tab_security},
      {"tab-home", NarrowActionKind::tab_home},
      {"search", NarrowActionKind::search},
      {"browse", NarrowActionKind::browse},
      {"new", NarrowActionKind::new_item},
      {"ai-center", NarrowActionKind::ai_center},
      {"reminders", NarrowActionKind::reminders},
      {"tour", NarrowActionKind::tour},
  };
  for (const auto& word : words)
    if (word.text == text) return {word.kind, {}};
  return {};
}

bool RemoteSheetGate::try_open(const std::optional<svc::RemoteApprovalRequest>& request, std::int64_t now_ms) {
  if (!request || request->expired(now_ms)) return false;
  // A request refused because a sheet is open is not recorded in last_id_, so closed() can still
  // let it through afterwards. Only the last id is kept: after A and then B, A may be shown again.
  if (open_ || (last_id_ && *last_id_ == request->id)) return false;
  last_id_ = request->id;
  open_ = true;
  return true;
}

bool RemoteSheetGate::closed(const std::optional<svc::RemoteApprovalRequest>& latest, std::int64_t now_ms) {
  // Must come before try_open, which refuses while open_ is set.
  open_ = false;
  if (!latest || (last_id_ && *last_id_ == latest->id)) return false;
  return try_open(latest, now_ms);
}

std::vector<svc::RemoteApprovalRequest> live_requests(const std::vector<svc::RemoteApprovalRequest>& requests,
                                                      std::int64_t now_ms) {
  std::vector<svc::RemoteApprovalRequest> live;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(live),
               [now_ms](const auto& request) { return !request.expired(now_ms); });
  return live;
}

std::optional<std::string> pending_banner_text(const app_core::l10n::AppLocalizations& table,
                                               const std::vector<svc::RemoteApprovalRequest>& requests,
                                               std::int64_t now_ms) {
  // Expired requests are left out of the count too: three requests with one expired give the text
  // for two.
  const auto live = live_requests(requests, now_ms);
  if (live.empty()) return std::nullopt;
  if (live.size() == 1) return table.narrow_pending_one(vault::remote_who(table, live.front()));
  return table.narrow_pending_many(static_cast<std::int64_t>(live.size()));
}

// A width of 800 gives 336; 600 would give 252 and is raised to 300; 1000 would give 420 and is
// cut to 380.
double split_content_width(double window_width) noexcept { return std::clamp(window_width * 0.42, 300.0, 380.0); }

// The first call has no earlier layout and gives false. Each call replaces the remembered layout,
// so split, narrow, narrow answers true only for the second.
bool SplitHistory::left_split(bool split) noexcept {
  const bool left = previous_.value_or(false) && !split;
  previous_ = split;
  return left;
}

}  // namespace vault_ui::mobile
