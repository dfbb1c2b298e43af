// What the main window does around each unlock and a few app-wide state
// changes: the after-unlock notices one after the other, the maintenance
// calls of the core, the tray's grant badge, the hotkey notice, the resume
// step, the API language, the reminder resync, the remote-approval
// registration once per run and the skipped update version. Plain logic
// over the scope, the bridge and the host's channels; the dialogs are
// behind AfterUnlockDialogs and the root context's presenters.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/utils/notification_nudge.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

inline constexpr std::chrono::milliseconds after_unlock_delay{900};
inline constexpr std::uint32_t trash_retention_days = 30;

// One entry of the report of what AI clients saved while the vault was locked.
struct AiInboxNoticeEntry {
  std::string summary;
  bool ok = false;
  std::string detail;
  bool pending = false;
  friend bool operator==(const AiInboxNoticeEntry&, const AiInboxNoticeEntry&) = default;
};

// The root navigator's context: the window that shows dialogs and toasts,
// with the table of its language. Usable while the widget exists.
struct RootContext {
  QPointer<QWidget> widget;
  const app_core::l10n::AppLocalizations* table = nullptr;
  vault_ui::utils::ToastPresenter* toasts = nullptr;
  // The window's zoom, which the dialogs shown over it follow.
  design_system::Scale scale{};
  bool usable() const { return !widget.isNull() && table != nullptr; }
};
using RootContextSupplier = std::function<std::optional<RootContext>()>;

// The notices after an unlock, each completing when dismissed or skipped.
class AfterUnlockDialogs {
 public:
  virtual ~AfterUnlockDialogs() = default;
  virtual app_core::services::Task<void> hotkey_change(const RootContext& context, bool onboarding) = 0;
  virtual app_core::services::Task<void> whats_new(const RootContext& context, bool onboarding) = 0;
  virtual app_core::services::Task<void> biometric_nudge(const RootContext& context) = 0;
  virtual app_core::services::Task<void> ai_rules_update(const RootContext& context) = 0;
  virtual app_core::services::Task<void> ai_inbox_report(const RootContext& context,
                                                         std::vector<AiInboxNoticeEntry> entries) = 0;
};

// The post-update notices, the biometric nudge through the guide dialog and
// the AI inbox report.
class StandardAfterUnlockDialogs final : public AfterUnlockDialogs {
 public:
  using GuidePresenterFor = std::function<std::shared_ptr<vault_ui::utils::GuideDialogPresenter>(QWidget&)>;
  StandardAfterUnlockDialogs(app_core::state::Scope& scope, const base::Clock& clock,
                             GuidePresenterFor presenter_for = {});
  app_core::services::Task<void> hotkey_change(const RootContext&, bool) override;
  app_core::services::Task<void> whats_new(const RootContext&, bool) override;
  app_core::services::Task<void> biometric_nudge(const RootContext& context) override;
  app_core::services::Task<void> ai_rules_update(const RootContext&) override;
  app_core::services::Task<void> ai_inbox_report(const RootContext&, std::vector<AiInboxNoticeEntry>) override;

 private:
  app_core::state::Scope& scope_;
  const base::Clock& clock_;
  GuidePresenterFor presenter_for_;
};

struct RootReactionParts {
  app_core::state::Scope& scope;
  std::shared_ptr<bridge::ZelviBridgeApi> api;
  platform::desktop::ChannelHub& hub;
  app_core::time::TimerScheduler& timers;
  RootContextSupplier context;
  std::shared_ptr<AfterUnlockDialogs> dialogs;
  // The router's current location path; empty when there is none.
  std::function<std::string()> location;
  // Turns start at login on once per installation (during onboarding).
  std::function<void()> launch_at_login_default;
  // Attaches the push channel for approval requests.
  std::function<void()> attach_push;
};

class RootReactions {
 public:
  explicit RootReactions(RootReactionParts parts);
  ~RootReactions();
  RootReactions(const RootReactions&) = delete;
  RootReactions& operator=(const RootReactions&) = delete;

  // The parts the start-up did not wire; each was logged as a fault and
  // does nothing.
  const std::vector<std::string_view>& unwired() const noexcept { return unwired_; }

  // Gives the coordinator its reactions.
  void fill(CoordinatorHooks& hooks);
  // The root view's own listeners: item list, unlock, skipped update version.
  void attach();

  void after_unlock();
  void maintenance();
  void update_grant_badge();
  // By value: the label it is called with lives in the notice state it clears.
  void hotkey_notice(std::string label);
  void on_resume();
  void resync_reminders(const app_core::models::ItemList& items);

  const std::optional<std::string>& last_badge() const noexcept { return last_badge_; }

 private:
  void run_after_unlock();
  app_core::services::Task<void> take_inbox_report();
  void maintenance_task(bridge::Future<std::uint32_t> call, std::string done_prefix, std::string done_suffix,
                        std::string failure, bool reload);
  void reload_items();
  std::optional<RootContext> usable_context() const;

  RootReactionParts parts_;
  std::vector<std::string_view> unwired_;
  std::optional<std::string> last_badge_;
  bool registration_pending_ = true;
  std::vector<std::unique_ptr<app_core::time::Timer>> delays_;
  std::vector<app_core::state::Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace apps::orbalen
