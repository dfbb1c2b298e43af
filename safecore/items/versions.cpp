/*
 * Makes content from an item's history or from a conflict copy its current version again. The id
 * is parsed before a session is asked for, and the vault work then runs in a single callback, so
 * reading the copy and writing it share one hold. Both ways of bringing content back end in
 * write_as_current, which is an ordinary update; discarding a conflict copy leaves the item's
 * content alone.
 */
#include "safecore/items/versions.hpp"

#include <algorithm>

#include "safecore/items/item_ids.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/items/summary.hpp"

namespace safecore::items {

namespace {

using vault_core::VaultResult;
using vault_core::manager::DecryptedItem;
using Summary = api::vault::ItemSummary;

// Writes `copy` over the item at its current version; the summary as stored.
VaultResult<Summary> write_as_current(session::Session& session, const base::Uuid& id, DecryptedItem copy) {
  // The version read here is the one the update expects. That holds only because the caller's
  // callback keeps the session for both steps.
  auto entry = manifest_entry(session, id);
  if (!entry) return std::unexpected(entry.error());
  if (auto updated = session.manager.edits().update_item(session.keys, id, std::move(copy.payload), entry->version);
      !updated)
    return std::unexpected(updated.error());
  // The first entry still describes the item as it was before the update, so the summary needs a
  // fresh read.
  auto stored = manifest_entry(session, id);
  if (!stored) return std::unexpected(stored.error());
  return item_summary(*stored);
}

}  // namespace

CoreResult<Summary> restore_item_version(session::CoreState& state, std::string_view item_id, std::uint32_t version,
                                         const std::optional<std::string>& snapshot, VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_writable_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Summary> {
    auto copy = snapshot ? session.manager.history().open_history_entry(session.keys, *id, version, *snapshot)
                         : session.manager.history().open_history_version(session.keys, *id, version);
    if (!copy) return std::unexpected(copy.error());
    // The restored version lists its files again, and the files added
    // since stay: a restore never drops a file the item holds now.
    auto current = session.manager.get_item(session.keys, *id);
    // If the item's present content cannot be read, the restore stops before writing, as its files
    // could not be carried over.
    if (!current) return std::unexpected(current.error());
    auto& files = copy->payload.attachments;
    // Files are matched by id: a version listing 1 and 2, restored over an item holding 2 and 3,
    // ends with 1, 2 and 3, and keeps the version's own record of 2.
    for (auto& held : current->attachments)
      if (std::ranges::none_of(files, [&](const auto& listed) { return listed.id == held.id; }))
        files.push_back(std::move(held));
    return write_as_current(session, *id, std::move(*copy));
  });
}

CoreResult<Summary> adopt_conflict_version(session::CoreState& state, std::string_view item_id, std::uint32_t number,
                                           VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_writable_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Summary> {
    auto copy = session.manager.sync_staging().read_conflict_copy(session.keys, *id, number);
    if (!copy) return std::unexpected(copy.error());
    auto summary = write_as_current(session, *id, std::move(*copy));
    if (!summary) return summary;
    // Discarding comes last so that a failed write leaves the copy in place for another try. An
    // error from this step arrives with the new version already stored.
    if (auto discarded = session.manager.sync_staging().discard_conflict_copy(*id, number); !discarded)
      return std::unexpected(discarded.error());
    return summary;
  });
}

CoreResult<void> discard_conflict_version(session::CoreState& state, std::string_view item_id, std::uint32_t number,
                                          VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_writable_session_or_active(vault_id, [&](session::Session& session) {
    return session.manager.sync_staging().discard_conflict_copy(*id, number);
  });
}

}  // namespace safecore::items
