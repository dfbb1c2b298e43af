// The narrow home's decisions apart from its view: which stack slot a tab
// shows, how a tab change and a posted quick action change the page's
// state, when a relayed request gets its sheet, the waiting-requests
// banner's text, the side-by-side content width and when a window that
// stopped being side by side pushes the selected item's page.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/remote_approval.hpp"
#include "vault_ui/frames/mobile_tab_bar.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::mobile {

using frames::MobileTab;

inline constexpr std::chrono::milliseconds pending_banner_prune_interval{15'000};
inline constexpr int narrow_stack_slots = 4;

// 0: home and search (taking turns), 1: generator, 2: security, 3: settings.
int slot_of(MobileTab tab) noexcept;

struct NarrowTabState {
  MobileTab current = MobileTab::home;
  std::set<MobileTab> visited{MobileTab::home};
  std::optional<app_core::models::ItemKind> kind_filter{};
  bool codes_only = false;
  bool from_quick_action = false;
  friend bool operator==(const NarrowTabState&, const NarrowTabState&) = default;
};

// What a change asks of the view beside the new state.
struct TabEffects {
  bool open_new_item_sheet = false;
  bool clear_query = false;
  bool focus_search = false;
  friend bool operator==(const TabEffects&, const TabEffects&) = default;
};

// A tab picked in the tab bar (or asked for by the home tab's links).
TabEffects change_tab(NarrowTabState& state, MobileTab tab);
// The home tab's "View all" beside the codes: the search tab, codes only.
void browse_codes(NarrowTabState& state);
// A tab set directly, as most quick actions do: no other side effect.
void set_tab(NarrowTabState& state, MobileTab tab);

enum class NarrowActionKind {
  open_item,    // "item:" + id
  search_text,  // "search:" + query
  generator,
  tab_settings,
  tab_security,
  tab_home,
  search,
  browse,
  new_item,
  ai_center,
  reminders,
  tour,
  unknown
};

struct NarrowQuickAction {
  NarrowActionKind kind = NarrowActionKind::unknown;
  std::string argument{};
  friend bool operator==(const NarrowQuickAction&, const NarrowQuickAction&) = default;
};

// The two prefixes first, then the exact words.
NarrowQuickAction parse_narrow_quick_action(std::string_view text);

// What the page does for a parsed action; the tab changes are already
// applied to `state`.
struct QuickActionEffects {
  bool pop_to_root = false;
  std::optional<std::string> open_item{};  // select and push its page
  std::optional<std::string> set_query{};
  TabEffects tab{};
  bool push_ai_center = false;
  bool start_tour = false;
  friend bool operator==(const QuickActionEffects&, const QuickActionEffects&) = default;
};

// `item_exists` answers for the whole item list, trashed items included.
template <class ItemExists>
QuickActionEffects apply_quick_action(NarrowTabState& state, const NarrowQuickAction& action, ItemExists item_exists);

inline constexpr std::string_view ai_center_location = "/settings/ai-readable";

// One request sheet at a time, the same request never twice in a row and
// an expired one never.
class RemoteSheetGate {
 public:
  // True when `request` is to be shown now; it is then taken as open.
  bool try_open(const std::optional<app_core::services::RemoteApprovalRequest>& request, std::int64_t now_ms);
  // The open sheet has closed; true when `latest` is to be shown next.
  bool closed(const std::optional<app_core::services::RemoteApprovalRequest>& latest, std::int64_t now_ms);
  bool sheet_open() const noexcept { return open_; }
  const std::optional<std::string>& last_shown() const noexcept { return last_id_; }

 private:
  std::optional<std::string> last_id_;
  bool open_ = false;
};

std::vector<app_core::services::RemoteApprovalRequest> live_requests(
    const std::vector<app_core::services::RemoteApprovalRequest>& requests, std::int64_t now_ms);

// None when no request is live; the requester for one, the count for several.
std::optional<std::string> pending_banner_text(const app_core::l10n::AppLocalizations& table,
                                               const std::vector<app_core::services::RemoteApprovalRequest>& requests,
                                               std::int64_t now_ms);

// The tab content's width beside the detail pane: 0.42 of the window's, held to 300..380.
double split_content_width(double window_width) noexcept;

// Remembers whether the last layout was side by side.
class SplitHistory {
 public:
  // True when the previous layout was side by side and this one is not.
  bool left_split(bool split) noexcept;

 private:
  std::optional<bool> previous_;
};

template <class ItemExists>
QuickActionEffects apply_quick_action(NarrowTabState& state, const NarrowQuickAction& action, ItemExists item_exists) {
  QuickActionEffects effects;
  switch (action.kind) {
    case NarrowActionKind::open_item:
      if (item_exists(action.argument)) {
        effects.pop_to_root = true;
        effects.open_item = action.argument;
      }
      break;
    case NarrowActionKind::search_text:
      effects.pop_to_root = true;
      effects.set_query = action.argument;
      effects.tab = change_tab(state, MobileTab::search);
      state.from_quick_action = true;
      break;
    case NarrowActionKind::generator: set_tab(state, MobileTab::generator); break;
    case NarrowActionKind::tab_settings: set_tab(state, MobileTab::settings); break;
    case NarrowActionKind::tab_security:
    case NarrowActionKind::reminders: set_tab(state, MobileTab::security); break;
    case NarrowActionKind::tab_home: set_tab(state, MobileTab::home); break;
    case NarrowActionKind::search: effects.tab = change_tab(state, MobileTab::search); break;
    case NarrowActionKind::browse:
      set_tab(state, MobileTab::search);
      state.kind_filter.reset();
      state.codes_only = false;
      break;
    case NarrowActionKind::new_item: effects.tab.open_new_item_sheet = true; break;
    case NarrowActionKind::ai_center: effects.push_ai_center = true; break;
    case NarrowActionKind::tour:
      set_tab(state, MobileTab::home);
      effects.start_tour = true;
      break;
    case NarrowActionKind::unknown: break;
  }
  return effects;
}

}  // namespace vault_ui::mobile
