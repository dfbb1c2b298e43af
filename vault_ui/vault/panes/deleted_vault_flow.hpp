// Restore and purge of one deleted vault, apart from its row: restore
// makes it the current vault at once; purge asks, then checks the user's
// presence, then erases it. The dialogs, the check and the toasts sit
// behind DeletedVaultRowHost; every wait is followed by the
// view-still-shown test.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/panes/pane_rules.hpp"

namespace vault_ui::vault::panes {

class DeletedVaultRowHost {
 public:
  virtual ~DeletedVaultRowHost() = default;
  virtual bool mounted() const = 0;
  virtual void set_busy(bool busy) = 0;
  // True for the confirm button; false or none otherwise.
  virtual app_core::services::Task<std::optional<bool>> confirm(PurgeQuestion question) = 0;
  // The presence check before erasing; true lets it go on.
  virtual app_core::services::Task<bool> verify(const std::string& reason) = 0;
  virtual void toast(const std::string& message, design_system::ZelviIcons icon, bool danger) = 0;
  virtual void error(const std::string& message) = 0;
};

struct DeletedVaultRowFlow {
  app_core::state::Scope* scope = nullptr;
  std::shared_ptr<DeletedVaultRowHost> host;
  const app_core::l10n::AppLocalizations* table = nullptr;
  app_core::services::DeletedVaultEntry entry{};
};

app_core::services::Task<void> restore_deleted_vault(DeletedVaultRowFlow flow);
app_core::services::Task<void> purge_deleted_vault(DeletedVaultRowFlow flow);

}  // namespace vault_ui::vault::panes
