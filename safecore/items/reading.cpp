#include "safecore/items/reading.hpp"

#include <algorithm>
#include <span>

#include "base/log.hpp"
#include "safecore/items/detail.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/items/reuse_digest.hpp"
#include "safecore/items/session_steps.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::VaultResult;
using vault_core::manager::DecryptedItem;

// Items decrypted under one hold of the sessions lock by get_items.
constexpr std::size_t items_per_hold = 64;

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

// An item of a batch as it was read under the sessions lock.
struct PartRead {
  ItemMetadata entry;
  vault_core::ItemPayload payload;
};

// The batch's items under one hold of the sessions lock: few enough that a
// call waiting for the lock (the detail the user selected) waits for one
// part only. An id that is no UUID or not listed is skipped; one that does
// not open is skipped and logged.
VaultResult<std::vector<PartRead>> read_part(const session::Session& session, std::span<const std::string> texts) {
  std::vector<const std::string*> parsed_texts;
  std::vector<base::Uuid> parsed;
  for (const auto& text : texts)
    if (auto id = base::parse_uuid(text)) {
      parsed_texts.push_back(&text);
      parsed.push_back(*id);
    }
  auto found = session.manager.listing().find_entries(session.keys, parsed);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<const std::string*> kept;
  std::vector<ItemMetadata> entries;
  std::vector<base::Uuid> ids;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (!(*found)[i]) continue;
    kept.push_back(parsed_texts[i]);
    entries.push_back(std::move(*(*found)[i]));
    ids.push_back(parsed[i]);
  }
  auto payloads = session.manager.get_items(session.keys, ids);
  std::vector<PartRead> read;
  read.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!payloads[i]) {
      base::log_failure("get_items: skipped " + *kept[i], payloads[i].error().describe());
      continue;
    }
    read.push_back({std::move(entries[i]), std::move(*payloads[i])});
  }
  return read;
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
                                                          const std::vector<std::string>& item_ids, VaultArg vault_id,
                                                          const BetweenParts& between_parts) {
  auto key = reuse_digest_key(state);
  if (!key) return std::unexpected(std::move(key.error()));
  auto active = state.vault_id_or_active(vault_id);
  if (!active) return std::unexpected(std::move(active.error()));
  vault_id = *active;
  std::vector<api::vault::ItemDetail> details;
  details.reserve(item_ids.size());
  const std::span<const std::string> ids(item_ids);
  // One hold at least: an empty batch of a locked vault is refused too.
  for (std::size_t from = 0; from == 0 || from < ids.size(); from += items_per_hold) {
    // A call that came while the last part was read goes before the next.
    if (from > 0) {
      if (between_parts) between_parts(details.size());
      state.let_waiting_calls_in();
    }
    auto part = state.with_session(*vault_id, [&](session::Session& session) {
      return read_part(session, ids.subspan(from, std::min(items_per_hold, ids.size() - from)));
    });
    if (!part) return std::unexpected(std::move(part.error()));
    for (auto& read : *part) {
      details.push_back(item_detail(read.entry, read.payload));
      if (*key) details.back().reuse_digest = reuse_digest(details.back().body, **key);
    }
  }
  return details;
}

CoreResult<std::vector<api::vault::ItemHistoryEntryDto>> list_item_history(session::CoreState& state,
                                                                           std::string_view item_id,
                                                                           VaultArg vault_id) {
  using HistoryEntries = std::vector<api::vault::ItemHistoryEntryDto>;
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(vault_id, [&](session::Session& session) -> VaultResult<HistoryEntries> {
    auto history = session.manager.history().list_item_history(session.keys, *id);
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
    return snapshot ? session.manager.history().open_history_entry(session.keys, id, version, *snapshot)
                    : session.manager.history().open_history_version(session.keys, id, version);
  });
}

CoreResult<std::vector<std::uint32_t>> list_item_conflicts(session::CoreState& state, std::string_view item_id,
                                                           VaultArg vault_id) {
  auto id = parse_item_id(item_id);
  if (!id) return std::unexpected(id.error());
  return state.with_session_or_active(
      vault_id, [&](session::Session& session) { return session.manager.sync_staging().list_conflict_versions(*id); });
}

CoreResult<api::vault::ItemDetail> get_item_conflict_version(session::CoreState& state, std::string_view item_id,
                                                             std::uint32_t number, VaultArg vault_id) {
  return stored_copy_detail(state, item_id, vault_id, number, [&](session::Session& session, const base::Uuid& id) {
    return session.manager.sync_staging().read_conflict_copy(session.keys, id, number);
  });
}

}  // namespace safecore::items
