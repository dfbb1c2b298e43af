/*
 * Runs the item shortcuts as asynchronous chains: a menu choice leads to a copy, a favorite toggle
 * or the caller's edit callback, and trashing waits for a confirmation. Each function returns a
 * future at once and completes its promise from a continuation. The continuations hold their own
 * copies of the view and the item pointer, and check that the view is still mounted before they
 * use it. Each exit path has to complete the promise, or a caller waiting on the future would
 * never continue.
 */
#include "vault_ui/vault/item_quick_actions.hpp"

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/widgets/confirm_dialog.hpp"

namespace vault_ui::vault {

namespace svc = app_core::services;
using app_core::models::VaultItemPtr;
using design_system::ZelviIcons;

namespace {
// The length is passed on because a string_view need not end in a null character.
QString quick_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

std::vector<mobile::AdaptiveMenuItem<QuickAction>> quick_action_entries(const app_core::l10n::AppLocalizations& table,
                                                                        const app_core::models::VaultItem& item) {
  return {
      {QuickAction::CopyUser, quick_text(table.quick_copy_username()), ZelviIcons::copy},
      {QuickAction::CopyPass, quick_text(table.quick_copy_password()), ZelviIcons::password},
      {QuickAction::Favorite, quick_text(item.favorite ? table.quick_remove_favorite() : table.quick_add_favorite()),
       ZelviIcons::favorite},
      {QuickAction::Edit, quick_text(table.quick_edit()), ZelviIcons::edit},
  };
}

// Completes with false when the view is gone or there is nothing to copy, and with true once the
// copy step has finished, whatever its outcome.
svc::Task<bool> copy_item_field(const utils::ActionView& view, VaultItemPtr item, bool password) {
  auto vault = view.scope->read(svc::vault_service_provider);
  // Without a vault service an already finished null result takes the place of the load, so this
  // case also ends at the warning toast below.
  svc::Task<VaultItemPtr> fetch = vault ? (*vault)->fetch_detail(item->id) : svc::Task<VaultItemPtr>::ready(nullptr);
  app_core::async::Promise<bool, svc::ServiceError> done;
  fetch.then(nullptr, [view, item, password, done](std::expected<VaultItemPtr, svc::ServiceError> fetched) mutable {
    // The load can finish after the view has closed, so this check comes before the table and
    // toasts are touched.
    if (!view.mounted()) return done.complete(false);
    // A failed load reads as a missing value.
    const VaultItemPtr full = fetched ? *fetched : nullptr;
    const auto& table = *view.table;
    std::optional<base::SecretString> value;
    if (full && password && full->password) value = full->password;
    if (full && !password && full->username) value.emplace(*full->username);
    // An empty stored value counts as missing, so the copy step is not started with empty text.
    if (!value || value->view().empty()) {
      view.toasts->show_warning(std::string(password ? table.quick_no_password() : table.copy_empty_username()));
      return done.complete(false);
    }
    const auto label = password ? table.copy_field_password() : table.copy_field_username();
    utils::copy_sensitive_with_toast(view, std::string(label), std::move(*value), item->id)
        .then(nullptr, [done](std::expected<void, svc::ServiceError>) mutable { done.complete(true); });
  });
  return done.future();
}

svc::Task<void> show_item_quick_actions(QWidget& context, const utils::ActionView& view, VaultItemPtr item,
                                        std::function<void()> edit, const mobile::AdaptiveMenuOptions& options) {
  auto menu = options;
  menu.sheet_title = QString::fromStdString(item->title);
  // A scope set by the caller wins; the view's scope only fills the gap.
  if (!menu.scope) menu.scope = view.scope;
  app_core::async::Promise<void, svc::ServiceError> done;
  mobile::show_adaptive_menu(context, quick_action_entries(*view.table, *item), menu)
      .then(nullptr, [view, item, edit = std::move(edit),
                      done](std::expected<std::optional<QuickAction>, std::monostate> chosen) mutable {
        // Covers a failed menu, one closed without a choice, and a view that went away while the
        // menu was open.
        if (!chosen || !*chosen || !view.mounted()) return done.complete({});
        switch (**chosen) {
          case QuickAction::CopyUser:
          case QuickAction::CopyPass:
            copy_item_field(view, item, **chosen == QuickAction::CopyPass)
                .then(nullptr, [done](std::expected<bool, svc::ServiceError>) mutable { done.complete({}); });
            // Returns without reaching the shared completion below, because the copy's own
            // continuation completes the promise.
            return;
          case QuickAction::Favorite:
            if (auto vault = view.scope->read(svc::vault_service_provider)) (*vault)->toggle_favorite(item->id);
            break;
          case QuickAction::Edit:
            // The callback may be empty, in which case choosing Edit just ends the menu.
            if (edit) edit();
            break;
        }
        done.complete({});
      });
  return done.future();
}

svc::Task<bool> move_item_to_trash(QWidget& context, const utils::ActionView& view, VaultItemPtr item,
                                   const design_system::Scale& scale) {
  const auto& table = *view.table;
  design_system::ConfirmOptions ask;
  ask.title = quick_text(table.trash_confirm_title());
  ask.message = QString::fromStdString(table.trash_confirm_message(item->title));
  ask.confirm_label = quick_text(table.trash_confirm_title());
  ask.cancel_label = quick_text(table.trash_confirm_cancel());
  ask.danger_confirm = true;
  ask.tone = design_system::HintToneSeed::danger;
  ask.icon = ZelviIcons::trash;
  // Taken before the dialog opens and shared with the continuation, which keeps it alive until the
  // answer arrives.
  auto hold = std::make_shared<router::ModalRouteHold>(view.scope);
  app_core::async::Promise<bool, svc::ServiceError> done;
  design_system::ConfirmDialog::show(context, std::move(ask), scale)
      .then(nullptr, [view, item, hold,
                      done](std::expected<design_system::ConfirmAnswer, std::monostate> answer) mutable {
        // Released ahead of the checks, so that cancelling or a closed view lets go of it too.
        hold->release();
        // Only an explicit true goes on to delete; a failed dialog or any other answer leaves the
        // item where it is.
        if (!answer || *answer != true || !view.mounted()) return done.complete(false);
        auto service = app_core::state::collaborator(*view.scope, svc::vault_service_provider);
        const std::string id = item->id;
        service->delete_item(id);
        // The Undo callback captures the service and a copy of the id but not the view, so it does
        // not depend on the row that started the deletion.
        view.toasts->show_with_action(std::string(view.table->trash_moved()), trash_undo_duration,
                                      std::string(view.table->trash_undo()), [service, id] { service->restore(id); });
        done.complete(true);
      });
  return done.future();
}

}  // namespace vault_ui::vault
