// The notice after an unlock that took back an import or restore a stop had
// cut short: one toast per vault it concerns, shown on the vault home once
// per unlock.
#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::vault::home {

// Set once this unlock's notices were asked for; cleared at the lock.
extern const app_core::state::StateProvider<bool> taken_back_noticed_provider;

// The texts for the vaults whose unlock took back an unfinished import.
std::vector<std::string> taken_back_notices(const app_core::l10n::AppLocalizations& table,
                                            const std::vector<app_core::services::VaultListEntry>& vaults);

// Shows them through `toasts`, the first time it is called after an unlock,
// while `shown` (the page that asked) is there.
void show_taken_back_notices(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                             utils::ToastPresenter* toasts, QObject* shown);

// At each lock the notices are owed again and the vault list (which carries
// what the unlock found) is read anew. Keep the subscription as long as the scope.
app_core::state::Subscription forget_taken_back_notices_on_lock(app_core::state::Scope& scope);

}  // namespace vault_ui::vault::home
