/*
 * Builds the rows of the item view's More menu and runs the one picked. run_narrow_item_action
 * handles change_kind, history and trash itself and passes the other names to the shared
 * run_item_action, adding only the closing of the view where the item leaves it. Work that goes on
 * after a dialog or another task uses a copy of the host and checks that the view is still mounted
 * before touching it.
 */
#include "vault_ui/mobile/narrow_item_actions.hpp"

#include <optional>

#include "app_core/services/vault_providers.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/vault/detail/kind_change_request.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace action = vault::detail::item_action;

namespace {

// The length is passed on because a string_view need not end in a null character.
QString action_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Trash and permanent delete have no line of their own: they, and any value not listed, get the
// trash icon.
ds::ZelviIcons narrow_icon_of(std::string_view value) {
  if (value == action::history) return ds::ZelviIcons::history;
  if (value == action::duplicate) return ds::ZelviIcons::duplicate;
  if (value == action::change_kind) return ds::ZelviIcons::edit;
  if (value == action::share) return ds::ZelviIcons::attach;
  if (value == action::ai_toggle) return ds::ZelviIcons::eye;
  if (value == action::move || value == action::archive) return ds::ZelviIcons::folder;
  if (value == action::watchtower_ignore) return ds::ZelviIcons::shield;
  if (value == action::restore) return ds::ZelviIcons::refresh;
  return ds::ZelviIcons::trash;
}

// Null when the scope has no vault service to give; callers check for it before acting.
std::shared_ptr<svc::VaultService> narrow_vault_of(const NarrowItemActionHost& host) {
  auto vault = host.actions.view.scope->read(svc::vault_service_provider);
  return vault ? *vault : nullptr;
}

void narrow_clear_selection(const NarrowItemActionHost& host) {
  host.actions.view.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
}

void narrow_close_if_shown(const NarrowItemActionHost& host) {
  if (host.actions.view.mounted() && host.close_view) host.close_view();
}

// Turns the dialog's answer into a plain yes or no. A failed answer, one without a value and a
// refusal all settle as false, so only an explicit yes goes on to delete.
svc::Task<bool> narrow_confirmed(ds::ConfirmFuture answer) {
  app_core::async::Promise<bool, svc::ServiceError> settled;
  answer.then(nullptr,
              [settled](ds::ConfirmFuture::Result result) mutable { settled.complete(result && *result && **result); });
  return settled.future();
}

ds::ConfirmOptions narrow_trash_question(const app_core::l10n::AppLocalizations& table, const std::string& title) {
  ds::ConfirmOptions options;
  options.title = action_text(table.trash_confirm_title());
  options.message = action_text(table.trash_confirm_message(title));
  options.confirm_label = action_text(table.trash_confirm_title());
  options.cancel_label = action_text(table.trash_confirm_cancel());
  options.danger_confirm = true;
  options.tone = ds::HintToneSeed::danger;
  options.icon = ds::ZelviIcons::trash;
  return options;
}

// Asks first; Undo only puts the item back (the view has closed by then).
svc::Task<void> narrow_move_to_trash(const NarrowItemActionHost& host, std::shared_ptr<svc::VaultService> vault,
                                     models::VaultItemPtr item) {
  // Without a way to ask, nothing is deleted.
  if (!host.actions.confirm) return svc::done_task();
  // The answer comes after this function has returned, when the caller's host may be gone, so the
  // continuation holds its own copy.
  const NarrowItemActionHost kept = host;
  return narrow_confirmed(host.actions.confirm(narrow_trash_question(*host.actions.view.table, item->title)))
      .then(nullptr, [kept, vault, item](svc::Task<bool>::Result yes) {
        // Checked again because the view can go while the question is open; the item then stays
        // where it is, even on a yes.
        if (!yes || !*yes || !kept.actions.view.mounted()) return;
        const std::string id = item->id;
        vault->delete_item(id);
        // The selection is cleared before the view closes, so that nothing goes on pointing at the
        // trashed item.
        narrow_clear_selection(kept);
        narrow_close_if_shown(kept);
        const auto& table = *kept.actions.view.table;
        // The toast outlives the view, so its Undo holds the vault weakly: it does not keep the
        // vault alive, and does nothing once the vault has gone.
        std::weak_ptr<svc::VaultService> weak = vault;
        kept.actions.view.toasts->show_with_action(std::string(table.detail_trashed()),
                                                   vault::detail::trash_undo_duration, std::string(table.detail_undo()),
                                                   [weak, id] {
                                                     if (auto alive = weak.lock()) alive->restore(id);
                                                   });
      });
}

}  // namespace

std::vector<AdaptiveMenuItem<std::string>> narrow_more_items(const app_core::l10n::AppLocalizations& table,
                                                             const models::VaultItem& item,
                                                             const vault::detail::MoreMenuFacts& facts) {
  std::vector<AdaptiveMenuItem<std::string>> items;
  for (const auto& entry : vault::detail::item_more_menu_entries(table, item, facts)) {
    // Marks the two entries that delete the item; their order and labels come from
    // item_more_menu_entries unchanged.
    const bool destructive = entry.value == action::trash || entry.value == action::permanent_delete;
    items.push_back({entry.value, action_text(entry.label), narrow_icon_of(entry.value), destructive});
  }
  return items;
}

// Gives a finished task at once when there is no vault, no item or no mounted view. For
// change_kind and history the task finishes as soon as the page has been asked for, not when the
// user is done with it.
svc::Task<void> run_narrow_item_action(QWidget& context, const NarrowItemActionHost& host, models::VaultItemPtr item,
                                       std::string_view name) {
  auto vault = narrow_vault_of(host);
  if (!vault || !item || !host.actions.view.mounted()) return svc::done_task();
  const std::string id = item->id;
  if (name == action::change_kind) {
    // Set before the push, so that the edit page can find the id in the scope from the moment it
    // is made.
    host.actions.view.scope->set(vault::detail::kind_change_item_provider, std::optional<std::string>(id));
    if (host.push) host.push(router::AppRoutes::edit_item_path(id));
    return svc::done_task();
  }
  if (name == action::history) {
    if (host.open_history) host.open_history(item);
    return svc::done_task();
  }
  // Handled here rather than in run_item_action, because this view has to clear the selection and
  // close before the Undo toast appears.
  if (name == action::trash) return narrow_move_to_trash(host, vault, item);
  const NarrowItemActionHost kept = host;
  auto ran = vault::detail::run_item_action(context, host.actions, item, name);
  // These take the item out of this view, which closes after their toast.
  if (name == action::restore || name == action::archive)
    return ran.then(nullptr, [kept](svc::Task<void>::Result) { narrow_close_if_shown(kept); });
  // Both can end with the item still in place, for instance when the user cancels. The view
  // therefore closes only if the vault read at the start no longer has the id, and not merely
  // because the task has ended.
  if (name == action::permanent_delete || name == action::move)
    return ran.then(nullptr, [kept, vault, id](svc::Task<void>::Result) {
      if (vault->get(id) == nullptr) narrow_close_if_shown(kept);
    });
  return ran;
}

}  // namespace vault_ui::mobile
