// The about dialog's rules apart from its view: the pending update version
// the settings list and the dialog share, the manual update check and its
// result line, the links (web addresses open only as http or https) and the
// support address with its copy fallback. The web site, repository,
// support address and the maker's service are build settings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QUrl>

#include "app_core/services/app_config.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

// The build settings (CMake cache variables).
std::string_view product_site_url() noexcept;
std::string_view core_repository_url() noexcept;
std::string_view support_email() noexcept;
// The maker's service without a path; empty in a build without one, where
// feedback, crash reports, the app configuration and the relay are off.
std::string_view service_api_base_url() noexcept;
// The host part of the site's address ("orbalen.app").
std::string product_site_host();

// The app configuration as the screens watch it; the app keeps it in step
// with its configuration notifier (bind_app_config).
extern const app_core::state::StateProvider<app_core::services::AppConfig> app_config_value_provider;
using ConfigRefresh = std::function<app_core::services::Task<bool>()>;
extern const app_core::state::StateProvider<ConfigRefresh> app_config_refresh_provider;
void bind_app_config(app_core::state::Scope& scope, std::shared_ptr<app_core::services::AppConfigNotifier> notifier);

// The newer release's version, or none (also while the running version is unknown).
std::optional<std::string> pending_update_version(const app_core::services::AppConfig& config,
                                                  const std::optional<std::string>& running);
std::optional<std::string> pending_update_version(app_core::state::Scope& scope);
// The running version once known.
std::optional<std::string> known_app_version(app_core::state::Scope& scope);

// The result line of a manual check, or none when an update turned up.
std::optional<std::string> check_result_line(const app_core::l10n::AppLocalizations& texts, bool refreshed,
                                             bool has_update, const std::string& version);

// Only http and https addresses leave the app.
bool is_web_address(const QUrl& url) noexcept;

// What the about dialog's controls do; the dialog shows what it holds.
class AboutController {
 public:
  struct Hooks {
    std::function<void()> changed = [] {};
    std::function<bool()> shown = [] { return true; };
    std::function<void(const std::string&)> toast = [](const std::string&) {};
    std::function<void(const QString&)> copy = [](const QString&) {};
  };
  AboutController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                  std::shared_ptr<utils::UrlLauncher> launcher, Hooks hooks);
  ~AboutController();
  AboutController(const AboutController&) = delete;
  AboutController& operator=(const AboutController&) = delete;

  const std::optional<std::string>& check_message() const noexcept { return check_message_; }
  app_core::services::Task<void> check();
  void open_web(const std::string& address);
  app_core::services::Task<void> contact_support();

 private:
  app_core::state::Scope& scope_;
  const app_core::l10n::AppLocalizations& texts_;
  std::shared_ptr<utils::UrlLauncher> launcher_;
  Hooks hooks_;
  std::optional<std::string> check_message_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vault_ui::settings
