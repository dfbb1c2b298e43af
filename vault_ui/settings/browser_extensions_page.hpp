// "/settings/browser-extensions": the browser extensions the user allowed
// in the window to make the browser requests, one row each with "Remove",
// and an empty state. Removing one makes its next request ask again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace design_system {
class ZelviButton;
}

namespace vault_ui::settings {

struct BrowserExtensionRow {
  std::string title;     // the extension's origin or add-on id
  std::string subtitle;  // its browser and when it was allowed
  app_core::models::AllowedBrowserExtension entry;
};

std::vector<BrowserExtensionRow> browser_extension_rows(
    const app_core::l10n::AppLocalizations& texts,
    const std::vector<app_core::models::AllowedBrowserExtension>& allowed);

// Takes `entry` back; on success `reread` runs and a toast says so, on
// failure the error is shown.
app_core::services::Task<void> remove_browser_extension(const utils::ActionView& view,
                                                        app_core::services::VaultService& vault,
                                                        const app_core::models::AllowedBrowserExtension& entry,
                                                        std::function<void()> reread);

class BrowserExtensionsSection : public QWidget {
 public:
  BrowserExtensionsSection(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                           const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  int rows() const noexcept { return static_cast<int>(remove_.size()); }
  const std::vector<design_system::ZelviButton*>& remove_buttons() const noexcept { return remove_; }
  // Shown while nothing is allowed; null otherwise.
  QWidget* empty_state() const noexcept { return empty_; }

 private:
  void rebuild();
  void add_rows(const std::vector<app_core::models::AllowedBrowserExtension>& allowed,
                const app_core::l10n::AppLocalizations& texts);

  app_core::state::Scope& scope_;
  utils::ToastPresenter* toasts_;
  design_system::Scale scale_;
  QVBoxLayout* column_ = nullptr;
  QWidget* empty_ = nullptr;
  std::vector<design_system::ZelviButton*> remove_;
  std::vector<app_core::state::Subscription> watches_;
};

// The page under the sub-page frame.
QWidget* make_browser_extensions_page(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                      const design_system::Scale& scale);

}  // namespace vault_ui::settings
