// The two hotkey services of the main window. HotkeyService takes what the
// host forwards on "orbalen/hotkey" (the lock hotkey, an item to open, the
// lock state changed by the quick-access panel). HotkeyConfigService tells
// the host the chosen panel hotkey, publishes what the host registered and
// raises the one-time notice when another program holds the chosen keys.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QVariant>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/required.hpp"
#include "base/time.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace app_core::state {
class Scope;
}

namespace app_core::services {

inline const QString hotkey_channel = QStringLiteral("orbalen/hotkey");
inline const QString hotkey_config_channel = QStringLiteral("cn.tamsell.orbalen.hotkey.config");

struct HotkeyEvent {
  std::optional<std::string> frontmost_app;
  base::WallTime fired_at{};
  friend bool operator==(const HotkeyEvent&, const HotkeyEvent&) = default;
};
extern const state::StateProvider<std::optional<HotkeyEvent>> hotkey_fired_provider;

struct HotkeyActions {
  base::Required<std::function<Task<bool>()>> core_is_unlocked;
  // Empty when the vault service is not the core-backed one.
  std::function<Task<void>()> reload_items{};
  std::function<void()> clear_items{};
  base::Required<std::function<Task<void>()>> lock;
  // The host's "openSettings" (this platform's host does not send it).
  base::Required<std::function<void()>> open_settings;
  // Whether an unlock is under way (Enter pressed): the hotkey then locks
  // after it, while the window still shows the lock page. Empty: never.
  std::function<bool()> unlock_under_way{};
};

class HotkeyService {
 public:
  HotkeyService(state::Scope& scope, platform::desktop::ChannelHub& hub, const base::Clock& clock,
                HotkeyActions actions);
  ~HotkeyService();
  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;

  void attach();
  // What each call does, for the channel handler (and tests that await it).
  Task<void> dispatch(const QString& method, const QVariant& arguments);

 private:
  Task<void> sync_lock_state();
  Task<void> lock_now();
  void open_item(const QVariant& arguments);

  state::Scope& scope_;
  platform::desktop::ChannelHub& hub_;
  const base::Clock& clock_;
  HotkeyActions actions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HotkeyConfigService {
 public:
  HotkeyConfigService(state::Scope& scope, platform::desktop::ChannelHub& hub,
                      std::shared_ptr<PreferencesService> preferences);
  ~HotkeyConfigService();
  HotkeyConfigService(const HotkeyConfigService&) = delete;
  HotkeyConfigService& operator=(const HotkeyConfigService&) = delete;

  // Installs the handler of pushed states, then sends the current choice.
  Task<void> push_initial();
  Task<void> set_choice(HotkeyChoice choice);
  std::optional<std::string> registered_label() const;

 private:
  void apply_state(const QVariant& answer);
  void maybe_notify_blocked();

  state::Scope& scope_;
  platform::desktop::ChannelHub& hub_;
  std::shared_ptr<PreferencesService> preferences_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app_core::services
