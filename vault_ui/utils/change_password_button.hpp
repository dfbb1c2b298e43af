// The small button under a login's findings that opens the site's
// change-password page: busy ("Opening…", disabled) until the browser was
// asked, and ready again afterwards, also after a failure, which goes to
// the caller.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/change_password.hpp"

namespace vault_ui::utils {

class ChangePasswordButton final : public QWidget {
 public:
  ChangePasswordButton(app_core::models::VaultItemPtr item, const app_core::l10n::AppLocalizations& table,
                       ChangePasswordProber& prober, UrlLauncher& launcher,
                       std::function<void(const app_core::services::ServiceError&)> on_error = {},
                       QWidget* parent = nullptr);

  bool busy() const noexcept { return busy_; }
  design_system::ZelviButton* button() const noexcept { return button_; }

 private:
  void press();
  void set_busy(bool busy);

  app_core::models::VaultItemPtr item_;
  const app_core::l10n::AppLocalizations& table_;
  ChangePasswordProber& prober_;
  UrlLauncher& launcher_;
  std::function<void(const app_core::services::ServiceError&)> on_error_;
  design_system::ZelviButton* button_ = nullptr;
  bool busy_ = false;
};

}  // namespace vault_ui::utils
