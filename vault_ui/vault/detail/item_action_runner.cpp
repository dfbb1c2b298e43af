/*
 * Carries out the action picked for an item. run_item_action finds the vault service in the view's
 * scope, compares the action's name with the known ones and hands over to one helper for each.
 * Most helpers change the vault, then adjust the selection held in the scope and show a toast.
 * Deleting forever is a chain of two questions, and moving or AI access is left to the menu logic,
 * so those return a task that may finish later.
 */
#include "vault_ui/vault/detail/item_action_runner.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_core/services/vault_providers.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"
#include "vault_ui/vault/detail/kind_change_request.hpp"

namespace vault_ui::vault::detail {

namespace models = app_core::models;
namespace svc = app_core::services;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The confirmation's answer as a task of the item flows: true only for the confirm button.
svc::Task<bool> confirmed(design_system::ConfirmFuture answer) {
  app_core::async::Promise<bool, svc::ServiceError> settled;
  // The callback owns a copy of the promise and settles the future returned below. A failed
  // result, an empty answer and an explicit no all become false, so callers have one case to test.
  answer.then(nullptr, [settled](design_system::ConfirmFuture::Result result) mutable {
    settled.complete(result && *result && **result);
  });
  return settled.future();
}

std::shared_ptr<svc::VaultService> vault_of(const ItemActionHost& host) {
  auto vault = host.view.scope->read(svc::vault_service_provider);
  // A failed read and a null service both come out as nullptr, which run_item_action takes as
  // nothing to do.
  return vault ? *vault : nullptr;
}

void clear_selection(const ItemActionHost& host) {
  host.view.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
}

void duplicate_item(const ItemActionHost& host, svc::VaultService& vault, const models::VaultItem& item) {
  // The copy keeps everything not overwritten below, such as fields and urls. The shared original
  // is not touched.
  models::VaultItem copy = item;
  // The list shows the copy at once, under an id of its own until the
  // reload brings the core's: two entries never share the original's id.
  copy.id = duplicate_temporary_id(vault.clock());
  copy.title = duplicate_title(*host.view.table, item.title);
  copy.updated_at = vault.clock().unix_ms();
  vault.create(models::share(std::move(copy)));
  host.view.toasts->show(std::string(host.view.table->detail_duplicated()));
}

void toggle_ignored(const ItemActionHost& host, svc::VaultService& vault, const models::VaultItem& item) {
  // The new state is the opposite of the item as passed in, and the toast names that new state.
  const bool ignored = !item.watchtower_ignored;
  vault.set_watchtower_ignored(item.id, ignored);
  host.view.toasts->show(ignored ? std::string(host.view.table->detail_ignored())
                                 : std::string(host.view.table->detail_included()));
}

void move_to_trash(const ItemActionHost& host, std::shared_ptr<svc::VaultService> vault, const std::string& id) {
  vault->delete_item(id);
  clear_selection(host);
  auto* scope = host.view.scope;
  // The undo callback lives as long as the toast, so it holds the vault weakly and does not
  // prolong its life. If the vault is gone when undo is pressed, nothing happens.
  std::weak_ptr<svc::VaultService> weak = vault;
  host.view.toasts->show_with_action(std::string(host.view.table->detail_trashed()), trash_undo_duration,
                                     std::string(host.view.table->detail_undo()), [weak, scope, id] {
                                       auto alive = weak.lock();
                                       if (!alive) return;
                                       // Undo reverses both steps: the item comes back first, then
                                       // it is selected again, because trashing cleared the
                                       // selection.
                                       alive->restore(id);
                                       scope->set(svc::selected_item_id_provider, std::optional<std::string>(id));
                                     });
}

void toggle_archived(const ItemActionHost& host, svc::VaultService& vault, const models::VaultItem& item) {
  // An item counts as archived when archived_at has a value, whatever the time is.
  const bool archive = !item.archived_at.has_value();
  vault.set_archived(item.id, archive);
  clear_selection(host);
  host.view.toasts->show(archive ? std::string(host.view.table->detail_archived())
                                 : std::string(host.view.table->detail_unarchived()));
}

design_system::ConfirmOptions delete_question(const app_core::l10n::AppLocalizations& table, const std::string& title) {
  design_system::ConfirmOptions options;
  options.title = q(std::string(table.detail_delete_title()));
  options.message = q(table.detail_delete_message(title));
  options.confirm_label = q(std::string(table.detail_delete_confirm()));
  options.cancel_label = q(std::string(table.detail_delete_cancel()));
  options.danger_confirm = true;
  options.tone = design_system::HintToneSeed::danger;
  options.icon = design_system::ZelviIcons::trash;
  return options;
}

svc::Task<void> delete_forever(const ItemActionHost& host, std::shared_ptr<svc::VaultService> vault,
                               models::VaultItemPtr item) {
  // Without a way to ask, nothing is deleted.
  if (!host.confirm) return svc::done_task();
  // The answers arrive after this function has returned, so the steps work on their own copy of
  // the host and not on the caller's reference.
  const ItemActionHost kept = host;
  return confirmed(host.confirm(delete_question(*host.view.table, item->title)))
      .then(nullptr, [kept, vault, item](svc::Task<bool>::Result yes) -> svc::Task<void> {
        // Everything but a clear yes ends the flow quietly. The view is tested again because it
        // may have closed while the dialog was open, and a host without verify never reaches the
        // deletion.
        if (!yes || !*yes || !kept.view.mounted() || !kept.verify) return svc::done_task();
        return kept.verify(std::string(kept.view.table->detail_delete_reason()))
            .then(nullptr, [kept, vault, item](svc::Task<bool>::Result allowed) {
              // Only a passed check deletes; a refusal and a failed check both show the cancelled
              // toast. Once allowed, the deletion goes ahead even if the view has closed, and only
              // the toast depends on the view.
              if (allowed && *allowed) {
                vault->permanently_delete(item->id);
                clear_selection(kept);
                if (kept.view.mounted()) kept.view.toasts->show(std::string(kept.view.table->detail_deleted()));
              } else if (kept.view.mounted()) {
                kept.view.toasts->show(std::string(kept.view.table->vault_auth_cancelled()));
              }
            });
      });
}

void request_kind_change(const ItemActionHost& host, const std::string& id) {
  auto* scope = host.view.scope;
  // The request is stored before the editing id, so whatever reacts to the editing id already
  // finds which item is to change kind.
  scope->set(kind_change_item_provider, std::optional<std::string>(id));
  scope->set(svc::selected_item_id_provider, std::optional<std::string>(id));
  scope->set(svc::editing_item_id_provider, std::optional<std::string>(id));
}

}  // namespace

std::string duplicate_temporary_id(const base::Clock& clock) {
  // The id is the wall clock in microseconds since the epoch: 1.5 s after it gives "dup_1500000".
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(clock.wall_now().time_since_epoch()).count();
  return "dup_" + std::to_string(micros);
}

std::string duplicate_title(const app_core::l10n::AppLocalizations& table, std::string_view title) {
  return std::string(title) + std::string(table.detail_copy_suffix());
}

svc::Task<void> run_item_action(QWidget& context, const ItemActionHost& host, models::VaultItemPtr item,
                                std::string_view action) {
  auto vault = vault_of(host);
  // Past this line both pointers are set, so the branches use them without another test.
  if (!vault || !item) return svc::done_task();
  if (action == item_action::change_kind) {
    request_kind_change(host, item->id);
  } else if (action == item_action::history) {
    // The dialogs are optional callbacks; a host that leaves one unset turns that action into a
    // no-op.
    if (host.open_history) host.open_history(item);
  } else if (action == item_action::duplicate) {
    duplicate_item(host, *vault, *item);
  } else if (action == item_action::share) {
    if (host.open_share) host.open_share(item);
  } else if (action == item_action::move || action == item_action::ai_toggle) {
    // Both actions need the menu to offer their choices, so without one they end here.
    if (host.menu == nullptr) return svc::done_task();
    const logic::ItemMenuContext at{*host.menu, context, host.view, host.scale};
    if (action == item_action::move) return logic::move_item_to_vault(at, item);
    return logic::pick_ai_access(at, item, &context);
  } else if (action == item_action::watchtower_ignore) {
    toggle_ignored(host, *vault, *item);
  } else if (action == item_action::restore) {
    vault->restore(item->id);
    // Restoring clears the selection, unlike the undo of a trashing, which selects the item again.
    clear_selection(host);
    host.view.toasts->show(std::string(host.view.table->detail_restored()));
  } else if (action == item_action::permanent_delete) {
    return delete_forever(host, vault, item);
  } else if (action == item_action::trash) {
    move_to_trash(host, vault, item->id);
  } else if (action == item_action::archive) {
    toggle_archived(host, *vault, *item);
  }
  // Actions done on the spot and unknown names end here with a finished task.
  return svc::done_task();
}

}  // namespace vault_ui::vault::detail
