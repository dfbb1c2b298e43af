// Combining the user's edit with the stored copy that changed meanwhile,
// field by field against the version the edit started from.
#pragma once

#include "app_core/models/vault_item.hpp"

namespace app_core::models {

struct MergeResult {
  VaultItem item{};
  // Both sides changed something differently (or a change of the kind
  // elsewhere would drop the user's edits): the save reports that the
  // other version remains in the history.
  bool conflict = false;
};

MergeResult merge_item_edit(const VaultItem& base, const VaultItem& mine, const VaultItem& theirs);

}  // namespace app_core::models
