// The three one-time notices after an unlock: the quick-panel key change,
// what's new in this feature version, and the offer to rewrite outdated
// AI rules blocks. Each decides for itself, shows at most one dialog,
// remembers what it did in the preferences, and completes only once its
// dialog has closed, so the coordinator can run them one after another.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/mcp_setup_port.hpp"
#include "vault_ui/settings/whats_new.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace app_core::services {
class PreferencesService;
}

namespace vault_ui::settings {

// The preferences these notices read and write.
class NoticePreferences {
 public:
  virtual ~NoticePreferences() = default;
  virtual std::optional<std::string> whats_new_seen_version() const = 0;
  virtual app_core::services::Task<void> set_whats_new_seen_version(const std::string& version) = 0;
  virtual bool hotkey_change_notice_shown() const = 0;
  virtual app_core::services::Task<void> set_hotkey_change_notice_shown() = 0;
  virtual std::optional<std::string> hotkey_choice_raw() const = 0;
  virtual std::optional<std::string> ai_rules_prompt_dismissed() const = 0;
  virtual app_core::services::Task<void> set_ai_rules_prompt_dismissed(const std::string& fingerprint) = 0;
};

std::unique_ptr<NoticePreferences> preferences_for_notices(
    std::shared_ptr<app_core::services::PreferencesService> service);

// Shows the notices' dialogs; each task completes when its dialog has closed.
class NoticePresenter {
 public:
  virtual ~NoticePresenter() = default;
  // Whether the calling view is still shown.
  virtual bool mounted() const = 0;
  virtual app_core::services::Task<void> show_whats_new(const WhatsNewEntry& entry) = 0;
  // True for "Update all", false for "Later", none when dismissed outside.
  virtual app_core::services::Task<std::optional<bool>> ask_rules_update(const std::vector<AiClient>& outdated) = 0;
  // True when "Open Settings" was chosen.
  virtual app_core::services::Task<bool> show_hotkey_change(const std::string& message) = 0;
};

struct NoticeContext {
  NoticePreferences* preferences = nullptr;
  NoticePresenter* presenter = nullptr;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  // The language code of the view's locale ("zh", "en", …).
  std::string language_code;
  // Replaces the location (the hotkey notice's "Open Settings").
  std::function<void(std::string_view)> replace_location;
};

// The texts of the three dialogs.
std::string whats_new_title(const app_core::l10n::AppLocalizations& texts, std::string_view version);
struct RulesUpdateTexts {
  std::string title, message, update_all, later;
};
RulesUpdateTexts rules_update_texts(const app_core::l10n::AppLocalizations& texts);
struct HotkeyNoticeTexts {
  std::string title, got_it, open_settings;
};
HotkeyNoticeTexts hotkey_notice_texts(const app_core::l10n::AppLocalizations& texts);
std::string got_it_label(const app_core::l10n::AppLocalizations& texts);
// The former default key of a stored choice: none for a choice the user picked.
std::optional<std::string> former_hotkey_label(const std::optional<std::string>& choice);
std::string hotkey_change_message(const app_core::l10n::AppLocalizations& texts, const std::string& old_label,
                                  const std::string& label);

// `version` is the running app version ("1.12.3+40").
app_core::services::Task<void> maybe_show_whats_new(const NoticeContext& context, const std::string& version,
                                                    bool on_welcome);
// The labels of the key the user's choice asks for and of the registered key.
app_core::services::Task<void> maybe_show_hotkey_change(const NoticeContext& context,
                                                        const std::optional<std::string>& wanted_label,
                                                        const std::optional<std::string>& registered_label,
                                                        bool on_welcome);
// `refreshed` runs after the updates (ai_configured_provider's invalidation).
app_core::services::Task<void> maybe_prompt_ai_rules_update(const NoticeContext& context, McpSetupPort& setup,
                                                            std::function<void()> refreshed);

}  // namespace vault_ui::settings
