/*
 * Pairs a wrapper key, kept by the platform authenticator behind a channel, with an envelope kept
 * by the core. Enabling makes the envelope first and stores its key second; disabling goes through
 * the halves in the same order. Unlocking reads the key with a prompt, sorts the reply by status
 * and hands a usable key to the core, while a reply that shows the pair broken switches both
 * halves off. The helpers turn errors into plain values, so later steps dereference their results
 * unchecked. Continuations capture `this`, so the service must outlive its pending tasks.
 */
#include "apps/orbalen/services/ffi_biometric_service.hpp"

#include <utility>

#include <QVariantMap>

#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "generated/apps/orbalen/bridge/records/biometric.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;
using core::ServiceError;
using Result = core::BiometricUnlockResult;

namespace {

// The host's code for a stored value that its key can no longer open.
constexpr int invalidated_item_code = -25293;

// Wraps a value known at once as a finished task, so a branch without further calls has the same
// type as one that waits.
template <class T>
core::Task<T> ready(T value) {
  return app_core::async::ready_future<T, ServiceError>(std::move(value));
}

// The channel constant is a string view, so its length is passed along instead of relying on a
// closing zero.
QString channel_name() { return QString::fromUtf8(bio_keychain_channel.data(), bio_keychain_channel.size()); }
// Read, write, check and delete all take the name from here and so address the same stored entry.
QString key_name() { return QString::fromStdString(core::wrapper_key_name()); }

// Strict on type: a number 1 or the text "true" counts as false, and so does an empty reply.
bool as_flag(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

// A missing entry gives an empty text and a number its decimal form, so callers can compare or log
// the result without checking first.
std::string text_of(const QVariantMap& map, const char* key) { return map.value(key).toString().toStdString(); }

// The null check comes first because a call can fail without carrying a core error; such a failure
// is not taken as a wrong key.
bool is_invalid_credentials(const bridge::CallError& error) {
  return error.ffi_error() != nullptr && error.ffi_error()->is<bridge::FfiError_InvalidCredentials>();
}

}  // namespace

FfiBiometricService::FfiBiometricService(bridge::ZelviBridgeApi& api, platform::desktop::ChannelHub& channels,
                                         core::AutoLockService* auto_lock, PromptTexts prompt_texts)
    : api_(api), channels_(channels), auto_lock_(auto_lock), prompt_texts_(std::move(prompt_texts)) {}

// Turns the callback of the channel into a task. The callback owns a copy of the promise, since
// the local one is gone once this method returns. A reply holding a value completes the task, an
// empty value included; every other reply becomes a ServiceError with its failure text.
core::Task<QVariant> FfiBiometricService::invoke(const QString& method, const QVariant& arguments) {
  app_core::async::Promise<QVariant, ServiceError> promise;
  channels_.call(platform::desktop::ChannelEnd::host, channel_name(), method, arguments,
                 [promise](const platform::desktop::ChannelReply& reply) mutable {
                   if (const auto* value = std::get_if<QVariant>(&reply)) return promise.complete(*value);
                   promise.complete(std::unexpected(ServiceError{*platform::desktop::failure_text(reply)}));
                 });
  return promise.future();
}

// Hands the action to the auto-lock service for as long as it runs, or returns it unchanged when
// no such service was given.
template <class T>
core::Task<T> FfiBiometricService::held(core::Task<T> action) {
  if (auto_lock_ == nullptr) return action;
  return auto_lock_->hold_while(std::move(action));
}

// Asks the text source anew at each call, so a changed UI language reaches the next prompt. A
// missing source and a source that returns none both end in the fallback.
std::string FfiBiometricService::unlock_reason() const {
  // Without the coordinator's texts the prompt speaks the program's first
  // language.
  const auto fallback = [] { return std::string(app_core::l10n::AppLocalizations::zh().biometric_unlock_reason()); };
  if (!prompt_texts_) return fallback();
  auto texts = prompt_texts_();
  return texts ? texts->unlock_reason : fallback();
}

// Asks whether the authenticator has the key, without reading it. A failed check is logged and
// counts as not held.
core::Task<bool> FfiBiometricService::key_held() {
  return invoke("has", QVariantMap{{"name", key_name()}})
      .then(nullptr, [](core::Task<QVariant>::Result reply) -> std::expected<bool, ServiceError> {
        if (!reply) {
          base::log_line("[Orbalen] biometric key check failed: " + reply.error().message);
          return false;
        }
        return as_flag(*reply);
      });
}

// The counterpart of `key_held` for the core's half; here too an error is logged and reads as
// false, so the task carries a value in both cases.
core::Task<bool> FfiBiometricService::envelope_held() {
  return across<bool>(api_.is_biometric_enabled(),
                      [](bridge::Future<bool>::Result enabled) -> std::expected<bool, ServiceError> {
                        if (!enabled) {
                          base::log_line("[Orbalen] biometric isEnabled failed: " + enabled.error().message());
                          return false;
                        }
                        return *enabled;
                      });
}

// Runs three checks one after another, each passing its answer on by capture, and fills the result
// in the last. A false answer does not cut the chain short: with no authenticator but an envelope
// in the core, the result is {false, false, true, ...}.
core::Task<core::BiometricCapability> FfiBiometricService::capability() {
  auto available =
      invoke("available").then(nullptr, [](core::Task<QVariant>::Result reply) -> std::expected<bool, ServiceError> {
        if (!reply) {
          base::log_line("[Orbalen] biometric capability check failed: " + reply.error().message);
          return false;
        }
        return as_flag(*reply);
      });
  return available.then(nullptr, [this](core::Task<bool>::Result is_available) {
    const bool usable = *is_available;
    return envelope_held().then(nullptr, [this, usable](core::Task<bool>::Result enabled) {
      const bool on = *enabled;
      return key_held().then(nullptr, [usable, on](core::Task<bool>::Result held) {
        return core::BiometricCapability{usable, usable, on, *held};
      });
    });
  });
}

// Second half of enabling: stores the key the core has just made. Success needs the status "ok"; a
// channel error or another status undoes the first half through `disable` and gives false, so that
// no envelope stays behind without its key.
core::Task<bool> FfiBiometricService::write_key(base::SecretString wrapper_key) {
  // The channel carries texts: the key leaves its wiping type only for the call.
  QVariantMap arguments{{"name", key_name()}, {"value", QString::fromUtf8(wrapper_key.data(), wrapper_key.size())}};
  return invoke("write", arguments).then(nullptr, [this](core::Task<QVariant>::Result reply) -> core::Task<bool> {
    if (!reply) {
      // The core already made the envelope: without the key it must go too.
      base::log_line("[Orbalen] biometric enable (keychain) failed: " + reply.error().message);
      // The outcome of the rollback is dropped, as `disable` logs its own errors and enabling has
      // failed either way.
      return disable().then(nullptr, [](core::Task<void>::Result) { return false; });
    }
    const auto map = reply->toMap();
    const auto status = text_of(map, "status");
    if (status == "ok") return ready(true);
    base::log_line("[Orbalen] biometric enable: native " + status + " (" + text_of(map, "code") + ")");
    return disable().then(nullptr, [](core::Task<void>::Result) { return false; });
  });
}

// The core must come first, because the key to store is part of its answer. If it refuses, nothing
// has been written and no rollback is needed.
core::Task<bool> FfiBiometricService::enable() {
  auto enabling =
      across<bool>(api_.enable_biometric_unlock(),
                   [this](bridge::Future<bridge::BiometricEnableOutput>::Result output) -> core::Task<bool> {
                     if (!output) {
                       base::log_line("[Orbalen] biometric enable (FFI) failed: " + output.error().message());
                       return ready(false);
                     }
                     return write_key(std::move(output->wrapper_key));
                   });
  // The hold spans the whole chain, including the key write and a possible rollback, and not just
  // the core call.
  return held(std::move(enabling));
}

// The delete follows even when the core call failed, so one broken half does not keep the other
// from being removed. Errors are logged and the task still succeeds, which lets callers chain on
// it without a check.
core::Task<void> FfiBiometricService::disable() {
  return across<void>(api_.disable_biometric_unlock(), [this](bridge::Future<void>::Result disabled) {
    if (!disabled) base::log_line("[Orbalen] biometric disable (FFI) failed: " + disabled.error().message());
    return invoke("delete", QVariantMap{{"name", key_name()}})
        .then(nullptr, [](core::Task<QVariant>::Result deleted) -> std::expected<void, ServiceError> {
          if (!deleted) base::log_line("[Orbalen] biometric disable (keychain) failed: " + deleted.error().message);
          return {};
        });
  });
}

// Unlike `disable`, this makes no core call, so an envelope the core may hold is left as it is.
core::Task<void> FfiBiometricService::forget_key() {
  return invoke("delete", QVariantMap{{"name", key_name()}})
      .then(nullptr, [](core::Task<QVariant>::Result deleted) -> std::expected<void, ServiceError> {
        if (!deleted) base::log_line("[Orbalen] biometric key not removed: " + deleted.error().message);
        return {};
      });
}

// Switches both halves off, then gives back the result the caller had already chosen, whether or
// not the removal worked.
core::Task<Result> FfiBiometricService::switch_off(Result result) {
  return disable().then(nullptr, [result](core::Task<void>::Result) { return result; });
}

// Reads the key behind a prompt; a reason given by the caller wins over the text from
// `unlock_reason`. A channel error or a reply that is no map ends as `Failed` with both halves
// kept, and a map goes on to `decide`.
core::Task<Result> FfiBiometricService::unlock_detailed(const std::optional<std::string>& localized_reason) {
  const auto prompt = localized_reason ? *localized_reason : unlock_reason();
  QVariantMap arguments{{"name", key_name()}, {"prompt", QString::fromStdString(prompt)}};
  return invoke("read", arguments).then(nullptr, [this](core::Task<QVariant>::Result reply) -> core::Task<Result> {
    if (!reply || reply->typeId() != QMetaType::QVariantMap) {
      base::log_line("[Orbalen] biometric unlock failed: " +
                     (reply ? std::string("reply is no map") : reply.error().message));
      return ready(Result::Failed);
    }
    return decide(*reply);
  });
}

// Sorts the reply into three outcomes: try the key, report and keep the pair, or switch it off.
// The order matters, since "ok" is tested twice: first with a value, later as what is left when
// the value is empty.
core::Task<Result> FfiBiometricService::decide(const QVariant& reply) {
  const auto map = reply.toMap();
  const auto status = text_of(map, "status");
  if (status == "ok") {
    const auto value = map.value("value").toString().toUtf8();
    // An empty value is never offered to the core; it drops through to the second "ok" test and
    // ends as `Invalidated`.
    if (!value.isEmpty()) return open_envelope(base::SecretString(std::string_view(value.constData(), value.size())));
  }
  if (status == "not_found") {
    // This authenticator keeps its key in memory: after a restart it holds
    // none while the core's envelope is still good.
    return envelope_held().then(nullptr, [this](core::Task<bool>::Result enabled) -> core::Task<Result> {
      if (*enabled) return ready(Result::NoKeyHeld);
      base::log_line("[Orbalen] biometric unlock: no wrapper key in keychain, self-healing");
      return switch_off(Result::Invalidated);
    });
  }
  // Reached just with an empty value: the authenticator has an entry but no usable key in it, so
  // the pair is given up.
  if (status == "ok") {
    base::log_line("[Orbalen] biometric unlock: no wrapper key in keychain, self-healing");
    return switch_off(Result::Invalidated);
  }
  // A dismissed prompt says nothing about the key, so both halves stay and the user can try again.
  if (status == "canceled") return ready(Result::Canceled);
  if (status == "invalidated") {
    base::log_line("[Orbalen] biometric unlock: windows hello key changed, disabling");
    return switch_off(Result::Invalidated);
  }
  const auto code = text_of(map, "code");
  // The number is compared, while the text above serves the log. A map with code -25293 switches
  // the pair off; a missing code converts to 0 and falls through to `Failed`, which keeps the
  // pair.
  if (map.value("code").toInt() == invalidated_item_code) {
    base::log_line("[Orbalen] biometric unlock: keychain item invalidated (" + code + "), disabling");
    return switch_off(Result::Invalidated);
  }
  base::log_line("[Orbalen] biometric unlock: keychain read failed (" + code + ")");
  return ready(Result::Failed);
}

// Last step of an unlock. Just a refusal of the key itself switches biometrics off; another error
// may pass, so it gives `Failed` and leaves the pair for a later attempt.
core::Task<Result> FfiBiometricService::open_envelope(base::SecretString wrapper_key) {
  return across<Result>(api_.unlock_with_biometric(wrapper_key),
                        [this](bridge::Future<void>::Result unlocked) -> core::Task<Result> {
                          if (unlocked) return ready(Result::Success);
                          if (is_invalid_credentials(unlocked.error())) {
                            base::log_line("[Orbalen] biometric unlock: wrapper key does not open envelope, disabling");
                            return switch_off(Result::Invalidated);
                          }
                          base::log_line("[Orbalen] biometric unlock failed: " + unlocked.error().message());
                          return ready(Result::Failed);
                        });
}

// Checks the user's presence without touching the key or the envelope. The authenticator is asked
// for first, and if it is absent or the question fails, the answer is false and no prompt appears.
core::Task<bool> FfiBiometricService::verify(const std::string& reason) {
  auto checking =
      invoke("available").then(nullptr, [this, reason](core::Task<QVariant>::Result available) -> core::Task<bool> {
        if (!available || !as_flag(*available)) return ready(false);
        return invoke("verify", QVariantMap{{"reason", QString::fromStdString(reason)}})
            .then(nullptr, [](core::Task<QVariant>::Result passed) -> std::expected<bool, ServiceError> {
              if (!passed) {
                base::log_line("[Orbalen] biometric verify failed: " + passed.error().message);
                return false;
              }
              // The host answers a status map; "ok" is a passed check.
              if (passed->typeId() == QMetaType::QVariantMap) return text_of(passed->toMap(), "status") == "ok";
              // A reply that is no map must be a real boolean true to pass.
              return as_flag(*passed);
            });
      });
  return held(std::move(checking));
}

// Asks the host to take down a prompt. This task ends when the host has answered the request; the
// prompt's own task gets its result separately.
core::Task<void> FfiBiometricService::cancel_pending_prompt() {
  return invoke("cancel").then(nullptr,
                               [](core::Task<QVariant>::Result cancelled) -> std::expected<void, ServiceError> {
                                 if (!cancelled)
                                   base::log_line("[Orbalen] cancel touch id: " + cancelled.error().message);
                                 return {};
                               });
}

// Restores a key the authenticator has lost. Without an envelope biometrics are off and nothing
// happens; with both halves present there is nothing to renew. Only an envelope without its key
// leads to `enable`, which makes a new envelope and key.
core::Task<void> FfiBiometricService::renew_if_needed() {
  return envelope_held().then(nullptr, [this](core::Task<bool>::Result enabled) -> core::Task<void> {
    if (!*enabled) return app_core::async::ready_future<ServiceError>();
    return key_held().then(nullptr, [this](core::Task<bool>::Result held_now) -> core::Task<void> {
      if (*held_now) return app_core::async::ready_future<ServiceError>();
      // The result is dropped: a failed renewal has already been logged, and after a failed key
      // write rolled back, inside `enable`.
      return enable().then(nullptr, [](core::Task<bool>::Result) -> std::expected<void, ServiceError> { return {}; });
    });
  });
}

}  // namespace apps::orbalen::services
