#include "app_core/services/auth_service.hpp"

#include <array>
#include <utility>

namespace app_core::services {

std::string to_string(AuthErrorKind kind) {
  static constexpr std::array<std::string_view, 8> names = {"invalidCredentials", "notFound",          "alreadyExists",
                                                            "corrupted",          "unsupportedSchema", "schemaTooOld",
                                                            "unavailable",        "internal"};
  return "AuthErrorKind." + std::string(names[static_cast<std::size_t>(kind)]);
}

AuthService::ListenerId AuthService::add_listener(std::function<void(const AuthState&)> listener) {
  const auto id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void AuthService::remove_listener(ListenerId id) noexcept { listeners_.erase(id); }

void AuthService::set_state(AuthState state) {
  state_ = std::move(state);
  std::vector<std::function<void(const AuthState&)>> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  for (auto& listener : listeners) listener(state_);
}

std::string friendly_message(AuthErrorKind kind, std::string_view detail) {
  switch (kind) {
    case AuthErrorKind::InvalidCredentials: return "主密码不正确,请重新输入。";
    case AuthErrorKind::NotFound: return "本机还没有保险库,请先创建。";
    case AuthErrorKind::AlreadyExists: return "本机已存在保险库,请改走「解锁本设备」。";
    case AuthErrorKind::Corrupted:
      return "保险库文件损坏,无法解锁。" +
             (detail.empty() ? std::string("请从备份恢复。") : "(" + std::string(detail) + ")");
    case AuthErrorKind::UnsupportedSchema: return "保险库格式版本太新,本机 Orbalen 还不支持。请升级 app。";
    case AuthErrorKind::SchemaTooOld:
      return "这份数据来自很早的 Orbalen 版本,本机已不支持直接打开。请先用较早的版本打开一次完成升级,再装最新版。";
    case AuthErrorKind::Unavailable:
      return "同步位置暂时读不到 — 请检查外置盘是否挂载、网络是否通畅,或该文件夹是否被移走。";
    case AuthErrorKind::Internal: {
      std::string message = "出现未知错误,请重启 app 后重试。";
      if (!detail.empty()) message += "\n详情:" + std::string(detail);
      return message;
    }
  }
  return {};
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<AuthService> auth_service_provider(
    "authServiceProvider", state::unbound, "authServiceProvider must be overridden by the host app");

const state::StateProvider<bool> is_unlocked_provider("isUnlockedProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_account_provider("hasAccountProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_vault_provider("hasVaultProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_onboarded_provider("hasOnboardedProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> intro_seen_provider("introSeenProvider", [](state::Watch&) { return true; });

}  // namespace app_core::services
