// Conflict and superseded copies from sync rounds: listing, reading,
// discarding, and absorbing them into the item history.
#include <algorithm>

#include "vault_core/history/labels.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/staging.hpp"

namespace vault_core::manager {

namespace {

// The four-iterator form of std::equal also compares lengths, so a file that is merely a prefix
// does not match. An unreadable file equals nothing.
bool file_equals(const Path& path, std::span<const std::uint8_t> bytes) {
  auto stored = read_file(path);
  return stored && std::equal(stored->begin(), stored->end(), bytes.begin(), bytes.end());
}

// The version of the item file as it stands, when it can be read.
std::optional<std::uint32_t> current_version(const Path& root, const base::Uuid& id) {
  // The live file comes before the trashed one. The first file that can be read decides: if it
  // does not parse, the result is empty and the trash is not consulted.
  for (const Path& file : {item_path(root, id), trash_item_path(root, id)}) {
    auto bytes = read_file(file);
    if (!bytes) continue;
    auto record = ItemRecord::deserialize(*bytes);
    if (record) return record->version;
    return std::nullopt;
  }
  return std::nullopt;
}

// A copy that opens with the vault keys and holds this item's record. A copy
// of another item filed here would otherwise enter this item's history and
// fail every later listing of it.
bool is_absorbable(const VaultKeys& keys, const Bytes& bytes, const base::Uuid& id) {
  auto record = check_staging_copy(keys, bytes);
  return record && record->id == id;
}

}  // namespace

VaultResult<std::vector<base::Uuid>> SyncStaging::list_items_with_conflicts() const {
  return list_conflict_copies(root_);
}

VaultResult<std::vector<std::uint32_t>> SyncStaging::list_conflict_versions(const base::Uuid& id) const {
  return list_version_numbers(item_conflicts_dir(root_, id));
}

VaultResult<DecryptedItem> SyncStaging::read_conflict_copy(const VaultKeys& keys, const base::Uuid& id,
                                                           std::uint32_t number) const {
  auto record = vault_core::read_record_file(conflict_copy_path(root_, id, number));
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  return DecryptedItem{std::move(*record), std::move(*payload)};
}

VaultResult<void> SyncStaging::discard_conflict_copy(const base::Uuid& id, std::uint32_t number) const {
  return remove_conflict_copy(root_, id, number);
}

// Each copy is written to the history before its staging file is removed, so an interruption
// leaves it in both places rather than in neither. The next run recognises the stored bytes and
// only removes the leftover. Superseded copies go first, then conflict copies.
VaultResult<std::uint32_t> SyncStaging::absorb_item_staging(const VaultKeys& keys, const base::Uuid& id) const {
  const std::optional<std::uint32_t> current = current_version(root_, id);
  std::uint32_t added = 0;
  bool changed = false;

  // A new guard is taken for each signature and released on return, so the signing lock is not
  // held while the history is written.
  auto sign = [&](const Bytes& bytes) -> VaultResult<Signature> {
    auto guard = vault_.signing_key(keys);
    if (!guard) return std::unexpected(guard.error());
    return guard->sign(bytes);
  };
  // Writes the labelled copy unless one with the same bytes is already there.
  auto add_labelled = [&](std::uint32_t n, const Bytes& bytes) -> VaultResult<void> {
    // The label is computed from the bytes, so a repeated run arrives at the same path, finds it
    // taken and neither writes nor counts again.
    const std::string label = history_label_of(bytes);
    if (path_exists(history_entry_path(root_, id, n, label))) return {};
    auto signature = sign(bytes);
    if (!signature) return std::unexpected(signature.error());
    if (auto written = vault_.history().write_history_entry(id, n, label, bytes, *signature); !written) return written;
    ++added;
    return {};
  };

  auto superseded = list_version_numbers(item_superseded_dir(root_, id));
  if (!superseded) return std::unexpected(superseded.error());
  for (std::uint32_t n : *superseded) {
    auto bytes = read_file(superseded_copy_path(root_, id, n));
    if (!bytes) return std::unexpected(bytes.error());
    // Copies that fail the test stay in staging, untouched and uncounted, and do not stop the
    // others.
    if (!is_absorbable(keys, *bytes, id)) continue;
    // Bytes already stored under the numbered name or in the live item file add nothing to the
    // history. Such a copy is still removed below.
    const bool redundant =
        file_equals(history_version_path(root_, id, n), *bytes) || file_equals(item_path(root_, id), *bytes);
    if (!redundant) {
      // The numbered name of the current version stays free for its own copy at the next update.
      const bool numbered_free = !path_exists(history_version_path(root_, id, n)) && current != n;
      if (numbered_free) {
        auto signature = sign(*bytes);
        if (!signature) return std::unexpected(signature.error());
        if (auto written = vault_.history().write_history_version(id, n, *bytes, *signature); !written)
          return std::unexpected(written.error());
        ++added;
      } else if (auto written = add_labelled(n, *bytes); !written) {
        return std::unexpected(written.error());
      }
    }
    if (auto removed = remove_superseded_copy(root_, id, n); !removed) return std::unexpected(removed.error());
    changed = true;
  }

  auto conflicts = list_version_numbers(item_conflicts_dir(root_, id));
  if (!conflicts) return std::unexpected(conflicts.error());
  for (std::uint32_t n : *conflicts) {
    auto bytes = read_file(conflict_copy_path(root_, id, n));
    if (!bytes) return std::unexpected(bytes.error());
    if (!is_absorbable(keys, *bytes, id)) continue;
    // Conflict copies always get a labelled name, even where the numbered one is free.
    if (auto written = add_labelled(n, *bytes); !written) return std::unexpected(written.error());
    if (auto removed = remove_conflict_copy(root_, id, n); !removed) return std::unexpected(removed.error());
    changed = true;
  }

  // Pruning waits until both loops are done, so it runs once per item over the complete history.
  // The returned count is of copies added and is not lowered by what pruning removes.
  if (changed)
    if (auto pruned = vault_.history().prune_history(id); !pruned) return std::unexpected(pruned.error());
  return added;
}

VaultResult<std::uint32_t> SyncStaging::absorb_sync_staging(const VaultKeys& keys) const {
  auto ids = list_superseded_copies(root_);
  if (!ids) return std::unexpected(ids.error());
  auto conflicted = list_conflict_copies(root_);
  if (!conflicted) return std::unexpected(conflicted.error());
  // An item may have both kinds of copies, and absorb_item_staging handles both in one call, so
  // each id must appear once. Superseded {A, C} and conflicted {A, B} sort to A, A, B, C and
  // shrink to A, B, C; without the sort, std::unique would miss duplicates that are not adjacent.
  ids->insert(ids->end(), conflicted->begin(), conflicted->end());
  std::sort(ids->begin(), ids->end());
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());

  std::uint32_t total = 0;
  for (const auto& id : *ids) {
    auto added = absorb_item_staging(keys, id);
    // The first failure ends the round. Items already absorbed stay so, and another call goes on
    // with what is left in staging.
    if (!added) return std::unexpected(added.error());
    total += *added;
  }
  return total;
}

}  // namespace vault_core::manager
