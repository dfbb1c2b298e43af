// The nudge that asks for permission to show reminder notifications when
// the user sets up item reminders, and the camera/photos permission check.
// Plain logic: the dialog and the system-settings step are behind small
// interfaces, the view-still-shown test is ActionView's.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::utils {

enum class GuideIllustration { NotifySettings, Biometric };

// What a guide dialog shows; the illustration's texts for NotifySettings
// are the back label, the application name and the switch label.
struct GuideDialogSpec {
  std::string title;
  std::string body;
  std::string confirm_label;
  std::string dismiss_label;
  std::optional<std::string> foot_link_label;
  std::function<void()> on_foot_link;  // run before the dialog answers false
  GuideIllustration illustration = GuideIllustration::NotifySettings;
  std::string mock_back_label;
  std::string mock_app_name;
  std::string mock_switch_label;
};

// Shows a guide dialog modally: true on confirm, false on dismiss or the
// foot link, none when closed any other way.
class GuideDialogPresenter {
 public:
  virtual ~GuideDialogPresenter() = default;
  virtual app_core::services::Task<std::optional<bool>> show_guide(const GuideDialogSpec& spec) = 0;
};

// The application's page of the system settings. Linux has none: the
// default logs that and answers false.
class SystemSettingsOpener {
 public:
  virtual ~SystemSettingsOpener() = default;
  virtual app_core::services::Task<bool> open_app_settings();
};

// A refusal quicker than this came without a prompt the user could read,
// so the settings page is where the switch is.
inline constexpr std::chrono::milliseconds quick_refusal_limit{800};

GuideDialogSpec notification_nudge_spec(const app_core::l10n::AppLocalizations& table);

// True when reminder notifications may be shown; may ask with the nudge.
// `user_initiated` shows the nudge even after the user dismissed it.
app_core::services::Task<bool> ensure_notification_permission(const ActionView& view, GuideDialogPresenter& dialogs,
                                                              SystemSettingsOpener& settings, const base::Clock& clock,
                                                              bool user_initiated = false);

// Camera and photo library: always allowed on this platform.
app_core::services::Task<bool> ensure_permission();

}  // namespace vault_ui::utils
