/*
 * Marks reminders done with an undo, takes the user to an item or its editor, and loads the
 * reminder of an item that came without one. An undo depends on state shared by two callbacks, the
 * end of the mark-done write and the toast's button, and whichever of them comes second writes the
 * old reminder back. The two navigation functions first put the item id into providers of the
 * scope and then move the navigator. known_reminder looks at the item first and then reads
 * reminder_of_provider under the item's id and version.
 */
#include "vault_ui/vault/reminder_actions.hpp"

#include <memory>

#include <fmt/format.h>

#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"

namespace vault_ui::vault {

namespace {

namespace services = app_core::services;

// The mark-done write and an undo that may be pressed before it ended.
struct PendingUndo {
  bool write_ended = false;
  bool undo_pressed = false;
  bool undone = false;
};

void write_back(services::VaultService& service, const std::string& id, const ItemReminder& before,
                PendingUndo& pending) {
  // The flag is set before the write starts, so pressing Undo twice still writes the old reminder
  // back once.
  if (pending.undone) return;
  pending.undone = true;
  service.set_reminder(id, before);
}

}  // namespace

// Id "a1" at version 3 gives "a1@3" and at version 4 "a1@4", so the two versions are separate
// entries of the family.
std::string family_key(const ReminderOfKey& key) { return fmt::format("{}@{}", key.id, key.version); }

std::optional<ItemReminder> known_reminder(app_core::state::Scope& scope, const app_core::models::VaultItem& item) {
  if (item.reminder) return item.reminder.as_optional();
  // An empty result has two meanings that callers can't tell apart: there is no data yet (still
  // loading or failed), or the load ended and the item has no reminder.
  const auto loaded = scope.read(reminder_of_provider(ReminderOfKey{item.id, item.version}));
  if (const auto* reminder = loaded.data()) return *reminder;
  return std::nullopt;
}

std::string reminder_done_text(const app_core::l10n::AppLocalizations& t, const std::string& title) {
  return t.reminder_done_toast(title);
}

std::string reminder_stopped_text(const app_core::l10n::AppLocalizations& t, const std::string& title) {
  return t.reminder_stopped_toast(title);
}

void mark_reminder_done_with_undo(const utils::ActionView& view, const std::shared_ptr<services::VaultService>& service,
                                  const app_core::models::VaultItem& item, const ItemReminder& before,
                                  const std::string& toast_text) {
  if (!service->get(item.id)) return;
  auto pending = std::make_shared<PendingUndo>();
  const std::string id = item.id;
  std::shared_ptr<services::VaultService> target = service;
  // The result is ignored, so a failed write also counts as ended and a waiting undo still runs.
  // The callback holds its own copies of the id and `before` and a share in the service, because
  // the caller's references may be gone by then.
  service->mark_reminder_done(id).then(nullptr, [pending, target, id, before](services::Task<void>::Result) {
    pending->write_ended = true;
    if (pending->undo_pressed) write_back(*target, id, before, *pending);
  });
  // The write has already been started here, so a view that is gone loses just the toast and its
  // undo.
  if (!view.mounted() || !view.toasts) return;
  view.toasts->show_with_action(toast_text, reminder_undo_duration, std::string(view.table->reminder_undo()),
                                [pending, target, id, before] {
                                  // During the write a press only leaves this mark and the
                                  // callback above does the write-back; after the write has ended,
                                  // the press does it itself.
                                  pending->undo_pressed = true;
                                  if (pending->write_ended) write_back(*target, id, before, *pending);
                                });
}

void stop_expiry_reminder(const utils::ActionView& view, const std::shared_ptr<services::VaultService>& service,
                          const app_core::models::VaultItem& item, const ItemReminder& reminder) {
  mark_reminder_done_with_undo(view, service, item, reminder, reminder_stopped_text(*view.table, item.title));
}

void go_update_reminder(app_core::state::Scope& scope, router::Navigator& navigator, shell::LayoutMode mode,
                        const std::string& item_id) {
  // Selection and focus request are set before the navigator moves in both layouts, so they are in
  // place when the editor opens.
  scope.set(services::selected_item_id_provider, std::optional<std::string>(item_id));
  scope.set(expiry_focus_item_provider, std::optional<std::string>(item_id));
  if (mode == shell::LayoutMode::mobile) {
    navigator.push(router::AppRoutes::edit_item_path(item_id));
    return;
  }
  // The path "/" names no item, so on the desktop the item travels in the providers, and these
  // must be set before go.
  scope.set(shell::sidebar_selection_provider, shell::SidebarSelection{});
  scope.set(services::editing_item_id_provider, std::optional<std::string>(item_id));
  navigator.go("/");
}

void open_reminder_item(app_core::state::Scope& scope, router::Navigator& navigator, shell::LayoutMode mode,
                        const std::string& item_id) {
  // Unlike go_update_reminder, this sets neither the focus request nor the editing id.
  scope.set(services::selected_item_id_provider, std::optional<std::string>(item_id));
  if (mode == shell::LayoutMode::mobile) {
    navigator.push(router::AppRoutes::item_path(item_id));
    return;
  }
  scope.set(shell::sidebar_selection_provider, shell::SidebarSelection{});
  navigator.go("/");
}

}  // namespace vault_ui::vault

namespace vault_ui::vault {

const app_core::state::Family<
    ReminderOfKey, app_core::state::AsyncProvider<std::optional<ItemReminder>, app_core::services::ServiceError>>
    reminder_of_provider("reminderOfProvider",
                         [](app_core::state::Watch& watch,
                            const ReminderOfKey& key) -> app_core::services::Task<std::optional<ItemReminder>> {
                           auto service = watch.read(app_core::services::vault_service_provider);
                           if (!service)
                             return app_core::services::refused_task<std::optional<ItemReminder>>(
                                 service.error().message);
                           // Only the id is used for the fetch; the version merely separates the
                           // family's entries.
                           return (*service)->fetch_detail(key.id).then(
                               nullptr,
                               [](app_core::services::Task<app_core::models::VaultItemPtr>::Result detail)
                                   -> std::expected<std::optional<ItemReminder>, app_core::services::ServiceError> {
                                 if (!detail) return std::unexpected(detail.error());
                                 // A null detail counts as a successful load without a reminder,
                                 // while a failed fetch above stays an error.
                                 if (!*detail) return std::optional<ItemReminder>();
                                 return (*detail)->reminder.as_optional();
                               });
                         });

}  // namespace vault_ui::vault
