// Biometric unlock: whether it is possible and switched on, switching it on
// and off, the unlock with a detailed outcome that heals itself when the
// stored key no longer fits, and a plain presence check for sensitive
// actions. The core holds the account key wrapped under a key of its own
// making; the platform authenticator keeps that key (in memory only on
// this system, so after a restart it holds none: `no_key_held`, which
// switches nothing off).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

struct BiometricCapability {
  bool available = false;
  bool enrolled = false;
  bool enabled = false;   // the core holds the biometric envelope
  bool key_held = false;  // the authenticator holds the key that opens it
  friend bool operator==(const BiometricCapability&, const BiometricCapability&) = default;
};

enum class BiometricUnlockResult : std::uint8_t { Success, Canceled, Failed, Invalidated, NoKeyHeld };
// "BiometricUnlockResult.success".
std::string to_string(BiometricUnlockResult result);

struct BiometricPromptTexts {
  std::string unlock_reason;
};

// "orbalen_biom_wrapper_default", per data folder.
std::string wrapper_key_name();

class BiometricService {
 public:
  virtual ~BiometricService() = default;

  virtual Task<BiometricCapability> capability() = 0;
  virtual Task<bool> enable() = 0;
  virtual Task<void> disable() = 0;
  virtual Task<BiometricUnlockResult> unlock_detailed(const std::optional<std::string>& localized_reason = {}) = 0;
  virtual Task<bool> verify(const std::string& reason) = 0;
  virtual Task<void> cancel_pending_prompt() = 0;
  // After a master-password unlock: with the envelope in the core and no
  // key held, switches on again, so the next start of the lock page can
  // offer biometrics while this run lasts.
  virtual Task<void> renew_if_needed() = 0;
};

class UnsupportedBiometricService final : public BiometricService {
 public:
  Task<BiometricCapability> capability() override;
  Task<bool> enable() override;
  Task<void> disable() override;
  Task<BiometricUnlockResult> unlock_detailed(const std::optional<std::string>& localized_reason = {}) override;
  Task<bool> verify(const std::string& reason) override;
  Task<void> cancel_pending_prompt() override;
  Task<void> renew_if_needed() override;
};

extern const state::ServiceProvider<BiometricService> biometric_service_provider;
extern const state::StateProvider<bool> unlocked_with_master_password_provider;

}  // namespace app_core::services
