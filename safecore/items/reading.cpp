#include "safecore/items/reading.hpp"

#include <unordered_map>

#include "base/log.hpp"
#include "safecore/items/detail.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/items/session_steps.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::VaultResult;
using vault_core::manager::DecryptedItem;

// The detail of a stored copy: the current entry with the copy's version,
// title, subtitle and kind.
api::vault::ItemDetail copy_detail(ItemMetadata entry, std::uint32_t version, const vault_core::ItemPayload& payload) {
  entry.version = version;
  entry.title = payload.title;
  entry.subtitle = payload.subtitle;
  entry.item_type = payload.body.kind();
  return item_detail(entry, payload);
}

template <class ReadCopy>
CoreResult<api::vault::ItemDetail> stored_copy_detail(session::CoreState& state, std::string_view item_id,
                                                      VaultArg vault_id, std::uint32_t version, ReadCopy&& read_copy) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<api::vault::ItemDetail> {
    VaultResult<DecryptedItem> copy = read_copy(session, *id);
    if (!copy) return std::unexpected(copy.error());
    auto entry = manifest_entry(session, *id);
    if (!entry) return std::unexpected(entry.error());
    return copy_detail(std::move(*entry), version, copy->payload);
  });
}

}  // namespace

CoreResult<api::vault::ItemDetail> get_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<api::vault::ItemDetail> {
    auto payload = session.manager.get_item(session.keys, *id);
    if (!payload) return std::unexpected(payload.error());
    auto entry = manifest_entry(session, *id);
    if (!entry) return std::unexpected(entry.error());
    return item_detail(*entry, *payload);
  });
}

CoreResult<std::vector<api::vault::ItemDetail>> get_items(session::CoreState& state,
                                                          const std::vector<std::string>& item_ids, VaultArg vault_id) {
  using Details = std::vector<api::vault::ItemDetail>;
  return state.with_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<Details> {
    auto manifest = session.manager.load_manifest(session.keys);
    if (!manifest) return std::unexpected(manifest.error());
    std::unordered_map<base::Uuid, const ItemMetadata*, base::UuidHash> index;
    index.reserve(manifest->items.size());
    for (const auto& entry : manifest->items) index.emplace(entry.id, &entry);

    std::vector<const std::string*> texts;
    std::vector<const ItemMetadata*> entries;
    std::vector<base::Uuid> ids;
    for (const auto& text : item_ids) {
      auto id = base::parse_uuid(text);
      if (!id) continue;
      const auto found = index.find(*id);
      if (found == index.end()) continue;
      texts.push_back(&text);
      entries.push_back(found->second);
      ids.push_back(*id);
    }
    auto payloads = session.manager.get_items(session.keys, ids);
    Details details;
    details.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!payloads[i]) {
        base::log_failure("get_items: skipped " + *texts[i], payloads[i].error().describe());
        continue;
      }
      details.push_back(item_detail(*entries[i], *payloads[i]));
    }
    return details;
  });
}

CoreResult<std::vector<api::vault::ItemHistoryEntryDto>> list_item_history(session::CoreState& state,
                                                                           std::string_view item_id,
                                                                           VaultArg vault_id) {
  using HistoryEntries = std::vector<api::vault::ItemHistoryEntryDto>;
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<HistoryEntries> {
    auto history = session.manager.list_item_history(session.keys, *id);
    if (!history) return std::unexpected(history.error());
    HistoryEntries entries;
    for (const auto& copy : *history)
      entries.push_back({copy.item_id.to_string(), copy.version, copy.updated_at, copy.label});
    return entries;
  });
}

CoreResult<api::vault::ItemDetail> get_item_history(session::CoreState& state, std::string_view item_id,
                                                    std::uint32_t version, const std::optional<std::string>& snapshot,
                                                    VaultArg vault_id) {
  return stored_copy_detail(state, item_id, vault_id, version, [&](session::Session& session, const base::Uuid& id) {
    return snapshot ? session.manager.open_history_entry(session.keys, id, version, *snapshot)
                    : session.manager.open_history_version(session.keys, id, version);
  });
}

CoreResult<std::vector<std::uint32_t>> list_item_conflicts(session::CoreState& state, std::string_view item_id,
                                                           VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(
      vault_id, [&](session::Session& session) { return session.manager.list_conflict_versions(*id); });
}

CoreResult<api::vault::ItemDetail> get_item_conflict_version(session::CoreState& state, std::string_view item_id,
                                                             std::uint32_t number, VaultArg vault_id) {
  return stored_copy_detail(state, item_id, vault_id, number, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.read_conflict_copy(session.keys, id, number);
  });
}

}  // namespace safecore::items
