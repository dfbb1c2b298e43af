/*
 * Drives the sync settings page: picks, saves, Dropbox sign-ins and manual runs come in, the page
 * rules decide on them, and the sync service carries them out in chained tasks. form_, status_ and
 * the LAN fields are the state these chains share. Saving, connecting, disabling and syncing run
 * inside run_with_busy, which turns a failure into form_.error, while the _inner steps hand their
 * failure back so that one busy span can cover a save and its first sync. A task can finish after
 * the page is gone, which is why callbacks carry a QPointer to the view.
 */
#include "vault_ui/settings/sync_settings_controller.hpp"

#include <utility>

#include "app_core/services/auto_sync.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/log.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
using core::Task;
using VoidResult = Task<void>::Result;

namespace {

// An already failed task carrying a message for the user; returned inside run_with_busy, it ends
// up in form_.error like a failure of the service.
Task<void> refusal(std::string text) { return Task<void>::failed(core::ServiceError{std::move(text)}); }

std::optional<std::string> non_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

SyncSettingsController::SyncSettingsController(QObject* view, app_core::state::Scope& scope,
                                               const app_core::l10n::AppLocalizations& texts, SyncPageHooks hooks)
    : view_(view), scope_(scope), texts_(texts), hooks_(std::move(hooks)) {}

// Null until a first status has arrived. The pointer leads into status_, so fetch it again in a
// callback rather than carrying it across a task.
const core::SyncStatus* SyncSettingsController::status() const { return status_ ? &*status_ : nullptr; }

bool SyncSettingsController::configured() const {
  const auto* current = status();
  return current != nullptr && current->enabled;
}

// Null when the provider yields no service, so callers check before use. Chains capture the
// shared_ptr by value, which keeps the service alive until their last step.
std::shared_ptr<core::SyncService> SyncSettingsController::service() const {
  auto held = scope_.read(core::sync_service_provider);
  return held ? *held : nullptr;
}

void SyncSettingsController::refresh_status() { scope_.invalidate(core::sync_status_provider); }

void SyncSettingsController::status_changed() {
  const auto value = scope_.read(core::sync_status_provider);
  // A read without data leaves the earlier status in place, so configured() does not drop to false
  // while the provider is being refreshed.
  if (value.data()) status_ = *value.data();
  if (const auto* current = status()) prefill_from_status(form_, *current);
  bump();
}

void SyncSettingsController::vault_switched() {
  reset_for_vault_switch(form_);
  bump();
}

void SyncSettingsController::start_change_method() {
  // The namespace is spelled out because the member of the same name hides the free function;
  // without it the call would not resolve to the rule.
  settings::start_change_method(form_);
  bump();
}

void SyncSettingsController::keep_current_method() {
  settings::keep_current_method(form_, status());
  bump();
}

// Wraps an action in the busy flag and collects its failure. The returned task succeeds even when
// the action failed, since the callback returns nothing: callers must look at form_.error to learn
// the outcome. Don't nest it, as the inner run would clear busy while the outer one is still
// working.
Task<void> SyncSettingsController::run_with_busy(std::function<Task<void>()> action) {
  form_.busy = true;
  form_.error.reset();
  bump();
  // QPointer turns null once the view is destroyed. The scope is captured apart from this, so the
  // last step can use it without touching the controller.
  QPointer<QObject> view = view_;
  auto* scope = &scope_;
  return action().then(nullptr, [this, view, scope](VoidResult result) {
    if (view) {
      if (!result)
        form_.error = utils::friendly_error(utils::failure_of(result.error()),
                                            {.context = texts_.sync_page_error_context(), .table = &texts_});
      form_.busy = false;
      bump();
    }
    // Outside the view check on purpose: the action may have changed the stored settings even if
    // nobody is left to see the result, and also when it failed.
    scope->invalidate(core::sync_status_provider);
  });
}

// ---- choosing and stopping

Task<void> SyncSettingsController::pick_target(const std::string& id) {
  const auto* current = status();
  // The plan is fixed here, before any question is asked, and proceed() carries it by value. A
  // status or LAN change while the dialog is open does not alter what the answer confirms.
  const auto plan = plan_pick_target(texts_, form_, id,
                                     {.configured = configured(),
                                      .status_provider = current ? current->provider : std::nullopt,
                                      .lan_running = lan_.running,
                                      .lan_devices = lan_devices_});
  if (plan.outcome == PickOutcome::Nothing) return core::done_task();
  QPointer<QObject> view = view_;
  auto proceed = [this, view, plan, id]() -> Task<void> {
    // Checked again because the confirmation may be answered after the view has gone.
    if (!view) return core::done_task();
    switch (plan.outcome) {
      case PickOutcome::SetTarget: {
        auto stopped = plan.stop_lan_server ? stop_lan_server() : core::done_task();
        // The target is set only after the server has stopped: a failed stop keeps the old choice,
        // and stop_lan_server() clears a target of "lan_share", which must not hit the new one.
        return stopped.then(nullptr, [this, view, id](VoidResult result) -> VoidResult {
          if (!result) return result;
          if (!view) return {};
          form_.target = id;
          bump();
          return {};
        });
      }
      case PickOutcome::StopSharingOnly:
        // Here the target is cleared before the stop, so the page leaves the method at once; a
        // failed stop is still passed on to the caller.
        form_.target.clear();
        bump();
        return stop_lan_server().then(nullptr, [this, view](VoidResult result) -> VoidResult {
          if (view) refresh_status();
          return result;
        });
      case PickOutcome::Disable: {
        auto stopped = plan.stop_lan_server ? stop_lan_server() : core::done_task();
        return stopped.then(nullptr, [this, view](VoidResult result) -> Task<void> {
          // A server that would not stop ends the chain here, so sync stays enabled and the target
          // stays selected.
          if (!result) return Task<void>::ready(result);
          if (!view) return core::done_task();
          form_.target.clear();
          return disable();
        });
      }
      case PickOutcome::Nothing: break;
    }
    return core::done_task();
  };
  // A plan without a question, or a page without a confirm hook, goes straight ahead.
  if (!plan.confirm || !hooks_.confirm) return proceed();
  return hooks_.confirm(*plan.confirm).then(nullptr, [proceed](Task<bool>::Result yes) -> Task<void> {
    // A failed question counts as declined.
    if (!yes.value_or(false)) return core::done_task();
    return proceed();
  });
}

// Picks a method and, for Dropbox without a token yet, goes on to the sign-in at once.
Task<void> SyncSettingsController::on_pick(const std::string& id) {
  QPointer<QObject> view = view_;
  return pick_target(id).then(nullptr, [this, view, id](VoidResult picked) -> Task<void> {
    if (!picked) return Task<void>::ready(picked);
    // A successful pick_target() does not prove that the method was chosen, as a declined question
    // succeeds too. Declining a change from "webdav" to "dropbox" leaves the target at "webdav",
    // and no sign-in may start then.
    if (!view || form_.target != id) return core::done_task();
    if (id != "dropbox" || form_.holds_dropbox_token()) return core::done_task();
    return connect_dropbox().then(nullptr, [this, view](VoidResult) {
      if (!view) return;
      const auto* current = status();
      // connect_dropbox() reports success even after a failure, so its outcome is read from the
      // form: no error and a token held. The method picker closes only if sync is enabled as well.
      if (current && current->enabled && !form_.error && form_.holds_dropbox_token()) {
        form_.changing_method = false;
        bump();
      }
    });
  });
}

Task<void> SyncSettingsController::disable() {
  QPointer<QObject> view = view_;
  auto svc = service();
  return run_with_busy([this, view, svc]() -> Task<void> {
    // Refused inside the busy run rather than before it, so that the message reaches form_.error.
    if (!svc) return refusal(std::string(core::sync_not_wired_message));
    return svc->disable().then(nullptr, [this, view](VoidResult result) -> VoidResult {
      if (!result) return result;
      if (!view) return {};
      refresh_status();
      // The last result and the folder belong to the method just turned off; they are dropped only
      // after the service has confirmed, so a failure leaves them on the page.
      form_.last_run.reset();
      form_.local_path.clear();
      if (hooks_.toast) hooks_.toast(std::string(texts_.sync_page_disabled_toast()));
      return {};
    });
  });
}

// ---- saving

Task<void> SyncSettingsController::save() {
  QPointer<QObject> view = view_;
  return run_with_busy([this] { return save_inner(); }).then(nullptr, [this, view](VoidResult) {
    // The run's own result is always a success, so the error field decides. A first sync that
    // fails after the settings were stored also lands there and keeps the method form open.
    if (view && !form_.error) {
      form_.changing_method = false;
      bump();
    }
  });
}

// Checks the form, stores the settings and runs a first sync. It leaves busy and error to its
// caller, which lets connect_dropbox() use it inside its own busy run.
Task<void> SyncSettingsController::save_inner() {
  auto request = save_request(texts_, form_);
  if (auto* refused = std::get_if<std::string>(&request)) return refusal(*refused);
  auto svc = service();
  if (!svc) return refusal(std::string(core::sync_not_wired_message));
  const auto policy = std::optional<std::string>(form_.conflict_policy);
  // Stays an already finished task for SaveNothing, so a method with nothing to store still passes
  // through the steps after a save.
  Task<void> stored = core::done_task();
  auto& what = std::get<SaveRequest>(request);
  if (auto* folder = std::get_if<SaveLocalFolder>(&what)) {
    stored = svc->configure_local_folder(folder->path, policy);
  } else if (auto* dav = std::get_if<SaveWebDav>(&what)) {
    const auto fingerprint = non_empty(dav->fingerprint);
    const auto* texts = &texts_;
    // The connection is tested before anything is stored, so wrong details leave the existing
    // configuration as it was. The callback copies the WebDAV fields because request is a local
    // that is gone by the time the test ends.
    stored = svc->test_web_dav_connection(dav->url, dav->username, dav->password, fingerprint)
                 .then(nullptr, [svc, texts, dav = *dav, fingerprint, policy](VoidResult tested) -> Task<void> {
                   if (!tested) {
                     const auto message = web_dav_error(*texts, tested.error());
                     if (message.log) base::log_line("[Orbalen] webdav connect failed: " + tested.error().message);
                     return refusal(message.text);
                   }
                   return svc->configure_web_dav(dav.url, dav.username, dav.password, fingerprint, policy);
                 });
  } else if (auto* dropbox = std::get_if<SaveDropbox>(&what)) {
    stored = svc->configure_dropbox(dropbox->access_token, dropbox->refresh_token, dropbox->folder, policy);
  }
  QPointer<QObject> view = view_;
  auto* scope = &scope_;
  return stored.then(nullptr, [this, view, scope](VoidResult result) -> Task<void> {
    if (!result) return Task<void>::ready(result);
    // Comes before the view check because the settings are stored by now, and other readers of the
    // status need to know even if this page is closed.
    scope->invalidate(core::sync_status_provider);
    if (!view) return core::done_task();
    if (hooks_.toast) hooks_.toast(std::string(texts_.sync_page_saved_toast()));
    // For "lan" the save ends here, without a first sync.
    if (form_.target == "lan") return core::done_task();
    return sync_now_inner();
  });
}

// ---- Dropbox

Task<void> SyncSettingsController::connect_dropbox() {
  QPointer<QObject> view = view_;
  auto svc = service();
  return run_with_busy([this, view, svc]() -> Task<void> {
    if (!svc) return refusal(std::string(core::sync_not_wired_message));
    return svc->dropbox_oauth_start().then(nullptr, [this, view, svc](Task<std::string>::Result url) -> Task<void> {
      if (!url) return refusal(url.error().message);
      if (!view) return core::done_task();
      form_.auth_url = *url;
      bump();
      const QUrl address(QString::fromStdString(*url));
      // Only an https address is passed to the opener; one with another scheme is merely kept in
      // form_.auth_url.
      if (address.scheme() == QStringLiteral("https") && hooks_.open_url) hooks_.open_url(address);
      if (hooks_.toast) hooks_.toast(std::string(texts_.sync_page_dropbox_opened()));
      return svc->dropbox_oauth_wait()
          .then(nullptr,
                [this, view, svc](Task<core::DropboxTokens>::Result tokens) -> Task<void> {
                  if (!tokens) {
                    // The wait's error is copied before cancelling and returned whatever the
                    // cancel yields, so the user sees why the sign-in failed and not how the
                    // clean-up went.
                    auto error = tokens.error();
                    return svc->dropbox_oauth_cancel().then(
                        nullptr, [error](VoidResult) -> VoidResult { return std::unexpected(error); });
                  }
                  if (!view) return core::done_task();
                  form_.dropbox_token = tokens->access_token;
                  form_.dropbox_refresh_token = tokens->refresh_token;
                  if (hooks_.toast) hooks_.toast(std::string(texts_.join_dropbox_done()));
                  // save_inner() rather than save(), because this already runs inside
                  // run_with_busy.
                  return save_inner();
                })
          .then(nullptr, [this, view](VoidResult result) -> VoidResult {
            if (view) {
              // Runs after success and failure alike, so a finished attempt does not leave its
              // address on the page.
              form_.auth_url.reset();
              bump();
            }
            return result;
          });
    });
  });
}

void SyncSettingsController::on_oauth_callback(const core::OauthCallback& callback) {
  const auto action = oauth_callback_action(callback, last_callback_);
  if (action == OauthCallbackAction::Repeat) return;
  // Remembered before it is handled, so the same link delivered again is compared against it even
  // while the code is still being submitted.
  last_callback_ = callback;
  form_.auth_url.reset();
  bump();
  // Failures here happen outside run_with_busy, so they are shown as a toast instead of under the
  // form.
  const auto oauth_error = [this](const utils::Failure& failure) {
    if (hooks_.toast_error) hooks_.toast_error(utils::friendly_error(failure, {.context = "oauth", .table = &texts_}));
  };
  switch (action) {
    case OauthCallbackAction::Cancelled:
      if (hooks_.toast) hooks_.toast(std::string(texts_.join_dropbox_cancelled()));
      return;
    case OauthCallbackAction::OtherProvider:
    case OauthCallbackAction::Repeat: return;
    case OauthCallbackAction::MissingState: oauth_error(utils::text_failure(oauth_missing_state_text(texts_))); return;
    case OauthCallbackAction::Submit: break;
  }
  auto svc = service();
  if (!svc) return;
  QPointer<QObject> view = view_;
  // Submit has to mean that both code and state are present, since both are dereferenced here
  // without a further check.
  svc->dropbox_oauth_submit_code(base::SecretString(*callback.code), *callback.state)
      .then(nullptr, [this, view, oauth_error](Task<core::DropboxTokens>::Result tokens) {
        if (!view) return;
        if (!tokens) {
          oauth_error(utils::failure_of(tokens.error()));
          return;
        }
        form_.dropbox_token = tokens->access_token;
        form_.dropbox_refresh_token = tokens->refresh_token;
        bump();
        if (hooks_.toast) hooks_.toast(std::string(texts_.join_dropbox_done()));
        // Nothing is busy on this path, so the full save() is used; it sets the flag and collects
        // the error itself.
        save();
      });
}

// ---- running

Task<void> SyncSettingsController::sync_now() {
  return run_with_busy([this] { return sync_now_inner(); });
}

// One run, with a second one if the user settles conflicts. A failure of the first run goes
// through handle_run_error(), which may recover from it; what is returned as failed becomes
// form_.error in the surrounding busy run.
Task<void> SyncSettingsController::sync_now_inner() {
  if (!mounted()) return core::done_task();
  auto svc = service();
  if (!svc) return refusal(std::string(core::sync_not_wired_message));
  QPointer<QObject> view = view_;
  auto* scope = &scope_;
  return svc->sync_now().then(nullptr, [this, view, scope, svc](Task<core::SyncRunResult>::Result run) -> Task<void> {
    if (!run) {
      // Without a page there is nobody to ask about adopting or leaving, so the error is passed on
      // unrouted.
      if (!view) return Task<void>::ready(std::unexpected(run.error()));
      return handle_run_error(run.error());
    }
    auto first = *run;
    // Noted before the view is checked, so a master-password change made elsewhere is recorded
    // even if the page has closed.
    return core::note_master_password_changed_elsewhere(first, *scope)
        .then(nullptr, [this, view, scope, svc, first](VoidResult) -> Task<void> {
          const bool changed = first.master_password_changed_elsewhere;
          if (first.conflicts.empty() || !view || !hooks_.resolve_conflicts) return finish_run(first, changed);
          return hooks_.resolve_conflicts(first.conflicts)
              .then(nullptr,
                    [this, view, scope, svc, first,
                     changed](Task<std::optional<core::SyncDecisions>>::Result decided) -> Task<void> {
                      // No answer, an empty set of decisions or a closed page leaves the first run
                      // as the final one.
                      if (!decided || !*decided || (*decided)->empty() || !view) return finish_run(first, changed);
                      return svc->sync_now_with_decisions(**decided).then(
                          nullptr, [this, scope, changed](Task<core::SyncRunResult>::Result second) -> Task<void> {
                            if (!second) return Task<void>::ready(std::unexpected(second.error()));
                            auto replaced = *second;
                            return core::note_master_password_changed_elsewhere(replaced, *scope)
                                .then(nullptr, [this, replaced, changed](VoidResult) -> Task<void> {
                                  // The flag is carried over from the first run: if that one saw
                                  // the password change and the second did not, finish_run() still
                                  // gets true and the completion toast is withheld.
                                  return finish_run(replaced, changed || replaced.master_password_changed_elsewhere);
                                });
                          });
                    });
        });
  });
}

// Shared end of a successful run, with or without decisions. The result given here is the one the
// page keeps as its last run, so after decisions it is the second one.
Task<void> SyncSettingsController::finish_run(core::SyncRunResult result, bool password_changed) {
  if (!mounted()) return core::done_task();
  form_.last_run = result;
  refresh_status();
  if (run_changes_local_items(result))
    if (auto vaults = scope_.read(core::vault_service_provider)) (*vaults)->refresh();
  if (auto toast = sync_complete_toast(texts_, result, password_changed); toast && hooks_.toast) hooks_.toast(*toast);
  if (hooks_.ask_enjoy) hooks_.ask_enjoy();
  bump();
  return core::done_task();
}

// Routes a failed first run. Returning a finished task means the error was dealt with and nothing
// appears under the form; only the Show route gives it back as a failure.
Task<void> SyncSettingsController::handle_run_error(const core::ServiceError& error) {
  if (auto vaults = scope_.read(core::vault_service_provider)) (*vaults)->refresh();
  QPointer<QObject> view = view_;
  const auto route = route_sync_error(error);
  switch (route) {
    case SyncErrorRoute::SharedVaultRemoved:
      core::note_shared_vault_removed(scope_, error);
      if (hooks_.leave) hooks_.leave();
      return core::done_task();
    case SyncErrorRoute::Rejoin:
      refresh_status();
      if (!hooks_.adopt) return core::done_task();
      // The answer is dropped: whether or not the user rejoins, the run ends without an error on
      // the page.
      return hooks_.adopt(true).then(nullptr, [](Task<bool>::Result) {});
    case SyncErrorRoute::Adopt: {
      refresh_status();
      if (!hooks_.adopt) return core::done_task();
      auto svc = service();
      return hooks_.adopt(false).then(nullptr, [this, view, svc](Task<bool>::Result adopted) -> Task<void> {
        // An adoption question that fails counts as declined, and declining turns sync off. The
        // service is called directly because disable() would open a second busy run and show its
        // own toast.
        if (adopted.value_or(false) || !view || !svc) return core::done_task();
        // No sync may run against another account's vault.
        return svc->disable().then(nullptr, [this, view](VoidResult) {
          if (!view) return;
          refresh_status();
          form_.last_run.reset();
          if (hooks_.toast_info) hooks_.toast_info(std::string(texts_.sync_page_cancelled_not_on()));
          bump();
        });
      });
    }
    case SyncErrorRoute::Show: break;
  }
  return Task<void>::failed(error);
}

Task<void> SyncSettingsController::reindex() {
  ConfirmRequest request{std::string(texts_.sync_page_republish_title()),
                         std::string(texts_.sync_page_republish_text()),
                         std::string(texts_.sync_page_republish_confirm()), true};
  // Unlike pick_target(), nothing happens without a confirm hook, as this action must not run
  // unasked.
  if (!hooks_.confirm) return core::done_task();
  QPointer<QObject> view = view_;
  return hooks_.confirm(request).then(nullptr, [this, view](Task<bool>::Result yes) -> Task<void> {
    if (!yes.value_or(false) || !view) return core::done_task();
    auto svc = service();
    return run_with_busy([this, view, svc]() -> Task<void> {
      if (!svc) return refusal(std::string(core::sync_not_wired_message));
      return svc->reset_remote_index_anchor()
          .then(nullptr,
                [this](VoidResult reset) -> Task<void> {
                  // The sync may only follow a successful reset; otherwise it would run against
                  // the anchor this was meant to clear.
                  if (!reset) return Task<void>::ready(reset);
                  return sync_now_inner();
                })
          .then(nullptr, [this, view](VoidResult result) -> VoidResult {
            if (result && view && hooks_.toast) hooks_.toast(std::string(texts_.sync_page_republished_toast()));
            return result;
          });
    });
  });
}

// Adoption started from the page itself. The status is refreshed whatever the answer, and
// declining leaves sync as it is, unlike the Adopt route of a failed run.
Task<void> SyncSettingsController::adopt(bool rejoin) {
  if (!hooks_.adopt) return core::done_task();
  QPointer<QObject> view = view_;
  return hooks_.adopt(rejoin).then(nullptr, [this, view](Task<bool>::Result) {
    if (view) refresh_status();
  });
}

// ---- LAN server state

void SyncSettingsController::set_busy(bool busy) {
  form_.busy = busy;
  bump();
}

void SyncSettingsController::joined_lan() {
  form_.target = "lan";
  bump();
}

// Reads the server state and, if it runs, the number of paired devices. Failures are swallowed and
// leave the previous values standing.
Task<void> SyncSettingsController::refresh_lan_server() {
  auto svc = service();
  if (!svc) return core::done_task();
  QPointer<QObject> view = view_;
  return svc->lan_server_status().then(
      nullptr, [this, view, svc](Task<core::LanServerInfo>::Result info) -> Task<void> {
        if (!info || !view) return core::done_task();
        auto next = *info;
        if (!next.running) {
          lan_ = std::move(next);
          // A stopped server counts no devices, so the paired list is not asked for.
          lan_devices_ = 0;
          bump();
          return core::done_task();
        }
        return svc->lan_paired_devices().then(
            nullptr, [this, view, next](Task<std::vector<core::LanPairedDevice>>::Result devices) {
              if (!view || !devices) return;
              // State and count are set together once both are known, so the page never shows a
              // running server with the count of an earlier state. If the device list fails,
              // neither changes.
              lan_ = next;
              lan_devices_ = static_cast<std::int64_t>(devices->size());
              bump();
            });
      });
}

// Succeeds at once without a service. Otherwise the server state is read again after the stop, so
// that lan_.running is up to date for the next pick.
Task<void> SyncSettingsController::stop_lan_server() {
  auto svc = service();
  if (!svc) return core::done_task();
  QPointer<QObject> view = view_;
  return svc->stop_lan_server().then(nullptr, [this, view](VoidResult stopped) -> Task<void> {
    if (!stopped) return Task<void>::ready(stopped);
    if (!view) return core::done_task();
    return refresh_lan_server().then(nullptr, [this, view](VoidResult) {
      if (!view) return;
      refresh_status();
      // "lan_share" stands for the server just stopped, so it cannot stay selected; another target
      // is left alone.
      if (form_.target == "lan_share") form_.target.clear();
      bump();
    });
  });
}

}  // namespace vault_ui::settings
