// The authentication service over the core: each operation passes its
// passwords straight to the bridge, sets the state by the outcome, and
// turns a core error into an AuthError (the failed task carries it).
#pragma once

#include <memory>

#include "app_core/services/auth_service.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/bridge/future.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

// The error kind of a core error.
app_core::services::AuthErrorKind auth_error_kind(const bridge::FfiError& error) noexcept;

class FfiAuthService final : public app_core::services::AuthService {
 public:
  // `channels` carries the storage warm-up of a join from "icloud"; its
  // 100 ms polls run on `timers`.
  FfiAuthService(bridge::ZelviBridgeApi& api, platform::desktop::ChannelHub& channels,
                 app_core::time::TimerScheduler& timers);
  ~FfiAuthService() override;

  using Void = app_core::services::AuthTask<void>;

  Void unlock(const base::SecretString& password) override;
  Void create_vault(const base::SecretString& password) override;
  app_core::services::AuthTask<app_core::services::JoinOutcome> bootstrap_from_sync(
      const app_core::services::SyncJoin& join) override;
  Void change_master_password(const base::SecretString& next, const base::SecretString& current) override;
  app_core::services::AuthTask<app_core::services::RotationResult> change_master_password_and_rotate_keys(
      const base::SecretString& next, const base::SecretString& current) override;

 private:
  Void send_lock() override;
  struct WarmUp;
  // The failure path: a core error becomes the AuthError state.
  app_core::services::AuthFailure fail(const bridge::CallError& error);
  // Sets `success` when the call succeeds, else takes the failure path.
  template <class R>
  Void settle(bridge::Future<R> call, app_core::services::AuthState success);
  // The same for an unlock, counted while under way. A lock asked after it
  // answers after it and sets the locked state, which the unlock leaves.
  template <class R>
  Void settle_unlock(bridge::Future<R> call);
  void start_warm_up(std::shared_ptr<bool> join_done);

  bridge::ZelviBridgeApi& api_;
  platform::desktop::ChannelHub& channels_;
  app_core::time::TimerScheduler& timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace apps::orbalen::services
