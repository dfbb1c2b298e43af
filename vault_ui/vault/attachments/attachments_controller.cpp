/*
 * Runs the add, download and remove actions of an item's attachments as chains of tasks. begin and
 * finish bracket the work: they keep busy_ and error_, which the actions share, and report through
 * on_change_, so one action runs at a time. A section can disappear while a task is pending, so
 * continuations ask the captured view whether it is still mounted before they touch the
 * controller. Adding a file goes on without its section, as long as the window remains.
 */
#include "vault_ui/vault/attachments/attachments_controller.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/save_file.hpp"
#include "vault_ui/vault/attachments/attachment_logic.hpp"

namespace vault_ui::vault::attachments {

namespace {

namespace models = app_core::models;
namespace svc = app_core::services;
using ChosenPath = std::optional<std::filesystem::path>;

}  // namespace

svc::Task<ChosenPath> QtAttachmentFilePicker::choose() {
  app_core::async::Promise<ChosenPath, svc::ServiceError> promise;
  // getOpenFileName blocks until the user answers. Starting it from the event loop lets the caller
  // receive the task first, so add_file can wrap it in hold_while before the dialog appears.
  QTimer::singleShot(0, [parent = parent_, promise]() mutable {
    const QString chosen =
        QFileDialog::getOpenFileName(parent.data(), QString(), utils::file_dialog_start(), QStringLiteral("Any (*)"));
    // A cancelled dialog returns an empty string, which completes the task with an empty path
    // rather than an error.
    promise.complete(chosen.isEmpty() ? ChosenPath() : ChosenPath(std::filesystem::path(chosen.toStdString())));
  });
  return promise.future();
}

AttachmentsController::AttachmentsController(utils::ActionView view, std::string item_id, ConfirmDelete confirm,
                                             std::function<void()> on_change)
    : view_(std::move(view)),
      item_id_(std::move(item_id)),
      confirm_(std::move(confirm)),
      on_change_(std::move(on_change)) {}

// Claims the controller for one action and clears the last error. On false another action is
// running and the caller must stop; after true each path has to end in finish, or busy_ stays set.
bool AttachmentsController::begin() {
  if (busy_) return false;
  busy_ = true;
  error_.reset();
  if (on_change_) on_change_();
  return true;
}

// Ends what begin started; nullopt leaves no error line. Once the view is gone it changes nothing
// and calls nobody.
void AttachmentsController::finish(std::optional<std::string> error) {
  if (!view_.mounted()) return;
  busy_ = false;
  error_ = std::move(error);
  if (on_change_) on_change_();
}

std::string AttachmentsController::failure_text(const svc::ServiceError& error) const {
  return failure_text(view_, error);
}

// Needs no controller, so the last step of add_file can form its text after the section has gone.
std::string AttachmentsController::failure_text(const utils::ActionView& view, const svc::ServiceError& error) {
  return utils::friendly_error(utils::failure_of(error), {.table = view.table});
}

namespace {

// What outlives a section rebuilt while its file was chosen: the window
// (with its toasts) it was shown in.
QPointer<QObject> window_of(const QPointer<QObject>& view) {
  // The cast gives null for a missing object and for one that is no widget; the view itself then
  // stands in for the window.
  if (auto* widget = qobject_cast<QWidget*>(view.data())) return widget->window();
  return view;
}

}  // namespace

// The file chosen goes to the item even when the section was drawn again
// meanwhile (the item's detail read anew): only its busy mark and error line
// belong to this section, the outcome shows as a toast of its window.
svc::Task<void> AttachmentsController::add_file() {
  // Only tested here, not claimed: busy_ stays false while the file dialog is open, and begin
  // follows once a path is known.
  if (busy_) return svc::done_task();
  auto picker = view_.scope->read(attachment_file_picker_provider);
  if (!picker) return svc::done_task();
  auto chosen = (*picker)->choose();
  // Waits for the choice under the auto-lock service's hold; without that service the choice goes
  // on as it is.
  if (auto lock = view_.scope->read(svc::auto_lock_service_provider)) chosen = (*lock)->hold_while(std::move(chosen));
  return chosen.then(
      nullptr,
      [this, view = view_, window = window_of(view_.view),
       item_id = item_id_](std::expected<ChosenPath, svc::ServiceError> path) -> svc::Task<void> {
        // A closed window, a failed choice and a cancelled one all end without a message.
        if (window.isNull() || !path || !*path) return svc::done_task();
        // The mounted test comes first because begin touches this. An unmounted view skips begin
        // and the upload still goes ahead.
        if (view.mounted() && !begin()) return svc::done_task();
        // The one way out from here on: finish for a mounted view, otherwise a toast for an error
        // and nothing for success.
        auto ended = [this, view, window](std::optional<std::string> error) {
          if (view.mounted()) return finish(std::move(error));
          if (error && !window.isNull()) view.toasts->show(*error);
        };
        auto read = read_attachment_file(*view.table, (*path)->string());
        if (!read) {
          ended(read.error());
          return svc::done_task();
        }
        auto vault = view.scope->read(svc::vault_service_provider);
        if (!vault) {
          ended(vault.error().message);
          return svc::done_task();
        }
        // Copied because read ends with this callback, while the toast after the upload still
        // needs the name.
        const auto name = read->file.name;
        return (*vault)
            ->add_attachment(item_id, std::move(read->bytes), name, guess_attachment_mime(name))
            .then(nullptr, [view, window, name, ended](std::expected<models::AttachmentMeta, svc::ServiceError> added) {
              if (window.isNull()) return;
              if (!added) return ended(failure_text(view, added.error()));
              view.toasts->show(view.table->attachments_added(name));
              ended(std::nullopt);
            });
      });
}

// Claims the controller before anything else, so the mark covers both the read and the save
// dialog. The early exits below therefore go through finish.
svc::Task<void> AttachmentsController::download(const models::AttachmentMeta& meta) {
  if (!begin()) return svc::done_task();
  auto vault = view_.scope->read(svc::vault_service_provider);
  auto dialog = view_.scope->read(utils::save_dialog_provider);
  if (!vault || !dialog) {
    finish(vault ? dialog.error().message : vault.error().message);
    return svc::done_task();
  }
  auto lock = view_.scope->read(svc::auto_lock_service_provider);
  // Null when the service is unavailable; the save goes on and save_bytes receives the null
  // pointer.
  svc::AutoLockService* auto_lock = lock ? lock->get() : nullptr;
  const auto name = safe_save_name(meta.name);
  return (*vault)
      ->read_attachment(item_id_, meta.id)
      .then(nullptr,
            [this, view = view_, dialog = *dialog, auto_lock,
             name](std::expected<base::SecretBytes, svc::ServiceError> bytes) -> svc::Task<void> {
              // From here on this is used only after the view has proved to be mounted.
              if (!view.mounted()) return svc::done_task();
              if (!bytes) {
                finish(failure_text(bytes.error()));
                return svc::done_task();
              }
              return utils::save_bytes(*dialog, auto_lock, *bytes, name)
                  .then(nullptr, [this, view, dialog](std::expected<utils::SaveResult, svc::ServiceError> saved) {
                    if (!view.mounted()) return;
                    if (!saved) return finish(failure_text(saved.error()));
                    // A result that is not Saved, or has no path, brings no toast, but finish
                    // still clears the busy mark.
                    if (saved->kind == utils::SaveResultKind::Saved && saved->path)
                      view.toasts->show(view.table->attachments_saved_to(saved->path->string()));
                    finish(std::nullopt);
                  });
            });
}

// Asks first and claims the controller only after a yes, so busy_ is not set by this action while
// the question is open.
svc::Task<void> AttachmentsController::remove(const models::AttachmentMeta& meta) {
  if (busy_) return svc::done_task();
  const auto& table = *view_.table;
  return confirm_(std::string(table.attachments_delete_title()), table.attachments_delete_message(meta.name))
      .then(nullptr, [this, view = view_, id = meta.id](std::expected<bool, svc::ServiceError> yes) -> svc::Task<void> {
        // The order matters: mounted comes before begin, which touches this, and begin comes last,
        // so that a no does not leave the controller busy.
        if (!view.mounted() || !yes || !*yes || !begin()) return svc::done_task();
        auto vault = view.scope->read(svc::vault_service_provider);
        if (!vault) {
          finish(vault.error().message);
          return svc::done_task();
        }
        return (*vault)
            ->remove_attachment(item_id_, id)
            .then(nullptr, [this, view](std::expected<void, svc::ServiceError> r) {
              if (!view.mounted()) return;
              if (!r) return finish(failure_text(r.error()));
              view.toasts->show(std::string(view.table->attachments_deleted()));
              finish(std::nullopt);
            });
      });
}

}  // namespace vault_ui::vault::attachments

namespace vault_ui::vault::attachments {

// add_file gets its picker through this provider and does not name the Qt class. The picker is
// made without a parent widget.
const app_core::state::ServiceProvider<AttachmentFilePicker> attachment_file_picker_provider(
    "attachmentFilePickerProvider", [](app_core::state::Watch&) { return std::make_shared<QtAttachmentFilePicker>(); });

}  // namespace vault_ui::vault::attachments
