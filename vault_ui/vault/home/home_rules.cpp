/*
 * Turns plain facts about the home into decisions, with no widgets involved. Everything but
 * LayoutHistory answers from its arguments alone.
 */
#include "vault_ui/vault/home/home_rules.hpp"

namespace vault_ui::vault::home {

DetailContent detail_content_for(const DetailFacts& facts) noexcept {
  if (facts.creating) return DetailContent::new_item_editor;
  if (facts.editing) return DetailContent::item_editor;
  if (!facts.selected) return DetailContent::empty;
  return DetailContent::detail;
}

std::string_view fade_key(DetailContent content) noexcept {
  switch (content) {
    case DetailContent::new_item_editor:
    case DetailContent::item_editor: return "editor";
    case DetailContent::detail: return "detail";
    case DetailContent::empty: break;
  }
  return "empty";
}

bool tap_needs_exit_confirm(const DetailFacts& facts, std::string_view tapped) noexcept {
  if (facts.creating) return true;
  // With "a" in the editor, tapping "b" asks and tapping "a" does not; with nothing being edited
  // the answer is false.
  return facts.editing && *facts.editing != tapped;
}

bool LayoutHistory::just_narrowed(shell::LayoutMode mode) noexcept {
  // Each call overwrites the remembered mode, so one change is reported once: desktop then mobile
  // gives true, a second mobile gives false, and so does a first call with mobile.
  const bool narrowed = previous_ && *previous_ != shell::LayoutMode::mobile && mode == shell::LayoutMode::mobile;
  previous_ = mode;
  return narrowed;
}

bool pushes_selected_item_page(const NarrowFacts& facts) noexcept {
  // The split layout already has the detail beside the list, so it needs no page.
  return (facts.just_narrowed || facts.editor_shown_narrow) && facts.item_selected && !facts.mobile_split;
}

QuickAction parse_quick_action(std::string_view text) {
  constexpr std::string_view item_prefix = "item:";
  constexpr std::string_view search_prefix = "search:";
  // "item:42" gives open_item with "42", and a bare "item:" gives it with an empty argument.
  if (text.starts_with(item_prefix)) return {QuickActionKind::open_item, std::string(text.substr(item_prefix.size()))};
  if (text.starts_with(search_prefix))
    return {QuickActionKind::search_text, std::string(text.substr(search_prefix.size()))};
  if (text == "search") return {QuickActionKind::focus_search};
  if (text == "generator") return {QuickActionKind::generator};
  if (text == "new") return {QuickActionKind::new_login};
  if (text == "ai-center") return {QuickActionKind::ai_center};
  if (text == "reminders") return {QuickActionKind::reminders};
  return {};
}

}  // namespace vault_ui::vault::home
