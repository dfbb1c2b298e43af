// What an import finds in the vault before it begins, so that a file
// imported again (say after a stop hid the first result) doubles nothing.
// Every import format asks the same question of it before it stores an
// item, whether it queues the item for the import writer or creates it on
// its own (to add attachments, archive or trash it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/l10n/message_source.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

class ItemsAlreadyHere {
 public:
  // The vault's items as they are now; read once. Without the listing
  // nothing is taken for a copy and the import goes on as before.
  ItemsAlreadyHere(const VaultManager& vault, const VaultKeys& keys);
  ItemsAlreadyHere(const ItemsAlreadyHere&) = delete;
  ItemsAlreadyHere& operator=(const ItemsAlreadyHere&) = delete;

  // Whether the vault held this item when the import began, counted when
  // it did: the same kind and title, and for a login the same user name,
  // password and addresses (any other kind: the same body, so two notes of
  // one title stay two). A trashed item is the same only as an arriving
  // one bound for the trash: a user who deleted an item and imports it
  // again gets it back.
  bool holds(const ItemPayload& payload, bool into_trash = false);

  // The items found here, counted as skipped under one line ("14 already
  // in this vault") in `language`.
  void amend(ImportResultDto& result, base::l10n::Language language) const;

 private:
  const VaultManager* vault_;
  const VaultKeys* keys_;
  // Indexed by a hash of kind and title; each opened only when an
  // arriving item could match it.
  std::vector<ItemMetadata> earlier_;
  std::unordered_multimap<std::size_t, std::size_t> by_title_;
  std::map<std::size_t, std::optional<ItemPayload>> opened_;
  std::uint32_t found_ = 0;
};

}  // namespace vault_core::manager
