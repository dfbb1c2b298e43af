// Changing the kind of many items at once: which items may change, the
// search over them, and the run that converts each one and writes it back
// slice by slice through the vault service.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

struct BatchKindResult {
  int changed = 0;
  std::vector<std::string> already_ids;  // given items that had the target kind; not written
  // Project or passkey items met in the run, failed writes, then items whose details never arrived.
  std::vector<std::string> failed_ids;
};

using BatchKindProgress = std::function<void(int done, int total)>;

// `query` is already trimmed and lower-cased.
bool batch_kind_matches(const app_core::models::VaultItem& item, std::string_view query);
// The items that may change kind, in list order: not deleted, archived,
// project or passkey; with a query, only those it matches.
std::vector<app_core::models::VaultItemPtr> batch_kind_candidates(
    const std::vector<app_core::models::VaultItemPtr>& items, std::string_view query);

// Converts every item whose kind differs from `target` and writes it.
// Progress (0, n) comes first, then (done, n) on the GUI thread. Fails with
// the service's error when a write or the detail stream fails outright.
app_core::services::Task<BatchKindResult> change_kind_in_batch(app_core::services::VaultService& service,
                                                               const std::vector<app_core::models::VaultItemPtr>& items,
                                                               app_core::models::ItemKind target,
                                                               const app_core::l10n::AppLocalizations& table,
                                                               BatchKindProgress progress);

}  // namespace vault_ui::vault
