#include "safecore/moves/item_moves.hpp"

#include <span>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "safecore/items/item_ids.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::moves {

namespace {

using session::Session;
using vault_core::VaultResult;

struct AttachmentCopy {
  vault_core::Text filename;
  vault_core::Text mime_type;
  base::SecretBytes content;  // decrypted: held only until the copies are written
};

struct ItemCopy {
  vault_core::manager::MovedItem item;  // its payload without its attachment list
  std::vector<AttachmentCopy> attachments;
};

FfiError same_vault() { return FfiError::InvalidInput{"source and target vault are the same"}; }

VaultResult<ItemCopy> read_item_copy(const Session& source, const base::Uuid& id) {
  auto moved = source.manager.edits().read_for_move(source.keys, id);
  if (!moved) return std::unexpected(std::move(moved.error()));
  ItemCopy copy;
  for (auto& ref : moved->payload.attachments) {
    auto content = source.manager.attachments().read_attachment(source.keys, id, ref.id);
    if (!content) return std::unexpected(std::move(content.error()));
    copy.attachments.push_back({std::move(ref.filename), std::move(ref.mime_type), std::move(*content)});
  }
  moved->payload.attachments.clear();
  copy.item = std::move(*moved);
  return copy;
}

VaultResult<void> add_attachment_copies(const Session& target, const base::Uuid& item_id,
                                        const std::vector<AttachmentCopy>& attachments) {
  for (const auto& attachment : attachments) {
    auto added = target.manager.attachments().add_attachment(
        target.keys, item_id, attachment.filename.view(), attachment.mime_type.view(), std::span(attachment.content));
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

// An item already in the trash is not found among the live ones; any other
// failure of the trash (a full disk) stops the move with its own reason.
VaultResult<void> remove_source_item(const Session& source, const base::Uuid& id) {
  if (auto trashed = source.manager.edits().trash_item(source.keys, id);
      !trashed && trashed.error().kind() != vault_core::VaultError::Kind::NotFound)
    return trashed;
  return source.manager.edits().purge_item(source.keys, id);
}

VaultResult<std::optional<vault_core::manager::VaultManager::Batch>> begin_batch(const Session& session) {
  return session.manager.begin_batch(session.keys);
}

// The copy and the removal as one batch in each vault: both are flushed and
// listed before either is kept, so a refused step (a full disk) takes back
// every file of both and neither vault changes. A stop between the two
// writes leaves the item in both vaults, never in neither.
VaultResult<base::Uuid> move_between(const Session& source, const Session& target, const base::Uuid& id) {
  auto copy = read_item_copy(source, id);
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto in_target = begin_batch(target);
  if (!in_target) return std::unexpected(std::move(in_target.error()));
  auto in_source = begin_batch(source);
  if (!in_source) return std::unexpected(std::move(in_source.error()));

  auto created = target.manager.edits().create_moved_item(target.keys, std::move(copy->item));
  if (!created) return std::unexpected(std::move(created.error()));
  if (auto added = add_attachment_copies(target, created->id, copy->attachments); !added)
    return std::unexpected(std::move(added.error()));
  copy->attachments.clear();
  if (auto removed = remove_source_item(source, id); !removed) return std::unexpected(std::move(removed.error()));

  for (auto* batch : {&*in_target, &*in_source})
    if (*batch)
      if (auto written = (**batch).write(); !written) return std::unexpected(std::move(written.error()));
  for (auto* batch : {&*in_target, &*in_source})
    if (*batch) (**batch).keep();
  return created->id;
}

Session* session_of(session::SessionMap& sessions, std::string_view vault_id) {
  auto found = sessions.find(vault_id);
  return found == sessions.end() ? nullptr : &found->second;
}

// Both sessions under one hold of the sessions lock, so no other write to
// either vault comes between the copy and the removal.
CoreResult<std::string> move_parsed_item(session::CoreState& state, const base::Uuid& id, std::string_view source,
                                         std::string_view target) {
  return state.with_every_session([&](session::SessionMap& sessions) -> CoreResult<std::string> {
    Session* from = session_of(sessions, source);
    Session* to = session_of(sessions, target);
    if (from == nullptr || to == nullptr) return std::unexpected(FfiError::NotUnlocked{});
    if (state.item_writes_refused())
      return std::unexpected(FfiError::Unavailable{std::string(session::rotation_in_progress_text)});
    auto moved = move_between(*from, *to, id);
    if (!moved) return std::unexpected(session::to_core_failure(std::move(moved.error())));
    return moved->to_string();
  });
}

}  // namespace

CoreResult<std::string> move_item(session::CoreState& state, std::string_view item_id,
                                  std::optional<std::string_view> source_vault_id, std::string_view target_vault_id) {
  auto id = items::parse_item_id(item_id);
  if (!id) return std::unexpected(std::move(id.error()));
  std::string source;
  if (source_vault_id) {
    source = *source_vault_id;
  } else {
    auto active = state.current_vault_id();
    if (!active) return std::unexpected(std::move(active.error()));
    source = std::move(*active);
  }
  if (source == target_vault_id) return std::unexpected(same_vault());
  return move_parsed_item(state, *id, source, target_vault_id);
}

CoreResult<std::uint32_t> move_all_items(session::CoreState& state, std::string_view source_vault_id,
                                         std::string_view target_vault_id) {
  if (source_vault_id == target_vault_id) return std::unexpected(same_vault());
  vault_core::manager::ItemListFilter filter;
  filter.include_archived = true;
  auto listed = state.with_session(
      source_vault_id, [&](Session& session) { return session.manager.listing().list_items(session.keys, filter); });
  if (!listed) return std::unexpected(std::move(listed.error()));

  std::uint32_t moved = 0;
  for (const auto& entry : *listed) {
    if (auto one = move_parsed_item(state, entry.id, source_vault_id, target_vault_id); !one)
      return std::unexpected(std::move(one.error()));
    ++moved;
  }
  return moved;
}

}  // namespace safecore::moves
