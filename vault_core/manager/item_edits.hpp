// An item's changes: creating it (also under a given id, or moved in from
// another vault with its history), updating it, its flags, tags, reminder and
// use, its trash, restore and purge. Each writes the item's files and then
// its manifest entry, whole or not at all, and joins a batch that runs. A
// view of one vault handle (VaultManager::edits()), used while the handle
// lives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/item_history.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {
class FileChanges;  // store/file_changes.hpp
}  // namespace vault_core

namespace vault_core::manager {

class VaultManager;

// An item on its way to another vault: what it keeps there besides its
// payload, so that a move loses neither its age nor its earlier versions.
struct MovedItem {
  struct Copy {
    std::optional<std::string> label{};  // none for a numbered copy
    std::uint32_t number = 0;            // the number in the copy's file name
    DecryptedItem item;
  };
  ItemPayload payload;
  std::uint32_t version = 1;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;  // 0: the time it arrives
  // The id it keeps (an item coming back into a vault that lost it); none: a new one.
  std::optional<base::Uuid> id{};
  std::optional<std::int64_t> last_used_at{};
  std::optional<std::int64_t> archived_at{};
  std::vector<Copy> history;
};

// What an update does with the settings an editor does not show.
enum class StoredSettings { keep, replace };

class ItemEdits {
 public:
  using VaultKeys = crypto_core::VaultKeys;

  explicit ItemEdits(const VaultManager& vault) noexcept;

  VaultResult<ItemRecord> create_item(const VaultKeys& keys, ItemPayload payload) const;
  // The same under a given id, for an item that comes back into a vault that
  // lost it; AlreadyExists when the vault holds the id, live or trashed.
  VaultResult<ItemRecord> create_item_with_id(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload) const;
  // The item (live or trashed) with its clear times and every history copy
  // opened, for create_moved_item in another vault.
  VaultResult<MovedItem> read_for_move(const VaultKeys& keys, const base::Uuid& id) const;
  // A new id (or the one given: AlreadyExists when the vault holds it), a
  // live item, and the rest as it was: version, creation, last use and
  // archived times, the password's age and the history copies, sealed again
  // under the id and this vault's keys.
  VaultResult<ItemRecord> create_moved_item(const VaultKeys& keys, MovedItem moved) const;
  VaultResult<ItemRecord> update_item(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                      std::uint32_t expected_version) const;
  // keep: the stored reminder and the AI and security-report flags stay, and
  // password_changed_at too unless the password changed; replace: the
  // payload is written as given.
  VaultResult<ItemRecord> update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                            std::uint32_t expected_version, StoredSettings settings) const;
  // The same as the last part of a larger change: its steps join `changes`,
  // which the caller keeps or takes back.
  VaultResult<ItemRecord> update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                            std::uint32_t expected_version, StoredSettings settings,
                                            FileChanges& changes) const;
  VaultResult<void> trash_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<void> restore_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<ItemMetadata> set_archived(const VaultKeys& keys, const base::Uuid& id, bool archived,
                                         std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_favorite(const VaultKeys& keys, const base::Uuid& id, bool favorite,
                                         std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_watchtower_ignored(const VaultKeys& keys, const base::Uuid& id, bool ignored,
                                                   std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_ai_readable(const VaultKeys& keys, const base::Uuid& id, bool ai_readable,
                                            bool ai_use_only, std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_ai_readable_keep_use_only(const VaultKeys& keys, const base::Uuid& id, bool ai_readable,
                                                          std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_tags(const VaultKeys& keys, const base::Uuid& id, TextList tags,
                                     std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_reminder(const VaultKeys& keys, const base::Uuid& id, std::optional<Reminder> reminder,
                                         std::uint32_t expected_version) const;
  VaultResult<void> record_item_use(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<void> purge_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<std::vector<base::Uuid>> purge_expired_trash(const VaultKeys& keys, std::uint32_t days) const;

 private:
  VaultResult<ItemRecord> create_item_as(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                         bool id_given) const;

  const VaultManager& vault_;
  const Path& root_;
};

}  // namespace vault_core::manager
