// The restore page's rules apart from its widgets: the account's
// fingerprint, and erasing the local data to start over.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app_core/state/scope.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {
class VaultInfoService;
}  // namespace app_core::services

namespace vault_ui::auth {

class RestoreView {
 public:
  virtual ~RestoreView() = default;
  virtual void refresh() = 0;
  virtual design_system::ConfirmFuture confirm_erase() = 0;
  virtual void toast(const std::string& message) = 0;
  virtual void toast_error(const std::string& message) = 0;
};

// Takes the vault-information service from the scope when made.
class RestoreController final : public QObject {
 public:
  RestoreController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table, RestoreView& view,
                    QObject* parent = nullptr);

  void load_fingerprint();
  void erase();

  const std::optional<std::string>& fingerprint() const noexcept { return fingerprint_; }
  bool busy() const noexcept { return busy_; }

 private:
  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::VaultInfoService> info_;
  const app_core::l10n::AppLocalizations& table_;
  RestoreView& view_;
  std::optional<std::string> fingerprint_;
  bool busy_ = false;
};

}  // namespace vault_ui::auth
