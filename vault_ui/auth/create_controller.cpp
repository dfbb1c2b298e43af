#include "vault_ui/auth/create_controller.hpp"

#include <algorithm>

#include <QPointer>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/log.hpp"
#include "vault_ui/auth/emergency_kit_controller.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::auth {

namespace create_svc = app_core::services;

int fallback_score(const QString& text) noexcept {
  const auto length = text.size();
  if (length < 8) return 0;
  if (length < 12) return 1;
  if (length >= 20) return 4;
  bool lower = false, upper = false, digit = false, other = false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
      lower = true;
    } else if (u >= u'A' && u <= u'Z') {
      upper = true;
    } else if (u >= u'0' && u <= u'9') {
      digit = true;
    } else {
      other = true;
    }
  }
  const int classes = int{lower} + int{upper} + int{digit} + int{other};
  return classes >= 3 ? 3 : 2;
}

std::string strength_label(const app_core::l10n::AppLocalizations& table, bool field_empty, int score) {
  if (field_empty) return {};
  switch (score) {
    case -1: return std::string(table.strength_evaluating());
    case 0: return std::string(table.strength_label_0());
    case 1: return std::string(table.strength_label_1());
    case 2: return std::string(table.strength_label_2());
    case 3: return std::string(table.strength_label_3());
    default: return std::string(table.strength_label_4());
  }
}

CreateController::CreateController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                   const app_core::l10n::AppLocalizations& table, CreateView& view, QObject* parent)
    : QObject(parent),
      scope_(scope),
      auth_(app_core::state::collaborator(scope, create_svc::auth_service_provider)),
      generator_(app_core::state::collaborator(scope, create_svc::password_generator_service_provider)),
      table_(table),
      view_(view),
      debounce_(timers),
      had_account_(scope.read(create_svc::has_account_provider)) {}

void CreateController::set_error(std::optional<std::string> error) { error_ = std::move(error); }

void CreateController::password_changed(const QString& text) {
  ++edit_;
  set_error(std::nullopt);
  debounce_.cancel();
  if (text.isEmpty()) {
    score_ = -1;
  } else {
    // The text waits in the timer's closure only until the evaluation starts.
    debounce_.start_once(strength_debounce, [this, text] { evaluate(text); });
  }
  view_.refresh();
}

void CreateController::other_field_changed() {
  if (!error_) return;
  set_error(std::nullopt);
  view_.refresh();
}

void CreateController::evaluate(const QString& text) {
  const auto number = ++evaluation_;
  const auto edit = edit_;
  auto apply = [this, number, edit](int score) {
    if (number != evaluation_) return;
    score_ = std::clamp(score, 0, 4);
    scored_edit_ = edit;
    view_.refresh();
  };
  const int fallback = fallback_score(text);
  generator_->evaluate_score(secret_of(text)).then(this, [apply, fallback](create_svc::Task<int>::Result result) {
    apply(result ? *result : fallback);
  });
}

int CreateController::score_to_judge(const QString& password) const {
  const bool current = score_ >= 0 && scored_edit_ == edit_ && !debounce_.is_active();
  return current ? score_ : fallback_score(password);
}

void CreateController::next(const QString& password, const QString& confirmation, const QString& hint) {
  if (busy_) return;
  std::optional<std::string> refusal;
  const QString trimmed_hint = hint.trimmed();
  if (password_length(password) < master_password_min_length) {
    refusal = std::string(table_.create_too_short());
  } else if (score_to_judge(password) < 3) {
    refusal = std::string(table_.create_too_weak());
  } else if (password != confirmation) {
    refusal = std::string(table_.create_mismatch());
  } else if (!trimmed_hint.isEmpty() && trimmed_hint.toLower().contains(password.toLower())) {
    refusal = std::string(table_.create_hint_contains_password());
  }
  if (refusal) {
    set_error(std::move(refusal));
    view_.refresh();
    return;
  }
  view_.confirm_create().then(this, [this, password, trimmed_hint](design_system::ConfirmFuture::Result answer) {
    if (!answer || *answer != true) return;
    create(password, trimmed_hint);
  });
}

void CreateController::create(const QString& password, const QString& hint) {
  busy_ = true;
  set_error(std::nullopt);
  view_.refresh();
  std::shared_ptr<create_svc::AuthService> service = auth_;
  auto& scope = scope_;
  QPointer<CreateController> self(this);
  const std::string stored_hint = hint.toStdString();
  const std::uint64_t locks_before = service->locks_asked();
  service->create_vault(secret_of(password))
      .then(nullptr, [self, &scope, service, stored_hint, locks_before](create_svc::AuthTask<void>::Result result) {
        if (!result) {
          if (!self) return;
          const auto* auth_error = std::get_if<create_svc::AuthError>(&service->state());
          self->set_error(auth_error != nullptr
                              ? l10n::auth_error_message(self->table_, auth_error->kind, "create", auth_error->detail)
                              : std::string(self->table_.create_failed()));
          self->busy_ = false;
          self->view_.refresh();
          return;
        }
        const bool had_account = self && self->had_account_;
        // A lock asked meanwhile (the computer locking) locked the new vault
        // after it: it exists, behind the lock page, and the kit waits for settings.
        const bool unlocked = !service->locked_since(locks_before);
        auto finish = [self, &scope, had_account, unlocked] {
          scope.set(create_svc::is_unlocked_provider, unlocked);
          scope.set(create_svc::has_vault_provider, true);
          scope.set(create_svc::has_account_provider, true);
          if (!self) return;
          self->busy_ = false;
          self->view_.clear_fields();
          auto navigator = scope.read(router::navigator_provider);
          if (!navigator) return;
          if (!unlocked) {
            (*navigator)->go("/unlock");
          } else if (had_account) {
            (*navigator)->go_with_extra("/welcome/kit", std::string(kit_replaces_old_key_extra));
          } else {
            (*navigator)->go("/welcome/kit");
          }
        };
        auto info = scope.read(create_svc::vault_info_service_provider);
        if (stored_hint.empty() || !info) {
          finish();
          return;
        }
        (*info)->set_master_password_hint(stored_hint).then(nullptr, [finish](create_svc::Task<void>::Result stored) {
          // The vault exists either way; only the hint is missing.
          if (!stored) base::log_line("[Orbalen] setMasterPasswordHint failed: " + stored.error().message);
          finish();
        });
      });
}

}  // namespace vault_ui::auth
