/*
 * Runs the new-item menu and carries its answer to an editor, a review or a toast as a chain of
 * tasks. The flow is copied into the continuations: its shared host pointer keeps the host alive
 * across the waits, while the scope and table are plain pointers that must outlive the chain.
 * Prefills travel through pending providers in the scope, set before the editor is asked for. A
 * failed, refused or cancelled step ends the chain without a message.
 */
#include "vault_ui/vault/home/new_item_flow.hpp"

#include <utility>

#include "app_core/services/vault_providers.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"

namespace vault_ui::vault::home {

namespace {

namespace svc = app_core::services;
using app_core::models::ItemKind;
using svc::Task;

Task<void> finished() { return svc::done_task(); }

bool shown(const NewItemFlow& flow) { return flow.host->mounted(); }

bool chinese(const NewItemFlow& flow) { return flow.table->language() != app_core::l10n::Language::En; }

void show_editor_state(const NewItemFlow& flow, ItemKind kind, const std::optional<NewItemPrefill>& prefill) {
  // Set before the kind, so that an editor opened in answer to the kind can already find its
  // prefill.
  if (prefill) apply_pending_prefill(*flow.scope, *prefill);
  flow.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(kind));
}

// Desktop opens the editor in the detail pane once the old one may go;
// the other layouts push the new-item page.
Task<void> open_editor(NewItemFlow flow, shell::LayoutMode mode, ItemKind kind, std::optional<NewItemPrefill> prefill) {
  if (mode == shell::LayoutMode::desktop) {
    return flow.host->confirm_editor_exit().then(nullptr, [flow, kind, prefill](Task<bool>::Result may_leave) {
      // The first test catches a failed question, the second a "no"; both leave the old editor
      // alone. The page may also have gone during the wait.
      if (!may_leave || !*may_leave || !shown(flow)) return;
      show_editor_state(flow, kind, prefill);
    });
  }
  if (!shown(flow)) return finished();
  if (prefill) apply_pending_prefill(*flow.scope, *prefill);
  flow.host->push(router::AppRoutes::new_item_path(kind));
  return finished();
}

// Several accounts at once: the review saves them; no editor opens.
Task<void> review_accounts(NewItemFlow flow, shell::LayoutMode mode, AccountGroups groups) {
  // Moves the groups out when it runs, so it may run only once; each path below calls it a single
  // time.
  auto review = [flow, groups = std::move(groups)]() mutable -> Task<void> {
    if (!shown(flow)) return finished();
    return flow.host->review_groups(std::move(groups)).then(nullptr, [flow](Task<std::optional<int>>::Result saved) {
      // A failure, a cancelled review and a count of zero all end here without a toast.
      if (!saved || !*saved || **saved <= 0 || !shown(flow)) return;
      flow.host->toast(flow.table->smart_paste_saved_accounts(**saved));
    });
  };
  if (mode != shell::LayoutMode::desktop) return review();
  return flow.host->confirm_editor_exit().then(nullptr, [review](Task<bool>::Result may_leave) mutable -> Task<void> {
    if (!may_leave || !*may_leave) return finished();
    return review();
  });
}

Task<void> smart_paste(NewItemFlow flow, shell::LayoutMode mode) {
  const std::string text = flow.host->clipboard_text();
  if (!shown(flow)) return finished();
  SmartPasteAction action = flow.recognise(text, chinese(flow));
  if (auto* open = std::get_if<SmartPasteOpen>(&action)) {
    // Shown before the editor question, so on desktop it appears even if the user then stays in
    // the old editor.
    if (open->toast != SmartPasteToast::none) flow.host->toast(smart_paste_toast_text(*flow.table, open->toast));
    return open_editor(flow, mode, open->kind, std::move(open->prefill));
  }
  if (auto* review = std::get_if<SmartPasteReview>(&action))
    return review_accounts(flow, mode, std::move(review->groups));
  flow.host->toast(smart_paste_toast_text(*flow.table, std::get<SmartPasteToastOnly>(action).toast));
  return finished();
}

Task<void> scan_label(NewItemFlow flow, shell::LayoutMode mode) {
  if (!shown(flow)) return finished();
  // Several accounts found by the scan go straight to the review; the scan then gives no result,
  // and the test below ends the flow.
  auto on_groups = [flow, mode](AccountGroups groups) { return review_accounts(flow, mode, std::move(groups)); };
  return flow.host->scan_label(on_groups).then(
      nullptr, [flow, mode](Task<std::optional<LabelScanResult>>::Result scanned) -> Task<void> {
        if (!scanned || !*scanned || !shown(flow)) return finished();
        return open_editor(flow, mode, (*scanned)->kind, std::move((*scanned)->prefill));
      });
}

}  // namespace

void apply_pending_prefill(app_core::state::Scope& scope, const NewItemPrefill& prefill) {
  // There is one pending provider per alternative, and `if constexpr` is needed because each takes
  // its own optional type. The last branch takes whichever alternative is left.
  std::visit(
      [&scope](const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, svc::SmartPastePrefill>)
          scope.set(pending_smart_paste_prefill_provider, std::optional<Value>(value));
        else if constexpr (std::is_same_v<Value, svc::SmartPasteProjectPrefill>)
          scope.set(pending_smart_paste_project_prefill_provider, std::optional<Value>(value));
        else if constexpr (std::is_same_v<Value, svc::TypedItemPrefill>)
          scope.set(pending_typed_item_prefill_provider, std::optional<Value>(value));
        else
          scope.set(pending_custom_item_prefill_provider, std::optional<Value>(value));
      },
      prefill);
}

Task<void> open_new_item_menu(NewItemFlow flow) {
  // Read once, before the menu opens, and kept for the whole flow: a window made narrow while the
  // menu is up still opens the editor the desktop way.
  const shell::LayoutMode mode = flow.host->layout_mode();
  const bool sheet = mode == shell::LayoutMode::mobile;
  return flow.host->show_menu(sheet, flow.host->can_scan_label())
      .then(nullptr, [flow, mode](Task<std::optional<NewItemChoice>>::Result choice) -> Task<void> {
        if (!choice || !*choice || !shown(flow)) return finished();
        const NewItemChoice chosen = **choice;
        if (const auto* kind = std::get_if<ItemKind>(&chosen)) return open_editor(flow, mode, *kind, std::nullopt);
        if (std::holds_alternative<SmartPasteChoice>(chosen)) return smart_paste(flow, mode);
        return scan_label(flow, mode);
      });
}

}  // namespace vault_ui::vault::home
