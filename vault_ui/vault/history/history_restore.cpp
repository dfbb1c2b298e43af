/*
 * Writes an old version, or a single field of it, back into the item through the vault service and
 * then shows a toast that offers the undo. A whole restore runs restore_version, delete_files and
 * the toast in that order; a field restore runs fetch_detail, write_field and the toast. Each step
 * starts in the callback of the one before, and these callbacks hold copies of the view, the vault
 * pointer and the ids, since the caller's references may be gone by then. The undo handlers run
 * like steps with the earlier state as the source, and report errors under their own action text.
 */
#include "vault_ui/vault/history/history_restore.hpp"

#include <memory>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/history/history_section_rules.hpp"

namespace vault_ui::vault::history {

namespace {

namespace models = app_core::models;
namespace svc = app_core::services;
using Text = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;
using svc::ServiceError;
using svc::Task;

std::shared_ptr<svc::VaultService> vault_of(const utils::ActionView& view) {
  return app_core::state::collaborator(*view.scope, svc::vault_service_provider);
}

// `action` points to a text accessor of the table and is called only here, so callers pass a
// constant and the text comes from the view's own table. The mounted check comes first because the
// toasts and the table are used only while the view is shown.
void show_failure(const utils::ActionView& view, const ServiceError& error, Text action) {
  if (!view.mounted()) return;
  const auto tag = (view.table->*action)();
  view.toasts->show_error(utils::friendly_error(utils::failure_of(error), {.context = tag, .table = view.table}));
}

constexpr Text restore_action = &app_core::l10n::AppLocalizations::history_restore;
constexpr Text undo_action = &app_core::l10n::AppLocalizations::history_undo;

using Files = std::shared_ptr<const std::vector<std::string>>;

// One file after the other; the first failure ends the run.
Task<void> delete_files(std::shared_ptr<svc::VaultService> vault, std::string item_id, Files files,
                        std::size_t from = 0) {
  // Running past the end is the success case, so an empty list completes without calling the
  // vault. With two files `from` goes 0, 1, 2, and the third call ends here.
  if (from >= files->size()) return svc::done_task();
  return vault->remove_attachment(item_id, (*files)[from])
      .then(nullptr, [vault, item_id, files, from](std::expected<void, ServiceError> removed) -> Task<void> {
        if (!removed) return Task<void>::failed(removed.error());
        // Reached only once the file at `from` is gone. If the file at 1 fails, the one at 0 stays
        // deleted and the one at 2 is not tried.
        return delete_files(vault, item_id, files, from + 1);
      });
}

// The version the undo goes back to lists the deleted files again, and
// their contents are gone: their references go too.
void undo_version(const utils::ActionView& view, std::shared_ptr<svc::VaultService> vault, const std::string& item_id,
                  std::int64_t newest_version, Files dropped) {
  // No alternative is named here: the undo aims at a main-line save, while the restore passes on
  // the node's `alt`.
  vault->restore_version(item_id, newest_version, std::nullopt)
      .then(nullptr, [view, vault, item_id, dropped](std::expected<models::VaultItemPtr, ServiceError> undone) {
        if (!undone) return show_failure(view, undone.error(), undo_action);
        delete_files(vault, item_id, dropped).then(nullptr, [view](std::expected<void, ServiceError> done) {
          if (!done) show_failure(view, done.error(), undo_action);
        });
      });
}

// The service gets both the edited copy and the unchanged `onto` it was made from. The save result
// is reduced to success or failure, as callers need nothing else. A key that names no field still
// leads to a save, of an unchanged copy.
Task<void> write_field(std::shared_ptr<svc::VaultService> vault, const models::VaultItem& onto,
                       const models::VaultItem& from, const std::string& key) {
  return vault->update_and_wait(apply_history_field(onto, from, key), onto)
      .then(nullptr, [vault](std::expected<svc::EditSaveResult, ServiceError> saved) -> Task<void> {
        if (!saved) return Task<void>::failed(saved.error());
        return svc::done_task();
      });
}

// Fetches the item anew instead of writing `before` back whole, so edits made while the toast was
// up survive. If the password was restored and the title edited afterwards, undoing the password
// leaves the new title alone.
void undo_field(const utils::ActionView& view, std::shared_ptr<svc::VaultService> vault, const std::string& item_id,
                const std::string& key, models::VaultItemPtr before) {
  vault->fetch_detail(item_id).then(
      nullptr, [view, vault, key, before](std::expected<models::VaultItemPtr, ServiceError> latest) {
        if (!latest) return show_failure(view, latest.error(), undo_action);
        if (!*latest) return;
        write_field(vault, **latest, *before, key).then(nullptr, [view, vault](std::expected<void, ServiceError> done) {
          if (!done) show_failure(view, done.error(), undo_action);
        });
      });
}

}  // namespace

Task<void> restore_history_version(const utils::ActionView& view, const std::string& item_id, const HistoryNode& node,
                                   std::int64_t newest_version, std::vector<std::string> drop_files) {
  auto vault = vault_of(view);
  // Copied now because `node` is a reference and the toast is built later, when the timeline that
  // holds the node may have been replaced.
  const auto time = node.time;
  // One shared, constant list serves the deletion after the restore and the one after the undo.
  const auto dropped = std::make_shared<const std::vector<std::string>>(std::move(drop_files));
  return vault->restore_version(item_id, node.version, node.alt)
      .then(nullptr,
            [vault, item_id, dropped](std::expected<models::VaultItemPtr, ServiceError> restored) -> Task<void> {
              if (!restored) return Task<void>::failed(restored.error());
              // Files go only after the restore has succeeded, so a failed restore deletes
              // nothing.
              return delete_files(vault, item_id, dropped);
            })
      .then(nullptr, [view, vault, item_id, time, newest_version, dropped](std::expected<void, ServiceError> r) {
        // Errors of both steps arrive here, so the undo is offered only when the restore and the
        // deletions all went through.
        if (!r) return show_failure(view, r.error(), restore_action);
        if (!view.mounted()) return;
        const auto& table = *view.table;
        view.toasts->show_with_action(restored_version_toast(table, l10n::format_instant(table, time)),
                                      undo_toast_duration, std::string(table.history_undo()),
                                      [view, vault, item_id, newest_version, dropped] {
                                        undo_version(view, vault, item_id, newest_version, dropped);
                                      });
      });
}

Task<void> restore_history_field(const utils::ActionView& view, const std::string& item_id, const std::string& key,
                                 const std::string& label, models::VaultItemPtr source) {
  // A timeline node can lack its snapshot; without one there is no field to copy, and the item
  // stays untouched.
  if (!source) return svc::done_task();
  auto vault = vault_of(view);
  return vault->fetch_detail(item_id).then(
      nullptr,
      [view, vault, item_id, key, label,
       source](std::expected<models::VaultItemPtr, ServiceError> current) -> Task<void> {
        // The error is shown here and the task then completes normally, so it is not reported a
        // second time further along.
        if (!current) {
          show_failure(view, current.error(), restore_action);
          return svc::done_task();
        }
        if (!*current) return svc::done_task();
        // The state just before the write serves twice: as the base of the edit and as the source
        // of the undo. The toast's callback keeps it alive.
        auto before = *current;
        return write_field(vault, *before, *source, key)
            .then(nullptr, [view, vault, item_id, key, label, before](std::expected<void, ServiceError> done) {
              if (!done) return show_failure(view, done.error(), restore_action);
              if (!view.mounted()) return;
              const auto& table = *view.table;
              view.toasts->show_with_action(
                  restored_field_toast(table, label), undo_toast_duration, std::string(table.history_undo()),
                  [view, vault, item_id, key, before] { undo_field(view, vault, item_id, key, before); });
            });
      });
}

}  // namespace vault_ui::vault::history
