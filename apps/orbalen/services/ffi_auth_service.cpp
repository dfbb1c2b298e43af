#include "apps/orbalen/services/ffi_auth_service.hpp"

#include <chrono>
#include <type_traits>
#include <utility>

#include <QVariantMap>

#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/rekey.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;
using core::AuthErrorKind;
using core::AuthFailure;
using core::AuthTask;

namespace {

const QString icloud_channel = QStringLiteral("cn.tamsell.orbalen.icloud");
constexpr std::chrono::milliseconds warm_up_poll{100};

// Hands a bridge call's result to `handle`, whose answer (a result or a
// task of the service's error type) completes the returned task.
template <class U, class T, class Handle>
AuthTask<U> on_answer(bridge::Future<T> call, Handle handle) {
  app_core::async::Promise<U, AuthFailure> promise;
  call.then(nullptr, [promise, handle = std::move(handle)](typename bridge::Future<T>::Result result) mutable {
    auto answer = handle(std::move(result));
    if constexpr (std::is_same_v<decltype(answer), AuthTask<U>>) {
      answer.then(nullptr,
                  [promise](typename AuthTask<U>::Result inner) mutable { promise.complete(std::move(inner)); });
    } else {
      promise.complete(std::move(answer));
    }
  });
  return promise.future();
}

}  // namespace

AuthErrorKind auth_error_kind(const bridge::FfiError& error) noexcept {
  const auto internal = [](auto&&...) { return AuthErrorKind::Internal; };
  return error.when(
      internal, [] { return AuthErrorKind::InvalidCredentials; }, [] { return AuthErrorKind::NotFound; },
      [] { return AuthErrorKind::AlreadyExists; }, [](auto) { return AuthErrorKind::UnsupportedSchema; },
      [](auto) { return AuthErrorKind::SchemaTooOld; }, internal, [](const auto&) { return AuthErrorKind::Corrupted; },
      internal, internal, internal, [](const auto&) { return AuthErrorKind::Unavailable; },
      [](auto) { return AuthErrorKind::NotFound; }, internal, internal, [] { return AuthErrorKind::DataFolderInUse; },
      [](const auto&) { return AuthErrorKind::Unavailable; }, [] { return AuthErrorKind::Unavailable; }, internal,
      internal, [] { return AuthErrorKind::DataFolderReadOnly; });
}

FfiAuthService::FfiAuthService(bridge::ZelviBridgeApi& api, platform::desktop::ChannelHub& channels,
                               app_core::time::TimerScheduler& timers)
    : api_(api), channels_(channels), timers_(timers) {
  set_state(core::AuthLocked{false});
}

FfiAuthService::~FfiAuthService() = default;

AuthFailure FfiAuthService::fail(const bridge::CallError& error) {
  const auto* ffi = error.ffi_error();
  if (ffi == nullptr) return AuthFailure{std::nullopt, error.message()};
  core::AuthError state{ffi->to_string(), auth_error_kind(*ffi), service_error_of(error)};
  set_state(state);
  return AuthFailure{state, state.detail};
}

template <class R>
FfiAuthService::Void FfiAuthService::settle(bridge::Future<R> call, core::AuthState success) {
  auto alive = std::weak_ptr<bool>(alive_);
  return on_answer<void>(
      std::move(call),
      [this, alive, success = std::move(success)](typename bridge::Future<R>::Result result) -> Void::Result {
        if (alive.expired()) {
          if (result) return {};
          return std::unexpected(AuthFailure{std::nullopt, result.error().message()});
        }
        if (!result) return std::unexpected(fail(result.error()));
        set_state(success);
        return {};
      });
}

template <class R>
FfiAuthService::Void FfiAuthService::settle_unlock(bridge::Future<R> call) {
  note_unlock_asked();
  const std::uint64_t locks_before = locks_asked();
  auto alive = std::weak_ptr<bool>(alive_);
  return on_answer<void>(std::move(call), [this, alive, locks_before](typename bridge::Future<R>::Result result) {
    if (alive.expired()) {
      if (result) return Void::Result{};
      return Void::Result(std::unexpected(AuthFailure{std::nullopt, result.error().message()}));
    }
    note_unlock_answered();
    if (!result) return Void::Result(std::unexpected(fail(result.error())));
    if (!locked_since(locks_before)) set_state(core::AuthUnlocked{});
    return Void::Result{};
  });
}

FfiAuthService::Void FfiAuthService::unlock(const base::SecretString& password) {
  return settle_unlock(api_.unlock(password));
}

FfiAuthService::Void FfiAuthService::create_vault(const base::SecretString& password) {
  return settle_unlock(api_.create_vault(password));
}

FfiAuthService::Void FfiAuthService::change_master_password(const base::SecretString& next,
                                                            const base::SecretString& current) {
  // The core locks the vault as part of the change.
  return settle(api_.change_master_password(current, next), core::AuthLocked{true});
}

AuthTask<core::RotationResult> FfiAuthService::change_master_password_and_rotate_keys(
    const base::SecretString& next, const base::SecretString& current) {
  using Rotation = AuthTask<core::RotationResult>;
  auto alive = std::weak_ptr<bool>(alive_);
  auto rotate = api_.change_master_password_and_rotate_keys(current, next);
  return on_answer<core::RotationResult>(
      std::move(rotate), [this, alive](bridge::Future<bridge::RotateKeysResult>::Result rotated) -> Rotation {
        if (alive.expired()) return Rotation::failed(AuthFailure{std::nullopt, "the service has ended"});
        if (!rotated) return Rotation::failed(fail(rotated.error()));
        core::RotationResult outcome{rotated->recovery_key_cleared, rotated->sync_warnings};
        return settle(api_.lock_vault(), core::AuthLocked{true})
            .then(nullptr, [outcome](Void::Result locked) -> Rotation::Result {
              if (!locked) return std::unexpected(locked.error());
              return outcome;
            });
      });
}

FfiAuthService::Void FfiAuthService::send_lock() {
  auto alive = std::weak_ptr<bool>(alive_);
  return on_answer<void>(api_.lock_vault(), [this, alive](bridge::Future<void>::Result result) -> Void::Result {
    // Never left unlocked, whatever the core answered.
    if (!alive.expired()) set_state(core::AuthLocked{true});
    if (!result) return std::unexpected(AuthFailure{std::nullopt, result.error().message()});
    return {};
  });
}

AuthTask<core::JoinOutcome> FfiAuthService::bootstrap_from_sync(const core::SyncJoin& join) {
  auto done = std::make_shared<bool>(false);
  if (join.provider == "icloud") start_warm_up(done);
  bridge::SyncSecrets secrets;
  secrets.webdav_password = join.webdav_password;
  secrets.dropbox_token = join.dropbox_token;
  secrets.dropbox_refresh_token = join.dropbox_refresh_token;
  secrets.s3_secret_key = join.s3_secret_key;
  secrets.onedrive_token = join.onedrive_token;
  secrets.onedrive_refresh_token = join.onedrive_refresh_token;
  std::optional<std::string> pin = join.webdav_cert_sha256;
  if (pin && pin->empty()) pin.reset();
  auto call = api_.bootstrap_vault_from_sync(
      join.provider, join.folder_path, join.webdav_url, join.webdav_username, pin, join.lan_host, join.lan_port,
      join.lan_cert_der_b64, join.lan_pairing_code, join.lan_token, secrets, join.master_password, join.target_vault_id,
      join.s3_bucket, join.s3_region, join.s3_access_key, join.s3_endpoint);
  // The warm-up ends with the join, however it ends.
  auto joined = call.then(nullptr, [done](bridge::Future<bridge::BootstrapResult>::Result result) {
    *done = true;
    return result;
  });
  // A join ends by signing in: a lock asked during its download reaches the
  // core before that sign-in.
  const std::uint64_t locks_before = begin_trailing_unlock();
  auto alive = std::weak_ptr<bool>(alive_);
  return on_answer<core::JoinOutcome>(
      std::move(joined),
      [this, alive,
       locks_before](bridge::Future<bridge::BootstrapResult>::Result result) -> AuthTask<core::JoinOutcome>::Result {
        if (alive.expired()) {
          if (!result) return std::unexpected(AuthFailure{std::nullopt, result.error().message()});
          return core::JoinOutcome{result->items_pending, result->complete, result->store_unreachable};
        }
        const bool stands = trailing_unlock_answered(locks_before, result.has_value());
        if (!result) return std::unexpected(fail(result.error()));
        if (stands) set_state(core::AuthUnlocked{});
        return core::JoinOutcome{result->items_pending, result->complete, result->store_unreachable};
      });
}

// Polls the core's sync progress every 100 ms beside the join; once a sync
// has a total, asks the storage to fetch the newest data first, once.
struct FfiAuthService::WarmUp : std::enable_shared_from_this<WarmUp> {
  bridge::ZelviBridgeApi& api;
  platform::desktop::ChannelHub& channels;
  app_core::time::Timer timer;
  std::shared_ptr<bool> join_done;
  std::weak_ptr<bool> service_alive;

  WarmUp(bridge::ZelviBridgeApi& a, platform::desktop::ChannelHub& c, app_core::time::TimerScheduler& t,
         std::shared_ptr<bool> done, std::weak_ptr<bool> alive)
      : api(a), channels(c), timer(t), join_done(std::move(done)), service_alive(std::move(alive)) {}

  void step() {
    if (*join_done || service_alive.expired()) return;
    api.sync_progress().then(nullptr, [self = shared_from_this()](bridge::Future<bridge::SyncProgressDto>::Result p) {
      if (!p) return;  // a failed progress query ends the warm-up
      if (*self->join_done || self->service_alive.expired()) return;
      if (p->total > 0) {
        self->channels.call(platform::desktop::ChannelEnd::host, icloud_channel, QStringLiteral("warmUp"),
                            QVariantMap{{QStringLiteral("newestOnly"), true}},
                            [](const platform::desktop::ChannelReply& reply) {
                              if (const auto failure = platform::desktop::failure_text(reply))
                                base::log_line("[Orbalen] iCloud warmUp failed: " + *failure);
                            });
        return;
      }
      self->timer.start_once(warm_up_poll, [self] { self->step(); });
    });
  }
};

void FfiAuthService::start_warm_up(std::shared_ptr<bool> join_done) {
  auto warm_up = std::make_shared<WarmUp>(api_, channels_, timers_, std::move(join_done), alive_);
  warm_up->step();
}

}  // namespace apps::orbalen::services
