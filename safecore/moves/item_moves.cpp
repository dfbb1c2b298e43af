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
  vault_core::ItemPayload payload;  // without its attachment list
  std::vector<AttachmentCopy> attachments;
};

FfiError same_vault() { return FfiError::InvalidInput{"source and target vault are the same"}; }

VaultResult<ItemCopy> read_item_copy(const Session& source, const base::Uuid& id) {
  auto payload = source.manager.get_item(source.keys, id);
  if (!payload) return std::unexpected(std::move(payload.error()));
  ItemCopy copy;
  for (auto& ref : payload->attachments) {
    auto content = source.manager.read_attachment(source.keys, id, ref.id);
    if (!content) return std::unexpected(std::move(content.error()));
    copy.attachments.push_back({std::move(ref.filename), std::move(ref.mime_type), std::move(*content)});
  }
  payload->attachments.clear();
  copy.payload = std::move(*payload);
  return copy;
}

VaultResult<void> add_attachment_copies(const Session& target, const base::Uuid& item_id,
                                        const std::vector<AttachmentCopy>& attachments) {
  for (const auto& attachment : attachments) {
    auto added = target.manager.add_attachment(target.keys, item_id, attachment.filename.view(),
                                               attachment.mime_type.view(), std::span(attachment.content));
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

// The purge decides: trashing fails for an item already in the trash.
VaultResult<void> remove_source_item(const Session& source, const base::Uuid& id) {
  (void)source.manager.trash_item(source.keys, id);
  return source.manager.purge_item(source.keys, id);
}

CoreResult<std::string> move_parsed_item(session::CoreState& state, const base::Uuid& id, std::string_view source,
                                         std::string_view target) {
  auto copy = state.with_session(source, [&](Session& session) { return read_item_copy(session, id); });
  if (!copy) return std::unexpected(std::move(copy.error()));

  auto created = state.with_writable_session(
      target, [&](Session& session) { return session.manager.create_item(session.keys, std::move(copy->payload)); });
  if (!created) return std::unexpected(std::move(created.error()));
  const base::Uuid new_id = created->id;

  if (!copy->attachments.empty()) {
    auto added = state.with_writable_session(
        target, [&](Session& session) { return add_attachment_copies(session, new_id, copy->attachments); });
    if (!added) return std::unexpected(std::move(added.error()));
    copy->attachments.clear();
  }

  auto removed = state.with_writable_session(source, [&](Session& session) { return remove_source_item(session, id); });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return new_id.to_string();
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
  auto listed = state.with_session(source_vault_id,
                                   [&](Session& session) { return session.manager.list_items(session.keys, filter); });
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
