#include "app_core/services/biometric_service.hpp"

#include <array>
#include <string_view>

#include "app_core/services/data_dir_names.hpp"

namespace app_core::services {

std::string to_string(BiometricUnlockResult result) {
  static constexpr std::array<std::string_view, 5> names = {"success", "canceled", "failed", "invalidated",
                                                            "noKeyHeld"};
  return "BiometricUnlockResult." + std::string(names[static_cast<std::size_t>(result)]);
}

std::string wrapper_key_name() { return per_data_dir_name("orbalen_biom_wrapper_default", data_dir_override()); }

Task<BiometricCapability> UnsupportedBiometricService::capability() {
  return async::ready_future<BiometricCapability, ServiceError>({});
}
Task<bool> UnsupportedBiometricService::enable() { return async::ready_future<bool, ServiceError>(false); }
Task<void> UnsupportedBiometricService::disable() { return async::ready_future<ServiceError>(); }
Task<BiometricUnlockResult> UnsupportedBiometricService::unlock_detailed(const std::optional<std::string>&) {
  return async::ready_future<BiometricUnlockResult, ServiceError>(BiometricUnlockResult::Failed);
}
Task<bool> UnsupportedBiometricService::verify(const std::string&) {
  return async::ready_future<bool, ServiceError>(false);
}
Task<void> UnsupportedBiometricService::cancel_pending_prompt() { return async::ready_future<ServiceError>(); }
Task<void> UnsupportedBiometricService::renew_if_needed() { return async::ready_future<ServiceError>(); }

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<BiometricService> biometric_service_provider(
    "biometricServiceProvider",
    [](state::Watch&) -> std::shared_ptr<BiometricService> { return std::make_shared<UnsupportedBiometricService>(); });

const state::StateProvider<bool> unlocked_with_master_password_provider("unlockedWithMasterPasswordProvider",
                                                                        [](state::Watch&) { return false; });

}  // namespace app_core::services
