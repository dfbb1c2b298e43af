// Biometric unlock over the core's biometric envelope and the platform
// authenticator on the channel "cn.tamsell.orbalen.bio_keychain". No
// operation fails: failures become false, `Failed`, `Invalidated` or a log
// line. The two sides are switched on together and off together; a key
// missing from the authenticator while the core holds the envelope is
// `NoKeyHeld` (this system's authenticator forgets its key at every start)
// and switches nothing off.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QVariant>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/biometric_service.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

inline constexpr std::string_view bio_keychain_channel = "cn.tamsell.orbalen.bio_keychain";

class FfiBiometricService final : public app_core::services::BiometricService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using Result = app_core::services::BiometricUnlockResult;
  // The prompt texts in the UI's language; none gives the Chinese default.
  using PromptTexts = std::function<std::optional<app_core::services::BiometricPromptTexts>()>;

  // `auto_lock` (may be null) is held while a prompt of `enable` or `verify` is up.
  FfiBiometricService(bridge::ZelviBridgeApi& api, platform::desktop::ChannelHub& channels,
                      app_core::services::AutoLockService* auto_lock, PromptTexts prompt_texts = {});

  Task<app_core::services::BiometricCapability> capability() override;
  Task<bool> enable() override;
  Task<void> disable() override;
  Task<Result> unlock_detailed(const std::optional<std::string>& localized_reason = {}) override;
  Task<bool> verify(const std::string& reason) override;
  Task<void> cancel_pending_prompt() override;
  Task<void> renew_if_needed() override;
  // Removes the stored key alone (the core's envelope is gone with an
  // erased account); never fails.
  Task<void> forget_key();

 private:
  Task<QVariant> invoke(const QString& method, const QVariant& arguments = {});
  Task<bool> key_held();
  Task<bool> envelope_held();
  Task<bool> write_key(base::SecretString wrapper_key);
  Task<Result> decide(const QVariant& reply);
  Task<Result> open_envelope(base::SecretString wrapper_key);
  Task<Result> switch_off(Result result);
  template <class T>
  Task<T> held(Task<T> action);
  std::string unlock_reason() const;

  bridge::ZelviBridgeApi& api_;
  platform::desktop::ChannelHub& channels_;
  app_core::services::AutoLockService* auto_lock_;
  PromptTexts prompt_texts_;
};

}  // namespace apps::orbalen::services
