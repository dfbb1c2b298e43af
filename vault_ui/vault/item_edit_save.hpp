// The editor's save: check the form (the one-time-code secret through the
// TOTP service), then create the item or write it against the version the
// edit started from, and say how it went. Waits are guarded by the page
// object: when it is gone, nothing is touched and no toast is asked for.
#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/time.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_model.hpp"

namespace vault_ui::vault {

enum class SaveToastTone : std::uint8_t { None, Success, Error, Info };

struct ItemSaveOutcome {
  bool saved = false;
  std::optional<std::string> created_id{};                     // set after a create
  std::optional<app_core::services::EditSaveResult> result{};  // set after an update
  SaveToastTone tone = SaveToastTone::None;
  std::string toast{};
};

struct ItemSaveServices {
  app_core::services::VaultService& vault;
  app_core::services::TotpService& totp;
  const base::Clock& clock;
};

// Completes with the outcome; a save asked for while one runs completes at
// once with nothing saved and no toast. `model` must outlive `page`.
app_core::services::Task<ItemSaveOutcome> save_item(ItemEditModel& model, const ItemSaveServices& services,
                                                    QObject* page, const app_core::l10n::AppLocalizations& table);

std::string update_toast_text(app_core::services::EditSaveResult result, const app_core::l10n::AppLocalizations& table);
std::string detail_loading_text(const app_core::l10n::AppLocalizations& table);

}  // namespace vault_ui::vault
