/*
 * Drives the recovery key from request to saved file, with key_state_ telling where the key stands
 * and busy_ locking out other actions while a download runs. start() draws a key at once unless an
 * old one would be replaced; then download() asks first and passes through draw_key(true) into
 * save(). Once a key is Ready, further downloads save that same key without drawing or asking
 * again. Answers arrive later in continuations, which update the state and then refresh the view.
 */
#include "vault_ui/auth/emergency_kit_controller.hpp"

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "vault_ui/auth/emergency_kit_html.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::auth {

namespace kit_svc = app_core::services;

// Sends no request; that waits for start(). Until then a page without an old key is in Drawing, so
// downloading is refused.
EmergencyKitController::EmergencyKitController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                               const app_core::l10n::AppLocalizations& table, KitView& view,
                                               bool replaces_old_key, QObject* parent)
    : QObject(parent),
      scope_(scope),
      timers_(timers),
      table_(table),
      view_(view),
      key_state_(replaces_old_key ? KitKeyState::OnDownload : KitKeyState::Drawing) {}

EmergencyKitController::~EmergencyKitController() = default;

// OnDownload counts although no key exists yet, because download() draws one after the user
// agrees.
bool EmergencyKitController::can_download() const noexcept {
  return !busy_ && (key_state_ == KitKeyState::Ready || key_state_ == KitKeyState::OnDownload);
}

void EmergencyKitController::start() {
  auto info = scope_.read(kit_svc::vault_info_service_provider);
  if (!info) {
    // Failed is the one state retry_key() accepts. OnDownload stays, as no key was asked for.
    if (key_state_ == KitKeyState::Drawing) key_state_ = KitKeyState::Failed;
    view_.refresh();
    return;
  }
  (*info)->account_fingerprint().then(this, [this](kit_svc::Task<std::optional<std::string>>::Result answer) {
    if (!answer) return;  // the row keeps "…"; a kit built later asks again
    // A successful answer without a value means there is no fingerprint to show, unlike the failed
    // request above.
    fingerprint_ = answer->value_or("—");
    view_.refresh();
  });
  if (key_state_ == KitKeyState::Drawing) draw_key(false);
  view_.refresh();
}

void EmergencyKitController::retry_key() {
  if (busy_ || key_state_ != KitKeyState::Failed) return;
  draw_key(false);
}

// With then_save, busy_ stays set from the request until save() ends, leaving no gap for a second
// download. Without it the page can be left while the key is drawn.
void EmergencyKitController::draw_key(bool then_save) {
  auto info = scope_.read(kit_svc::vault_info_service_provider);
  key_state_ = KitKeyState::Drawing;
  if (!info) {
    key_state_ = KitKeyState::Failed;
    view_.refresh();
    return;
  }
  if (then_save) busy_ = true;
  view_.refresh();
  (*info)->setup_recovery_key().then(this, [this, then_save](kit_svc::Task<base::SecretString>::Result drawn) {
    // An empty key counts as a failure, so Ready implies a key with content.
    if (!drawn || drawn->empty()) {
      key_.reset();
      key_state_ = KitKeyState::Failed;
      if (then_save) busy_ = false;
      view_.refresh();
      return;
    }
    key_.emplace(std::move(*drawn));
    key_state_ = KitKeyState::Ready;
    view_.refresh();
    if (then_save) save();
  });
}

void EmergencyKitController::download() {
  if (!can_download()) return;
  if (key_state_ == KitKeyState::OnDownload) {
    busy_ = true;
    view_.refresh();
    view_.confirm_replace().then(this, [this](design_system::ConfirmFuture::Result answer) {
      busy_ = false;
      // A failed dialog is treated like a refusal: the state stays OnDownload, and the next
      // download asks again.
      if (!answer || *answer != true) return view_.refresh();
      draw_key(true);
    });
    return;
  }
  busy_ = true;
  view_.refresh();
  save();
}

// Expects busy_ to be set by the caller; each way out goes through end_busy().
void EmergencyKitController::save() {
  auto info = scope_.read(kit_svc::vault_info_service_provider);
  auto dialog = scope_.read(utils::save_dialog_provider);
  if (!info || !dialog || !key_) return end_busy();
  kit_svc::AutoLockService* auto_lock = nullptr;
  if (auto lock = scope_.read(kit_svc::auto_lock_service_provider)) auto_lock = lock->get();
  auto fail = [this](const kit_svc::ServiceError& error) {
    view_.toast_error(utils::friendly_error(utils::failure_of(error), {.context = "emergency-kit", .table = &table_}));
    end_busy();
  };
  // The continuation holds its own share, so the dialog lives until the kit is built and
  // save_text() is called.
  std::shared_ptr<utils::SaveDialog> held_dialog = *dialog;
  build_kit_for_current_account(**info, table_, *key_, timers_.clock().unix_ms())
      .then(this, [this, held_dialog, auto_lock, fail](kit_svc::Task<base::SecretString>::Result kit) {
        if (!kit) return fail(kit.error());
        const std::vector<utils::FileTypeGroup> groups{{std::string(table_.kit_file_type()), {"html"}}};
        utils::save_text(*held_dialog, auto_lock, kit->view(), kit_file_name(table_), groups)
            .then(this, [this, fail](kit_svc::Task<utils::SaveResult>::Result saved) {
              if (!saved) return fail(saved.error());
              // Another outcome without an error ends quietly, and saved_ keeps its earlier value.
              if (saved->kind == utils::SaveResultKind::Saved) {
                saved_ = true;
                view_.toast_success(std::string(table_.kit_saved()));
              }
              end_busy();
            });
      });
}

void EmergencyKitController::end_busy() {
  busy_ = false;
  view_.refresh();
}

void EmergencyKitController::finish() {
  if (busy_) return;
  // Set before navigating, so the route opened by go() already finds it true.
  scope_.set(kit_svc::has_onboarded_provider, true);
  if (auto navigator = scope_.read(router::navigator_provider)) (*navigator)->go("/");
}

}  // namespace vault_ui::auth
