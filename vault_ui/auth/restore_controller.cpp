/*
 * Reads the account's fingerprint and erases the local data for the restore page. Both run
 * asynchronously, store their outcome in the controller and then call refresh(), from which the
 * view reads it back.
 */
#include "vault_ui/auth/restore_controller.hpp"

#include <QPointer>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::auth {

namespace restore_svc = app_core::services;

RestoreController::RestoreController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                                     RestoreView& view, QObject* parent)
    : QObject(parent),
      scope_(scope),
      info_(app_core::state::collaborator(scope, restore_svc::vault_info_service_provider)),
      table_(table),
      view_(view) {}

void RestoreController::load_fingerprint() {
  info_->account_fingerprint().then(this, [this](restore_svc::Task<std::optional<std::string>>::Result result) {
    // Unreadable or absent: no pill, no message.
    if (!result || !*result || (*result)->empty()) return;
    // The first star opens the result, the second the optional inside it; the line above has ruled
    // out both being empty.
    fingerprint_ = **result;
    view_.refresh();
  });
}

void RestoreController::erase() {
  if (busy_) return;
  view_.confirm_erase().then(this, [this](design_system::ConfirmFuture::Result answer) {
    // A dialog that failed or was answered with no ends here, before busy_ is raised, so nothing
    // has to be undone.
    if (!answer || *answer != true) return;
    busy_ = true;
    view_.refresh();
    erase_local_data(
        *info_, scope_, QPointer<QObject>(this),
        [this] {
          busy_ = false;
          view_.toast(std::string(table_.unlock_local_data_erased()));
          if (auto navigator = scope_.read(router::navigator_provider)) (*navigator)->go("/welcome");
          view_.refresh();
        },
        [this](const restore_svc::ServiceError& error) {
          // Lowered before refresh(), so the view redraws with its controls released and the user
          // can try again.
          busy_ = false;
          view_.toast_error(utils::friendly_error(utils::failure_of(error), {.table = &table_}));
          view_.refresh();
        });
  });
}

}  // namespace vault_ui::auth
