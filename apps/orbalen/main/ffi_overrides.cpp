#include "apps/orbalen/main/ffi_overrides.hpp"

#include <QVariant>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_auth_service.hpp"
#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"
#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"
#include "apps/orbalen/services/ffi_sync_service.hpp"
#include "apps/orbalen/services/ffi_vault_info_service.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/ffi_watchtower_service.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/app.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/update/update_runner.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;
using core::Task;
using state::override_build;
using state::override_value;
using state::Watch;

namespace {

bridge::ZelviBridgeApi& bindings_api(Watch& watch) { return *watch.read(shell::bridge_api_provider).value(); }

template <class T>
std::shared_ptr<T> bindings_service(Watch& watch, const state::ServiceProvider<T>& provider) {
  auto found = watch.read(provider);
  return found ? *found : nullptr;
}

// A setting's first state: the preference's value when first read.
template <class T, class Read>
state::Override first_state(const state::StateProvider<T>& provider,
                            std::shared_ptr<core::PreferencesService> preferences, Read read) {
  return override_build(provider,
                        [preferences = std::move(preferences), read](Watch&) -> T { return read(*preferences); });
}

Task<void> locked_through(core::AuthService& auth) {
  app_core::async::Promise<void, core::ServiceError> promise;
  auth.lock().then(nullptr, [promise](core::AuthTask<void>::Result result) mutable {
    if (result) return promise.complete({});
    promise.complete(std::unexpected(core::ServiceError{result.error().message}));
  });
  return promise.future();
}

// Host calls on the system-idle channel: the computer locks, sleeps or
// switches user.
void install_system_lock_handler(desktop::ChannelHub& hub, std::weak_ptr<core::AutoLockService> weak_lock,
                                 state::Scope* scope, std::shared_ptr<core::RemoteApprovalService> relay,
                                 std::shared_ptr<core::AuthService> auth) {
  hub.set_deferred_handler(
      desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel),
      [weak_lock, scope, relay, auth](const QString& method, const QVariant& arguments, desktop::ReplyCallback reply) {
        auto auto_lock = weak_lock.lock();
        if (method != QStringLiteral("systemWillLock") || !auto_lock || scope == nullptr) return reply(QVariant());
        if (scope->read(core::is_unlocked_provider)) {
          base::log_line("[Orbalen] system " + arguments.toString().toStdString() + " → lock");
          auto_lock->lock_now(core::LockReason::Background).then(nullptr, [reply](Task<void>::Result) {
            reply(QVariant());
          });
          return;
        }
        auto end_grant = [relay, reply] {
          relay->end_grant_here().then(nullptr, [reply](Task<void>::Result result) {
            if (!result) base::log_line("[Orbalen] end grant on system lock failed: " + result.error().message);
            reply(QVariant());
          });
        };
        // An unlock under way (Enter pressed as the computer locks) is
        // locked again after it answers, not left open behind the locked screen.
        if (auth && auth->unlocks_under_way() > 0) {
          base::log_line("[Orbalen] system " + arguments.toString().toStdString() + " during an unlock → lock");
          auto_lock->lock_now(core::LockReason::Background).then(nullptr, [end_grant](Task<void>::Result) {
            end_grant();
          });
          return;
        }
        end_grant();
      });
}

std::shared_ptr<core::AutoLockService> make_auto_lock(Watch& watch, const EngineParts& parts) {
  auto auth = bindings_service(watch, core::auth_service_provider);
  auto slot = parts.scope;
  auto on_lock = [slot, auth](core::LockReason) -> Task<void> {
    if (slot->scope != nullptr) slot->scope->set(core::is_unlocked_provider, false);
    if (!auth) return app_core::async::ready_future<core::ServiceError>();
    return locked_through(*auth);
  };
  auto service = std::make_shared<core::AutoLockService>(std::move(on_lock), system_idle_seconds_query(parts.hub),
                                                         parts.timers, parts.lifecycle);
  auto relay = bindings_service(watch, core::remote_approval_service_provider);
  if (!relay) relay = std::make_shared<core::NoopRemoteApprovalService>();
  install_system_lock_handler(parts.hub, service, slot->scope, std::move(relay), auth);
  return service;
}

// After each successful item change: a debounced sync, then a debounced
// security rescan. An engine without those bindings (tests) skips them.
void after_items_changed(state::Scope& scope) {
  if (auto sync = scope.read(core::auto_sync_provider); sync && *sync) (*sync)->schedule();
  if (auto rescan = scope.read(core::watchtower_auto_rescan_provider); rescan && *rescan) (*rescan)->schedule();
}

std::shared_ptr<core::VaultService> make_vault_service(Watch& watch, const EngineParts& parts, bool all_vaults) {
  auto slot = parts.scope;
  services::FfiVaultCallbacks callbacks{
      .on_changed =
          [slot] {
            if (slot->scope != nullptr) after_items_changed(*slot->scope);
          },
      .on_session_lost =
          [slot] {
            if (slot->scope != nullptr) on_session_lost(*slot->scope);
          },
      .is_busy =
          [slot] {
            if (slot->scope == nullptr) return false;
            return slot->scope->read(core::adopting_vault_provider) ||
                   slot->scope->read(core::changing_master_password_provider);
          },
  };
  return std::make_shared<services::FfiVaultService>(bindings_api(watch), parts.timers.clock(), all_vaults,
                                                     std::move(callbacks));
}

std::shared_ptr<core::BiometricService> make_biometric(Watch& watch, const EngineParts& parts) {
  auto auto_lock = bindings_service(watch, core::auto_lock_service_provider);
  auto supplier = parts.prompt_texts;
  return std::make_shared<services::FfiBiometricService>(bindings_api(watch), parts.hub, auto_lock.get(),
                                                         [supplier]() -> std::optional<core::BiometricPromptTexts> {
                                                           if (!supplier || !*supplier) return std::nullopt;
                                                           return (*supplier)();
                                                         });
}

std::shared_ptr<core::VaultInfoService> make_vault_info(Watch& watch, const EngineParts& parts) {
  auto biometric = std::dynamic_pointer_cast<services::FfiBiometricService>(
      bindings_service(watch, core::biometric_service_provider));
  std::vector<services::FfiVaultInfoService::ForgetStep> steps;
  if (biometric && parts.credentials) steps = services::erased_account_steps(*biometric, *parts.credentials);
  // The steps hold the biometric service by reference: it lives in the same scope.
  return std::make_shared<services::FfiVaultInfoService>(bindings_api(watch), std::move(steps));
}

Task<BridgeVersionInfo> version_info_of(bridge::ZelviBridgeApi& api) {
  return services::mapped<BridgeVersionInfo>(api.version_info(), [](bridge::AppVersionInfo info) {
    return BridgeVersionInfo{info.core_version, info.crypto_version, info.vault_version, info.sync_version,
                             info.audit_version};
  });
}

}  // namespace

std::vector<state::Override> build_ffi_overrides(bool has_vault, std::shared_ptr<core::PreferencesService> preferences,
                                                 std::shared_ptr<core::UsageStatsService> usage_stats,
                                                 const EngineParts& parts, OverrideOptions options) {
  using Prefs = core::PreferencesService;
  const auto& p = preferences;
  auto relay = parts.relay ? parts.relay : std::make_shared<core::NoopRemoteApprovalService>();
  std::vector<state::Override> bindings;
  bindings.reserve(37);
  bindings.push_back(override_build(core::has_vault_provider, [has_vault](Watch&) { return has_vault; }));
  bindings.push_back(override_build(core::has_account_provider, [has = options.has_account](Watch&) { return has; }));
  bindings.push_back(first_state(core::intro_seen_provider, p, [](const Prefs& s) { return s.intro_seen(); }));
  bindings.push_back(override_value(core::preferences_service_provider, preferences));
  bindings.push_back(override_value(core::usage_stats_service_provider, std::move(usage_stats)));
  bindings.push_back(first_state(core::theme_mode_provider, p, [](const Prefs& s) { return s.theme_mode(); }));
  bindings.push_back(
      first_state(core::auto_lock_timeout_provider, p, [](const Prefs& s) { return s.auto_lock_timeout(); }));
  bindings.push_back(first_state(core::master_password_interval_provider, p,
                                 [](const Prefs& s) { return s.master_password_interval(); }));
  bindings.push_back(first_state(core::clipboard_clear_seconds_provider, p,
                                 [](const Prefs& s) { return s.clipboard_clear_seconds(); }));
  bindings.push_back(override_build(core::locale_provider, [p](Watch&) { return p->locale(); }));
  bindings.push_back(first_state(core::hibp_enabled_provider, p, [](const Prefs& s) { return s.hibp_enabled(); }));
  bindings.push_back(
      first_state(core::hibp_explainer_shown_provider, p, [](const Prefs& s) { return s.hibp_explainer_shown(); }));
  bindings.push_back(first_state(core::hotkey_choice_provider, p, [](const Prefs& s) { return s.hotkey_choice(); }));
  bindings.push_back(
      first_state(core::get_started_dismissed_provider, p, [](const Prefs& s) { return s.get_started_dismissed(); }));
  bindings.push_back(
      first_state(core::ai_hint_dismissed_provider, p, [](const Prefs& s) { return s.ai_hint_dismissed(); }));
  bindings.push_back(
      first_state(core::ai_intro_dismissed_provider, p, [](const Prefs& s) { return s.ai_intro_dismissed(); }));
  bindings.push_back(first_state(core::ai_entry_seen_provider, p, [](const Prefs& s) { return s.ai_entry_seen(); }));
  bindings.push_back(override_build(core::auth_service_provider, [&hub = parts.hub, &timers = parts.timers](Watch& w) {
    // Starts locked (without the explicit-lock flag) until the unlock page unlocks.
    return std::shared_ptr<core::AuthService>(std::make_shared<services::FfiAuthService>(bindings_api(w), hub, timers));
  }));
  if (parts.relay || !parts.make_relay) {
    bindings.push_back(override_value(core::remote_approval_service_provider, relay));
  } else {
    bindings.push_back(override_build(core::remote_approval_service_provider, [parts](Watch&) {
      auto made = parts.scope->scope != nullptr ? parts.make_relay(*parts.scope->scope) : nullptr;
      return made ? made : std::make_shared<core::NoopRemoteApprovalService>();
    }));
  }
  bindings.push_back(override_build(core::vault_service_provider, [parts, all = options.all_vaults_scope](Watch& w) {
    return make_vault_service(w, parts, all);
  }));
  auto notification_bus = parts.notification_bus ? parts.notification_bus : core::make_session_notification_bus();
  bindings.push_back(
      override_value(core::reminder_notifier_provider,
                     std::shared_ptr<core::ReminderNotifier>(
                         std::make_shared<core::SessionReminderNotifier>(std::move(notification_bus), parts.timers))));
  bindings.push_back(override_value(
      vault_ui::update::update_runner_provider,
      std::shared_ptr<vault_ui::update::UpdateRunner>(std::make_shared<vault_ui::update::UnsupportedUpdateRunner>())));
  bindings.push_back(
      first_state(skipped_update_version_provider, p, [](const Prefs& s) { return s.skipped_update_version(); }));
  bindings.push_back(override_build(core::watchtower_service_provider, [&timers = parts.timers](Watch& w) {
    return std::shared_ptr<core::WatchtowerService>(
        std::make_shared<services::FfiWatchtowerService>(bindings_api(w), timers.clock()));
  }));
  bindings.push_back(override_build(core::ai_chat_scan_service_provider, [](Watch& w) {
    return std::shared_ptr<core::AiChatScanService>(std::make_shared<services::FfiAiChatScanService>(bindings_api(w)));
  }));
  bindings.push_back(override_build(core::sync_service_provider, [](Watch& w) {
    return std::shared_ptr<core::SyncService>(std::make_shared<services::FfiSyncService>(bindings_api(w)));
  }));
  bindings.push_back(
      override_build(core::biometric_service_provider, [parts](Watch& w) { return make_biometric(w, parts); }));
  bindings.push_back(override_build(core::autofill_bridge_service_provider, [](Watch& w) {
    return std::shared_ptr<core::AutofillBridgeService>(
        std::make_shared<services::FfiAutofillBridgeService>(bindings_api(w)));
  }));
  bindings.push_back(
      override_build(app_version_info_provider, [](Watch& w) { return version_info_of(bindings_api(w)); }));
  bindings.push_back(override_build(core::import_service_provider, [](Watch& w) {
    return std::shared_ptr<core::ImportService>(std::make_shared<services::FfiImportService>(bindings_api(w)));
  }));
  bindings.push_back(override_build(core::item_share_service_provider, [](Watch& w) {
    return std::shared_ptr<core::ItemShareService>(std::make_shared<services::FfiItemShareService>(bindings_api(w)));
  }));
  bindings.push_back(override_build(core::shared_vault_service_provider, [](Watch& w) {
    return std::shared_ptr<core::SharedVaultService>(
        std::make_shared<services::FfiSharedVaultService>(bindings_api(w)));
  }));
  bindings.push_back(override_build(core::shared_vault_bridge_calls_provider, [](Watch& w) {
    return std::shared_ptr<core::SharedVaultBridgeCalls>(
        std::make_shared<services::FfiSharedVaultBridgeCalls>(bindings_api(w)));
  }));
  bindings.push_back(
      override_build(core::vault_info_service_provider, [parts](Watch& w) { return make_vault_info(w, parts); }));
  bindings.push_back(override_build(core::password_generator_service_provider, [](Watch& w) {
    return std::shared_ptr<core::PasswordGeneratorService>(
        std::make_shared<services::FfiPasswordGeneratorService>(bindings_api(w)));
  }));
  bindings.push_back(override_build(core::totp_service_provider, [](Watch& w) {
    return std::shared_ptr<core::TotpService>(std::make_shared<services::FfiTotpService>(bindings_api(w)));
  }));
  bindings.push_back(
      override_build(core::auto_lock_service_provider, [parts](Watch& w) { return make_auto_lock(w, parts); }));
  return bindings;
}

core::AutoLockService::IdleSecondsQuery system_idle_seconds_query(desktop::ChannelHub& hub) {
  return [&hub]() -> Task<std::optional<double>> {
    app_core::async::Promise<std::optional<double>, core::ServiceError> promise;
    hub.call(desktop::ChannelEnd::host, QString::fromLatin1(system_idle_channel), QStringLiteral("idleSeconds"), {},
             [promise](const desktop::ChannelReply& reply) mutable {
               const auto* value = std::get_if<QVariant>(&reply);
               bool numeric = false;
               const double seconds = value != nullptr ? value->toDouble(&numeric) : 0.0;
               if (value != nullptr && (value->isNull() || numeric)) {
                 return promise.complete(value->isNull() ? std::nullopt : std::optional<double>(seconds));
               }
               const std::string why = desktop::failure_text(reply).value_or("not a number");
               base::log_line("[Orbalen] system idle query failed: " + why);
               promise.complete(std::optional<double>());
             });
    return promise.future();
  };
}

void on_session_lost(state::Scope& scope) {
  const bool was_unlocked = scope.read(core::is_unlocked_provider);
  scope.set(core::is_unlocked_provider, false);
  if (!was_unlocked) return;
  auto api = scope.read(shell::bridge_api_provider);
  auto auth = scope.read(core::auth_service_provider);
  if (!api || !auth) return;
  (*api)->is_unlocked().then(nullptr, [auth = *auth](bridge::Future<bool>::Result still) {
    if (!still) return base::log_line("[Orbalen] lock after session lost failed: " + still.error().message());
    if (!*still) return;
    auth->lock().then(nullptr, [](core::AuthTask<void>::Result locked) {
      if (!locked) base::log_line("[Orbalen] lock after session lost failed: " + locked.error().message);
    });
  });
}

}  // namespace apps::orbalen
