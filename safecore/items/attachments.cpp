#include "safecore/items/attachments.hpp"

#include "safecore/items/item_ids.hpp"
#include "safecore/items/session_steps.hpp"

namespace safecore::items {

namespace {

using vault_core::VaultResult;

enum class Access { reads, changes };

// A failing disk names the item a change was of.
template <Access access, class Operation>
auto on_attachment(session::CoreState& state, std::string_view item_id, std::string_view attachment_id,
                   VaultArg vault_id, Operation&& operation) {
  using Result = decltype(state.with_session_or_active(
      vault_id, [&](session::Session& session) { return operation(session, base::Uuid{}, base::Uuid{}); }));
  auto item = parse_item_id(item_id);
  if (!item) return Result(std::unexpected(item.error()));
  auto attachment = parse_item_id(attachment_id);
  if (!attachment) return Result(std::unexpected(attachment.error()));
  std::string name = vault_core::item_subject(*item);
  auto on_session = [&](session::Session& session) {
    if constexpr (access == Access::changes) name = item_name(session, *item);
    return operation(session, *item, *attachment);
  };
  if constexpr (access == Access::changes)
    return naming_item(state.with_writable_session_or_active(vault_id, on_session), std::move(name));
  else
    return state.with_session_or_active(vault_id, on_session);
}

}  // namespace

CoreResult<api::vault::AttachmentDto> add_attachment(session::CoreState& state, std::string_view item_id,
                                                     std::string_view filename, std::string_view mime_type,
                                                     const base::SecretBytes& data, VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  // A failing disk names the item the file was attached to.
  std::string name = vault_core::item_subject(*id);
  auto added = state.with_writable_session_or_active(
      vault_id, [&](session::Session& session) -> VaultResult<api::vault::AttachmentDto> {
        name = item_name(session, *id);
        auto ref = session.manager.attachments().add_attachment(session.keys, *id, filename, mime_type, data);
        if (!ref) return std::unexpected(ref.error());
        return api::vault::AttachmentDto{ref->id.to_string(), std::string(ref->filename.view()),
                                         std::string(ref->mime_type.view()), static_cast<std::int64_t>(ref->size_bytes),
                                         ref->created_at};
      });
  return naming_item(std::move(added), std::move(name));
}

CoreResult<base::SecretBytes> read_attachment(session::CoreState& state, std::string_view item_id,
                                              std::string_view attachment_id, VaultArg vault_id) {
  return on_attachment<Access::reads>(
      state, item_id, attachment_id, vault_id,
      [](session::Session& session, const base::Uuid& item, const base::Uuid& attachment) {
        return session.manager.attachments().read_attachment(session.keys, item, attachment);
      });
}

CoreResult<void> remove_attachment(session::CoreState& state, std::string_view item_id, std::string_view attachment_id,
                                   VaultArg vault_id) {
  return on_attachment<Access::changes>(
      state, item_id, attachment_id, vault_id,
      [](session::Session& session, const base::Uuid& item, const base::Uuid& attachment) {
        return session.manager.attachments().remove_attachment(session.keys, item, attachment);
      });
}

}  // namespace safecore::items
