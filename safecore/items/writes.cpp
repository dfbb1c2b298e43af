/*
 * Carries out changes to whole items, each within one callback on a writable session. Ids and
 * content are parsed first, so bad input returns before a session is asked for. Actions on an
 * existing item that return no summary share on_item, and the vault-wide ones share
 * on_active_vault; create and update run callbacks of their own. Outcomes that concern one item
 * pass through naming_item with a name prepared for it.
 */
#include "safecore/items/writes.hpp"

#include <utility>

#include <fmt/format.h>

#include "safecore/items/body_dto.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/items/item_input.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/items/summary.hpp"
#include "vault_core/error.hpp"

namespace safecore::items {

namespace {

using vault_core::VaultResult;
using Summary = api::vault::ItemSummary;

// The summary of the item as its manifest entry now stands.
VaultResult<Summary> stored_summary(const session::Session& session, const base::Uuid& id) {
  // Called after a write in the same callback, so the summary shows the version and times as
  // stored.
  auto entry = manifest_entry(session, id);
  if (!entry) return std::unexpected(entry.error());
  return item_summary(*entry);
}

// Runs one operation on an existing item and attaches the item's name to the outcome. The name
// starts out made from the id alone, so a failure to get a session still has a subject.
template <class Operation>
CoreResult<void> on_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id,
                         Operation&& operation) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  std::string name = vault_core::item_subject(*id);
  auto done = state.with_writable_session_or_active(vault_id, [&](session::Session& session) {
    // The title is read before the operation runs, because a purge may leave no entry to read it
    // from. A missing entry is no error here: the operation still runs and its own result stands.
    if (auto entry = manifest_entry(session, *id)) name = item_name(entry->title.view(), *id);
    return operation(session, *id);
  });
  return naming_item(std::move(done), std::move(name));
}

// For work on the whole vault: the absent vault id selects the active one, and the outcome is a
// count with no item's name attached.
template <class Operation>
CoreResult<std::uint32_t> on_active_vault(session::CoreState& state, Operation&& operation) {
  return state.with_writable_session_or_active(std::nullopt, std::forward<Operation>(operation));
}

}  // namespace

CoreResult<Summary> create_item(session::CoreState& state, api::vault::ItemInput input, VaultArg vault_id) {
  auto payload = item_input_to_payload(std::move(input));
  if (!payload) return std::unexpected(payload.error());
  // A new item has no id the user knows yet: only its title names it.
  std::string name = payload->title.view().empty() ? std::string("a new item") : item_name(payload->title.view(), {});
  auto created =
      state.with_writable_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Summary> {
        auto record = session.manager.edits().create_item(session.keys, *payload);
        if (!record) return std::unexpected(record.error());
        // Built from the record and the payload at hand, without reading the manifest again. The
        // payload is therefore passed to create_item without a move.
        return item_summary(vault_core::ItemMetadata::from_record(*record, *payload));
      });
  return naming_item(std::move(created), std::move(name));
}

CoreResult<Summary> update_item(session::CoreState& state, std::string_view item_id, std::uint32_t expected_version,
                                api::vault::ItemInput input, VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  auto payload = item_input_to_payload(std::move(input));
  if (!payload) return std::unexpected(payload.error());
  // Taken now because the callback moves the payload away. The outcome thus carries the title
  // being written, not the stored one.
  std::string name = item_name(payload->title.view(), *id);
  auto updated_item =
      state.with_writable_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Summary> {
        auto stored = session.manager.get_item(session.keys, *id);
        if (!stored) return std::unexpected(stored.error());
        // The stored list replaces whatever the payload holds, so an edit through this path
        // neither adds nor drops files.
        payload->attachments = stored->attachments;
        // This and the line above must run before the payload is moved into the update.
        keep_fields_the_record_lacks(payload->body, stored->body);
        // The caller's version is passed on, not that of the item just read: an edit begun at
        // version 3 is refused once the item stands at 4, where using the current number would
        // overwrite the other change.
        if (auto updated =
                session.manager.edits().update_item(session.keys, *id, std::move(*payload), expected_version);
            !updated)
          return std::unexpected(updated.error());
        return stored_summary(session, *id);
      });
  return naming_item(std::move(updated_item), std::move(name));
}

// The item goes to the trash, from where restore_item can bring it back.
CoreResult<void> delete_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id) {
  return on_item(state, item_id, vault_id, [](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().trash_item(session.keys, id);
  });
}

CoreResult<void> restore_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id) {
  return on_item(state, item_id, vault_id, [](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().restore_item(session.keys, id);
  });
}

CoreResult<void> permanently_delete_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id) {
  return on_item(state, item_id, vault_id, [](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().purge_item(session.keys, id);
  });
}

CoreResult<std::uint32_t> purge_expired_trash(session::CoreState& state, std::uint32_t days) {
  // The first of the window's upkeep, which it starts once its first rows
  // after an unlock are drawn: the core's own may start too.
  state.first_rows_shown();
  return on_active_vault(state, [&](session::Session& session) -> VaultResult<std::uint32_t> {
    auto purged = session.manager.edits().purge_expired_trash(session.keys, days);
    if (!purged) return std::unexpected(purged.error());
    // Only the number of purged items leaves the callback, not the list itself.
    return static_cast<std::uint32_t>(purged->size());
  });
}

// Both backfills cover the active vault only and hand on the vault layer's count unchanged.
CoreResult<std::uint32_t> backfill_item_hosts(session::CoreState& state) {
  return on_active_vault(
      state, [](session::Session& session) { return session.manager.upkeep().backfill_item_hosts(session.keys); });
}

CoreResult<std::uint32_t> backfill_item_created_at(session::CoreState& state) {
  return on_active_vault(
      state, [](session::Session& session) { return session.manager.upkeep().backfill_item_created_at(session.keys); });
}

}  // namespace safecore::items
