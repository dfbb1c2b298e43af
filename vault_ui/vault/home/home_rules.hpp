// The vault home's decisions apart from its view: what the detail side
// shows and under which fade key, whether a tap on a list row must first
// ask the open editor, when a narrowed window pushes the open item's page,
// and what a posted quick action asks for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/item_kind.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace vault_ui::vault::home {

inline constexpr std::chrono::milliseconds detail_fade_duration{160};

enum class DetailContent { new_item_editor, item_editor, empty, detail };

// The three shared states the detail side follows.
struct DetailFacts {
  std::optional<app_core::models::ItemKind> creating{};
  std::optional<std::string> editing{};
  std::optional<std::string> selected{};
};

// First match wins: a new item, an edited item, no selection, the detail.
DetailContent detail_content_for(const DetailFacts& facts) noexcept;
// "editor", "detail" or "empty": the fade runs only when this changes.
std::string_view fade_key(DetailContent content) noexcept;

// A tap on `tapped` leaves the editor only when it holds another item or a
// new one; tapping the item being edited asks nothing.
bool tap_needs_exit_confirm(const DetailFacts& facts, std::string_view tapped) noexcept;

// Remembers the layout of the last build to tell when a window has just
// become narrow.
class LayoutHistory {
 public:
  // True when the previous layout was known, was not mobile, and `mode` is.
  bool just_narrowed(shell::LayoutMode mode) noexcept;

 private:
  std::optional<shell::LayoutMode> previous_;
};

struct NarrowFacts {
  bool just_narrowed = false;
  bool editor_shown_narrow = false;
  bool item_selected = false;
  bool mobile_split = false;  // the narrow home shows list and detail side by side
};
// On a narrow window with nothing being edited: the item that was open
// stays in view as its own page.
bool pushes_selected_item_page(const NarrowFacts& facts) noexcept;

enum class QuickActionKind {
  open_item,
  search_text,
  focus_search,
  generator,
  new_login,
  ai_center,
  reminders,
  unknown
};

struct QuickAction {
  QuickActionKind kind = QuickActionKind::unknown;
  std::string argument{};  // the id or the search text
  friend bool operator==(const QuickAction&, const QuickAction&) = default;
};

QuickAction parse_quick_action(std::string_view text);

}  // namespace vault_ui::vault::home
