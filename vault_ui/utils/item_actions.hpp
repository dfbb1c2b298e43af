// The shared actions views run on an item without opening it: copy a
// secret with the standard toast and auto-clear, copy one chosen field, and
// open the item's website after queueing a fill for the browser extension.
// Plain logic behind small interfaces (toasts, launcher); every wait is
// followed by the view-still-shown test, and a closed view ends an action
// silently with false.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::utils {

enum class ItemCopyField { Username, Password, OneTimeCode };

// The calling view's toast overlay.
class ToastPresenter {
 public:
  virtual ~ToastPresenter() = default;
  virtual void show(const std::string& message) = 0;
  virtual void show_with_action(const std::string& message, std::chrono::milliseconds duration,
                                const std::string& action_label, std::function<void()> on_action) = 0;
  virtual void show_error(const std::string& message) = 0;
  // A failure the user can retry; overlays without a warning tone show it as an error.
  virtual void show_warning(const std::string& message) { show_error(message); }
  // A notice in the info tone; overlays without one show it plainly.
  virtual void show_info(const std::string& message, std::chrono::milliseconds) { show(message); }
};

// The toasts of a page's design-system overlay.
class ToastManagerPresenter final : public ToastPresenter {
 public:
  explicit ToastManagerPresenter(design_system::ToastManager& toasts) : toasts_(toasts) {}
  void show(const std::string& message) override;
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& action_label,
                        std::function<void()> on_action) override;
  void show_error(const std::string& message) override;
  void show_warning(const std::string& message) override;
  void show_info(const std::string& message, std::chrono::milliseconds duration) override;

 private:
  design_system::ToastManager& toasts_;
};

// Opens an address in the user's default browser. The task's value is the
// platform's answer; a failed task means the request itself failed.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual app_core::services::Task<bool> open_external(const QUrl& url) = 0;
};

// QDesktopServices::openUrl (xdg-open on Linux): never a shell.
class DesktopUrlLauncher final : public UrlLauncher {
 public:
  app_core::services::Task<bool> open_external(const QUrl& url) override;
};

struct ActionView {
  QPointer<QObject> view;  // the calling view; shown while not null
  const app_core::l10n::AppLocalizations* table = nullptr;
  ToastPresenter* toasts = nullptr;
  app_core::state::Scope* scope = nullptr;

  bool mounted() const { return !view.isNull(); }
};

inline constexpr std::chrono::milliseconds copy_toast_duration{4000};
inline constexpr std::int64_t never_clear_delay_seconds = 86'400;

// The label as the copy toast shows it: in English a capitalised word
// ("Password") is lower-cased at its first letter; acronyms ("URL", "PIN")
// and Chinese stay.
std::string copy_toast_label(const app_core::l10n::AppLocalizations& table, std::string_view label);

app_core::services::Task<void> copy_sensitive_with_toast(const ActionView& view, std::string label,
                                                         base::SecretString value,
                                                         std::optional<std::string> item_id = std::nullopt);
// The same, answering whether the value reached the clipboard.
app_core::services::Task<bool> copy_sensitive_checked(const ActionView& view, std::string label,
                                                      base::SecretString value,
                                                      std::optional<std::string> item_id = std::nullopt);
app_core::services::Task<bool> copy_item_field(const ActionView& view, app_core::models::VaultItemPtr item,
                                               ItemCopyField field);
app_core::services::Task<bool> open_website_and_fill(const ActionView& view, UrlLauncher& launcher,
                                                     app_core::models::VaultItemPtr item);

// The address a stored website opens as: http and https only (any case),
// "https://" in front of an address without a scheme, and a host required.
// None for anything else (file:, javascript:, custom handlers, paths).
std::optional<QUrl> website_address_to_open(std::string_view stored);

}  // namespace vault_ui::utils
