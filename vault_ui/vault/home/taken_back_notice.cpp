/*
 * Builds the notices from the vault list and shows them once the list has settled. A flag in the
 * scope, shared by the show and the lock listener, limits this to one round per unlock.
 */
#include "vault_ui/vault/home/taken_back_notice.hpp"

#include <chrono>

#include "app_core/services/auth_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/settled_value.hpp"

namespace vault_ui::vault::home {

namespace svc = app_core::services;

const app_core::state::StateProvider<bool> taken_back_noticed_provider("takenBackNoticedProvider",
                                                                       [](app_core::state::Watch&) { return false; });

namespace {
// Long enough to read a sentence naming a vault and a count.
constexpr std::chrono::milliseconds notice_duration{8000};
}  // namespace

// Keeps the list's order and skips vaults without a value: three vaults of which one has it give
// one text.
std::vector<std::string> taken_back_notices(const app_core::l10n::AppLocalizations& table,
                                            const std::vector<svc::VaultListEntry>& vaults) {
  std::vector<std::string> texts;
  for (const auto& vault : vaults)
    if (vault.import_taken_back)
      texts.push_back(table.vault_home_import_taken_back(vault.name, *vault.import_taken_back));
  return texts;
}

void show_taken_back_notices(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                             utils::ToastPresenter* toasts, QObject* shown) {
  // A call without a presenter leaves the flag unset, so a later call that has one can still show
  // the notices.
  if (toasts == nullptr || scope.read(taken_back_noticed_provider)) return;
  // Set before the list is in, so a second call while it loads does not show everything twice.
  scope.set(taken_back_noticed_provider, true);
  // The callback holds `table` by reference and `toasts` as a plain pointer: both must live until
  // the list settles.
  shell::settled_value(scope, svc::vault_list_provider)
      .then(shown, [&table, toasts](svc::Task<std::vector<svc::VaultListEntry>>::Result vaults) {
        if (!vaults) return;
        for (const auto& text : taken_back_notices(table, *vaults)) toasts->show_info(text, notice_duration);
      });
}

app_core::state::Subscription forget_taken_back_notices_on_lock(app_core::state::Scope& scope) {
  return scope.listen(svc::is_unlocked_provider, [&scope](bool, bool unlocked) {
    if (unlocked) return;
    scope.set(taken_back_noticed_provider, false);
    // Without this, the next unlock could read the list kept from the last one.
    scope.invalidate(svc::vault_list_provider);
  });
}

}  // namespace vault_ui::vault::home
