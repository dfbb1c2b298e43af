// The one place that binds every service of a UI engine to its core-backed
// implementation and seeds the settings from the loaded preferences. The
// main window and the quick-access panel each call it once, before their
// root view exists, and add their own bindings behind its list.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/credential_store.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/reminder_notifications.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

inline constexpr const char* system_idle_channel = "cn.tamsell.orbalen.system_idle";

// The engine's scope, once it exists: the wired callbacks set providers in
// it, and the sync and security-report bindings are built over it.
using ScopeSlot = app_core::services::ScopeSlot;

// The prompt texts of the biometric service, filled by the coordinator.
using PromptTextsSupplier = std::function<std::optional<app_core::services::BiometricPromptTexts>()>;

// What the engine's services are made over. The bridge API is the one the
// engine's container binds (shell::bridge_api_provider).
struct EngineParts {
  platform::desktop::ChannelHub& hub;
  app_core::time::TimerScheduler& timers;
  std::shared_ptr<ScopeSlot> scope = std::make_shared<ScopeSlot>();
  // The approval relay client: the process's when given, else made in the
  // engine's scope at first read (none: the relay is not configured).
  std::shared_ptr<app_core::services::RemoteApprovalService> relay{};
  std::function<std::shared_ptr<app_core::services::RemoteApprovalService>(app_core::state::Scope&)> make_relay{};
  std::shared_ptr<app_core::services::CredentialStore> credentials{};
  std::shared_ptr<PromptTextsSupplier> prompt_texts = std::make_shared<PromptTextsSupplier>();
  // The application's lifecycle for auto-lock; none in tests.
  app_core::services::AutoLockService::LifecycleSubscribe lifecycle{};
  // The notification server of due reminders: the session bus's when none
  // is given.
  std::shared_ptr<app_core::services::NotificationBus> notification_bus{};
};

struct OverrideOptions {
  bool all_vaults_scope = false;
  bool has_account = true;
};

// The 37 bindings in their order.
std::vector<app_core::state::Override> build_ffi_overrides(
    bool has_vault, std::shared_ptr<app_core::services::PreferencesService> preferences,
    std::shared_ptr<app_core::services::UsageStatsService> usage_stats, const EngineParts& parts,
    OverrideOptions options = {});

// The seconds since the user's last input anywhere, asked of the host over
// "idleSeconds" on the system-idle channel: none when the host does not know
// (null) or the call fails.
app_core::services::AutoLockService::IdleSecondsQuery system_idle_seconds_query(platform::desktop::ChannelHub& hub);

// What the session-lost callback of the item store does: the unlocked
// state false at once, then the core locked too if it still says unlocked.
void on_session_lost(app_core::state::Scope& scope);

}  // namespace apps::orbalen
