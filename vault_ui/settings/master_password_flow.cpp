#include "vault_ui/settings/master_password_flow.hpp"

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

// The core's refusal to rotate keys before the vault has synced: an
// `Unavailable` whose message begins "rekey_needs_sync".
bool needs_sync_first(const core::AuthError& error) {
  if (error.kind != core::AuthErrorKind::Unavailable) return false;
  std::string_view detail = error.detail;
  for (std::string_view prefix : {"FfiError.unavailable(", "FfiError.Unavailable("})
    if (detail.starts_with(prefix)) detail.remove_prefix(prefix.size());
  return detail.starts_with("rekey_needs_sync");
}

utils::Failure failure_for_message(const core::AuthFailure& failure) {
  if (failure.auth_error) return utils::Failure{failure.auth_error->detail, false};
  return utils::failure_of(core::ServiceError{failure.message});
}

}  // namespace

std::optional<std::string> validate_master_password_change(const l10n::AppLocalizations& texts, const QString& current,
                                                           const QString& next, const QString& confirm) {
  if (current.isEmpty() || next.isEmpty()) return pick(texts, {"Please fill in all fields", "请填完所有字段"});
  if (next != confirm) return pick(texts, {"The two new passwords do not match", "两次新密码不一致"});
  if (auth::password_length(next) < auth::master_password_min_length)
    return pick(texts, {"New master password must be at least 12 characters", "新主密码至少 12 位"});
  if (next == current) return pick(texts, {"The new password must differ from the old one", "新密码不能与旧密码相同"});
  return std::nullopt;
}

std::string change_failure_message(const l10n::AppLocalizations& texts, const core::AuthFailure& failure) {
  if (failure.auth_error) {
    if (failure.auth_error->kind == core::AuthErrorKind::InvalidCredentials)
      return pick(texts, {"The current password is incorrect", "旧密码错误"});
    if (needs_sync_first(*failure.auth_error))
      return pick(texts,
                  {"Changing keys needs a successful sync first, and sync isn't working right now. Check Sync "
                   "settings and try again — changing only the master password still works.",
                   "要先同步成功才能更换密钥,现在同步不上。到「同步设置」里看一下,好了再试;只改主密码不受影响。"});
  }
  return pick(texts, {"Could not change password: ", "修改失败:"}) +
         utils::friendly_error(failure_for_message(failure), {{}, &texts});
}

auth::UnlockNotice change_notice(const l10n::AppLocalizations& texts,
                                 const std::optional<core::RotationResult>& rotation) {
  if (!rotation)
    return {pick(texts, {"Master password changed — please unlock with the new password",
                         "主密码已修改 — 请用新密码重新解锁"}),
            ""};
  std::string message = pick(
      texts,
      {"Everything is now encrypted with new keys. Your other devices will ask you to reconnect next time they "
       "sync — just enter the new master password. Changes they haven't synced yet are kept.",
       "所有数据已用新密钥重新加密。其他设备下次同步时会提示重新接入,输入新主密码即可,它们上面还没同步的修改不会丢。"});
  if (rotation->recovery_key_cleared)
    message +=
        "\n\n" + pick(texts, {"Your old recovery key no longer works. After unlocking, create a new one in "
                              "Settings and print a new Emergency Kit.",
                              "原来的恢复密钥已经作废。解锁后请到「设置」重新生成恢复密钥,并重新打印应急套件。"});
  if (!rotation->sync_warnings.empty())
    message += "\n\n" + pick(texts, {"Not every sync location could be updated this time — it'll try again on the "
                                     "next sync.",
                                     "同步位置这次没能全部更新,下次同步会再试。"});
  return {pick(texts, {"Master password and encryption keys changed", "已更换主密码和加密密钥"}), std::move(message)};
}

MasterPasswordChange::MasterPasswordChange(app_core::state::Scope& scope, const l10n::AppLocalizations& texts,
                                           Hooks hooks)
    : scope_(scope), texts_(texts), hooks_(std::move(hooks)) {}

MasterPasswordChange::~MasterPasswordChange() { *alive_ = false; }

void MasterPasswordChange::set_error(std::string text) {
  error_ = std::move(text);
  hooks_.changed();
}

void MasterPasswordChange::clear_error() {
  if (!error_) return;
  error_.reset();
  hooks_.changed();
}

void MasterPasswordChange::set_rotate_keys(bool rotate) {
  if (busy_ || rotate == rotate_) return;
  rotate_ = rotate;
  hooks_.changed();
}

void MasterPasswordChange::submit(const QString& current, const QString& next, const QString& confirm) {
  if (busy_) return;
  if (auto refused = validate_master_password_change(texts_, current, next, confirm)) {
    set_error(std::move(*refused));
    return;
  }
  error_.reset();
  busy_ = true;
  hooks_.changed();
  auto old_password = auth::secret_of(current);
  auto new_password = auth::secret_of(next);
  std::weak_ptr<bool> alive = alive_;
  auth::require_biometric_confirm(scope_, pick(texts_, {"Change master password", "修改主密码"}))
      .then(nullptr, [this, alive, old_password = std::move(old_password),
                      new_password = std::move(new_password)](core::Task<bool>::Result allowed) mutable {
        if (alive.expired() || !hooks_.shown()) return;
        confirmed(allowed && *allowed, std::move(old_password), std::move(new_password));
      });
}

void MasterPasswordChange::confirmed(bool allowed, base::SecretString current, base::SecretString next) {
  if (!allowed) {
    busy_ = false;
    set_error(pick(texts_, {"Authentication cancelled — action not performed", "已取消身份验证 — 操作未执行"}));
    return;
  }
  working_ = true;
  hooks_.changed();
  scope_.set(core::changing_master_password_provider, true);
  auto auth = scope_.read(core::auth_service_provider);
  if (!auth) {
    failed(core::AuthFailure{std::nullopt, auth.error().message});
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The steps after a success run even when the dialog is gone: the vault
  // is locked by then and the notice must still reach the unlock page.
  if (rotate_) {
    (*auth)
        ->change_master_password_and_rotate_keys(next, current)
        .then(nullptr, [this, alive](core::AuthTask<core::RotationResult>::Result result) {
          if (!result) {
            if (!alive.expired()) failed(result.error());
            return;
          }
          if (!alive.expired()) succeeded(std::move(*result));
        });
  } else {
    (*auth)->change_master_password(next, current).then(nullptr, [this, alive](core::AuthTask<void>::Result result) {
      if (!result) {
        if (!alive.expired()) failed(result.error());
        return;
      }
      if (!alive.expired()) succeeded(std::nullopt);
    });
  }
}

void MasterPasswordChange::succeeded(std::optional<core::RotationResult> rotation) {
  auto notice = change_notice(texts_, rotation);
  auto* scope = &scope_;
  auto hooks = hooks_;
  std::weak_ptr<bool> alive = alive_;
  auto finish = [scope, hooks, alive, notice] {
    // The change is over: sync and the vault service must not stay held.
    scope->set(core::changing_master_password_provider, false);
    if (!alive.expired() && hooks.shown() && hooks.close_with(notice)) return;
    scope->set(auth::unlock_notice_provider, std::optional<auth::UnlockNotice>(notice));
    scope->set(core::is_unlocked_provider, false);
  };
  auto biometric = scope_.read(core::biometric_service_provider);
  if (!biometric) {
    finish();
    return;
  }
  (*biometric)->disable().then(nullptr, [finish](core::Task<void>::Result) { finish(); });
}

void MasterPasswordChange::failed(const core::AuthFailure& failure) {
  // Cleared even when the dialog is gone, so sync is not held for the rest of the run.
  scope_.set(core::changing_master_password_provider, false);
  if (!hooks_.shown()) return;
  busy_ = false;
  working_ = false;
  set_error(change_failure_message(texts_, failure));
}

}  // namespace vault_ui::settings
