/*
 * Supplies the rules behind the about dialog: addresses fixed at build time, the pending update
 * version, and the actions that check for updates, open links and reach support. bind_app_config
 * puts the configuration and a refresh function into the scope; AboutController::check later reads
 * that function, runs it, then reads the configuration again, so without the binding a check ends
 * in the failure line. Callbacks that finish late test a weak reference to the controller's alive_
 * before they touch its members.
 */
#include "vault_ui/settings/about_model.hpp"

#include "app_core/services/app_version.hpp"

#ifndef ORBALEN_SITE_URL
#define ORBALEN_SITE_URL "https://orbalen.app"
#endif
#ifndef ORBALEN_CORE_REPOSITORY_URL
#define ORBALEN_CORE_REPOSITORY_URL "https://github.com/tamsell/orbalen-core"
#endif
#ifndef ORBALEN_SUPPORT_EMAIL
#define ORBALEN_SUPPORT_EMAIL "support@orbalen.app"
#endif
#ifndef ORBALEN_API_BASE_URL
#define ORBALEN_API_BASE_URL ""
#endif

namespace vault_ui::settings {

namespace core = app_core::services;

// The view points into a string literal, so it stays valid for the whole run, and callers may keep
// it.
std::string_view product_site_url() noexcept { return ORBALEN_SITE_URL; }
std::string_view core_repository_url() noexcept { return ORBALEN_CORE_REPOSITORY_URL; }
std::string_view support_email() noexcept { return ORBALEN_SUPPORT_EMAIL; }
std::string_view service_api_base_url() noexcept { return ORBALEN_API_BASE_URL; }

// QUrl yields a host only when the address has a scheme; a bare name would parse as a path and
// give an empty string here.
std::string product_site_host() {
  return QUrl(QString::fromUtf8(product_site_url().data(), static_cast<qsizetype>(product_site_url().size())))
      .host()
      .toStdString();
}

// A null notifier leaves the providers at their defaults. The listener captures the scope by
// reference, so the scope must outlive the notifier's use of it.
void bind_app_config(app_core::state::Scope& scope, std::shared_ptr<core::AppConfigNotifier> notifier) {
  if (!notifier) return;
  // Set once by hand so that screens have the current value before the listener first fires.
  scope.set(app_config_value_provider, notifier->config());
  notifier->set_listener([&scope](const core::AppConfig& config) { scope.set(app_config_value_provider, config); });
  // The scope stores the refresh function, and a weak pointer keeps that from extending the
  // notifier's life. Once the notifier is gone, a refresh reports false.
  std::weak_ptr<core::AppConfigNotifier> weak = notifier;
  scope.set(app_config_refresh_provider, ConfigRefresh([weak] {
              if (auto held = weak.lock()) return held->refresh();
              return core::Task<bool>::ready(false);
            }));
}

std::optional<std::string> pending_update_version(const core::AppConfig& config,
                                                  const std::optional<std::string>& running) {
  const std::string version = running.value_or("");
  // The test of latest guards the dereference below; has_update is not asked about an empty
  // version.
  if (version.empty() || !config.has_update(version) || !config.latest) return std::nullopt;
  return config.latest->version;
}

std::optional<std::string> known_app_version(app_core::state::Scope& scope) {
  const auto value = scope.read(core::app_version_provider);
  if (const auto* data = value.data()) return *data;
  return std::nullopt;
}

std::optional<std::string> pending_update_version(app_core::state::Scope& scope) {
  return pending_update_version(scope.read(app_config_value_provider), known_app_version(scope));
}

std::optional<std::string> check_result_line(const app_core::l10n::AppLocalizations& texts, bool refreshed,
                                             bool has_update, const std::string& version) {
  // The order matters: a failed refresh gives the failure line even if has_update is true, and the
  // version line is reached only after a successful refresh without an update.
  if (refreshed && has_update) return std::nullopt;
  if (!refreshed) return std::string(texts.about_check_failed());
  return texts.about_latest_version(version);
}

bool is_web_address(const QUrl& url) noexcept {
  const auto scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

AboutController::AboutController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                                 std::shared_ptr<utils::UrlLauncher> launcher, Hooks hooks)
    : scope_(scope), texts_(texts), launcher_(std::move(launcher)), hooks_(std::move(hooks)) {}

AboutController::~AboutController() { *alive_ = false; }

core::Task<void> AboutController::check() {
  check_message_.reset();
  hooks_.changed();
  auto refresh = scope_.read(app_config_refresh_provider);
  // The scope pointer is used before the alive test, so the scope must outlive the task; members
  // are used only after it.
  std::weak_ptr<bool> alive = alive_;
  auto* scope = &scope_;
  return refresh().then(nullptr, [this, alive, scope](core::Task<bool>::Result refreshed) {
    const bool fetched = refreshed && *refreshed;
    // The running version: waited for through the provider's own future.
    const auto version = known_app_version(*scope).value_or("");
    if (alive.expired() || !hooks_.shown()) return;
    const bool update = fetched && scope->read(app_config_value_provider).has_update(version);
    check_message_ = check_result_line(texts_, fetched, update, version);
    hooks_.changed();
  });
}

void AboutController::open_web(const std::string& address) {
  const QUrl url(QString::fromStdString(address));
  if (!is_web_address(url) || !launcher_) return;
  launcher_->open_external(url).then(nullptr, [](core::Task<bool>::Result) {});
}

core::Task<void> AboutController::contact_support() {
  const QString address = QString::fromUtf8(support_email().data(), static_cast<qsizetype>(support_email().size()));
  QUrl mail;
  mail.setScheme(QStringLiteral("mailto"));
  mail.setPath(address);
  std::weak_ptr<bool> alive = alive_;
  // The address is copied even when the dialog is no longer shown; only the toast needs it on
  // screen. The lambda owns its copy of the address, since it may run after this method returns.
  auto fallback = [this, alive, address] {
    if (alive.expired()) return;
    hooks_.copy(address);
    if (hooks_.shown()) hooks_.toast(std::string(texts_.about_email_copied()));
  };
  if (!launcher_) {
    fallback();
    return core::done_task();
  }
  // An error and a plain false both lead to the copy fallback.
  return launcher_->open_external(mail).then(nullptr, [fallback](core::Task<bool>::Result opened) {
    if (!opened || !*opened) fallback();
  });
}

}  // namespace vault_ui::settings

namespace vault_ui::settings {

const app_core::state::StateProvider<app_core::services::AppConfig> app_config_value_provider(
    "appConfigValueProvider", [](app_core::state::Watch&) { return app_core::services::AppConfig{}; });

// The default answers false at once, so that a check before binding has something to call.
const app_core::state::StateProvider<ConfigRefresh> app_config_refresh_provider(
    "appConfigRefreshProvider", [](app_core::state::Watch&) -> ConfigRefresh {
      return [] { return app_core::services::Task<bool>::ready(false); };
    });

}  // namespace vault_ui::settings
