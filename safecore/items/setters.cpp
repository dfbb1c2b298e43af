#include "safecore/items/setters.hpp"

#include "safecore/items/item_ids.hpp"
#include "safecore/items/reminder_input.hpp"
#include "safecore/items/summary.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::VaultResult;

// Parses the id, then runs `change(session, id)` (giving the entry as
// written) in the session and turns the entry into the summary.
template <class Change>
CoreResult<Summary> change_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id,
                                Change&& change) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_writable_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Summary> {
    VaultResult<ItemMetadata> entry = change(session, *id);
    if (!entry) return std::unexpected(entry.error());
    return item_summary(*entry);
  });
}

}  // namespace

CoreResult<Summary> set_archived(session::CoreState& state, std::string_view item_id, bool archived,
                                 std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_archived(session.keys, id, archived, expected_version);
  });
}

CoreResult<Summary> set_favorite(session::CoreState& state, std::string_view item_id, bool favorite,
                                 std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_favorite(session.keys, id, favorite, expected_version);
  });
}

CoreResult<Summary> set_watchtower_ignored(session::CoreState& state, std::string_view item_id, bool ignored,
                                           std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_watchtower_ignored(session.keys, id, ignored, expected_version);
  });
}

CoreResult<Summary> set_tags(session::CoreState& state, std::string_view item_id, const std::vector<std::string>& tags,
                             std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    vault_core::TextList stored;
    for (const auto& tag : tags) stored.emplace_back(tag);
    return session.manager.edits().set_tags(session.keys, id, std::move(stored), expected_version);
  });
}

CoreResult<Summary> set_reminder(session::CoreState& state, std::string_view item_id,
                                 const std::optional<api::vault::ReminderDto>& reminder, std::uint32_t expected_version,
                                 VaultArg vault_id) {
  std::optional<vault_core::Reminder> converted;
  if (reminder) converted = reminder_from_dto(*reminder);
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_reminder(session.keys, id, std::move(converted), expected_version);
  });
}

CoreResult<Summary> mark_reminder_done(session::CoreState& state, std::string_view item_id,
                                       std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return vault_core::manager::update_item_reminder(session.manager, session.keys, id, expected_version);
  });
}

CoreResult<void> record_item_use(session::CoreState& state, std::string_view item_id, VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_writable_session_or_active(
      vault_id, [&](session::Session& session) { return session.manager.edits().record_item_use(session.keys, *id); });
}

CoreResult<Summary> set_ai_access(session::CoreState& state, std::string_view item_id, bool ai_readable,
                                  bool ai_use_only, std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_ai_readable(session.keys, id, ai_readable, ai_readable && ai_use_only,
                                                   expected_version);
  });
}

CoreResult<Summary> set_ai_readable(session::CoreState& state, std::string_view item_id, bool ai_readable,
                                    std::uint32_t expected_version, VaultArg vault_id) {
  return change_item(state, item_id, vault_id, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.edits().set_ai_readable_keep_use_only(session.keys, id, ai_readable, expected_version);
  });
}

CoreResult<std::uint32_t> migrate_ai_readable_tags(session::CoreState& state) {
  return state.with_writable_session_or_active(std::nullopt, [](session::Session& session) {
    return session.manager.upkeep().migrate_ai_readable_tags(session.keys);
  });
}

}  // namespace safecore::items
