// Turning an item into another kind without losing what it holds: values
// the new kind has a place for move into its main or kind fields, custom
// fields under a label the new kind knows move back into its fields, and
// everything else becomes new custom fields. Pure: nothing is saved.
#pragma once

#include <string>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/vault_item.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

struct KindConversion {
  app_core::models::VaultItem item;
  // The labels of the custom fields the conversion added, in order.
  std::vector<std::string> added_labels;
};

// Every kind but `kind` itself and project, in kind order.
std::vector<app_core::models::ItemKind> changeable_kinds(app_core::models::ItemKind kind);
// False for project and passkey items.
bool can_change_item_kind(const app_core::models::VaultItem& item) noexcept;

// Labels are matched exactly in the language of `table`.
KindConversion convert_item_kind(const app_core::models::VaultItem& item, app_core::models::ItemKind target,
                                 const app_core::l10n::AppLocalizations& table);

}  // namespace vault_ui::vault
