#include "safecore/items/listing.hpp"

#include <algorithm>
#include <span>

#include "base/arena_threads.hpp"
#include "base/free_memory.hpp"
#include "base/split_work.hpp"

#include "safecore/data_dir.hpp"
#include "safecore/items/summary.hpp"
#include "safecore/items/title_ranking.hpp"
#include "safecore/vaults/meta.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::VaultResult;
using vault_core::manager::ItemListFilter;
using Entries = std::vector<ItemMetadata>;

Summaries summaries_of(const Entries& entries) {
  Summaries out;
  out.reserve(entries.size());
  for (const auto& entry : entries) out.push_back(item_summary(entry));
  return out;
}

// The summaries of a long list are made on a few threads, a few runs of
// entries each: the whole list after an unlock waits for them. A core is
// left to the window's thread, whose first rows come in meanwhile.
Summaries summaries_on_threads(std::span<const ItemMetadata* const> entries) {
  constexpr std::size_t entries_per_thread = 4096;
  Summaries out(entries.size());
  const std::size_t threads =
      base::threads_for(entries.size(), entries_per_thread, base::desktop_threads_beside_window());
  const auto summarize = [&](std::size_t, base::WorkRange range) {
    for (std::size_t i = range.from; i < range.to; ++i) out[i] = item_summary(*entries[i]);
  };
  base::split_allocating_shares(entries.size(), threads * base::shares_per_allocating_thread, threads, summarize);
  return out;
}

void newest_first(Summaries& summaries) {
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
}

// `summarize(session)` gives one vault's summaries; the summaries of all
// vaults, merged newest first (ties keep vault order, then the vault's own order).
template <class Summarize>
CoreResult<Summaries> across_vaults(session::CoreState& state, Summarize&& summarize, bool whole_index = false) {
  auto every_vault = [&](session::SessionMap& sessions) -> VaultResult<Summaries> {
    Summaries all;
    for (auto& [vault_id, session] : sessions) {
      auto summaries = summarize(session);
      if (!summaries) return std::unexpected(summaries.error());
      for (auto& summary : *summaries) summary.vault_id = vault_id;
      all.insert(all.end(), std::make_move_iterator(summaries->begin()), std::make_move_iterator(summaries->end()));
    }
    newest_first(all);
    return all;
  };
  return whole_index ? state.with_every_warm_session(session::IndexNeed::texts, every_vault)
                     : state.with_every_session(every_vault);
}

// A vault's entries under `filter`, summarized where they are.
VaultResult<Summaries> listed_summaries(session::Session& session, const ItemListFilter& filter) {
  Summaries summaries;
  auto visited = session.manager.listing().visit_item_list(
      session.keys, filter,
      [&](std::span<const ItemMetadata* const> entries) { summaries = summaries_on_threads(entries); });
  if (!visited) return std::unexpected(visited.error());
  return summaries;
}

VaultResult<Entries> search(session::Session& session, std::string_view query, SearchDepth depth) {
  return depth == SearchDepth::content ? session.manager.listing().search_items_deep(session.keys, query)
                                       : session.manager.listing().search_items(session.keys, query);
}

ItemListFilter every_item() {
  ItemListFilter filter;
  filter.include_archived = true;
  filter.include_trashed = true;
  return filter;
}

// The name "meta.json" gives the vault folder under the data directory, when
// it holds one that is not blank.
std::optional<std::string> meta_display_name(std::string_view vault_id) {
  auto folder = vault_dir(vault_id);
  if (!folder) return std::nullopt;
  auto meta = vaults::read_vault_meta(*folder);
  if (!meta || vault_core::is_blank(meta->display_name)) return std::nullopt;
  return meta->display_name;
}

// The first rows are on their way: the warming and the upkeep the unlock
// left may start, unless the window tells when it has drawn them.
void rows_served(session::CoreState& state) {
  if (!state.rows_told_by_window()) state.first_rows_shown();
}

}  // namespace

CoreResult<Summaries> list_items(session::CoreState& state, const api::vault::ItemFilter& filter) {
  auto converted = convert_item_filter(filter);
  if (!converted) return std::unexpected(converted.error());
  auto listed = state.with_session_or_active(
      std::nullopt, [&](session::Session& session) { return listed_summaries(session, *converted); });
  if (listed) rows_served(state);
  return listed;
}

CoreResult<Summaries> list_items_all(session::CoreState& state, const api::vault::ItemFilter& filter) {
  auto converted = convert_item_filter(filter);
  if (!converted) return std::unexpected(converted.error());
  auto listed = across_vaults(state, [&](session::Session& session) { return listed_summaries(session, *converted); });
  if (listed) rows_served(state);
  return listed;
}

CoreResult<Summaries> vault_items_with_reminders(session::CoreState& state) {
  return across_vaults(state, [](session::Session& session) -> VaultResult<Summaries> {
    Summaries summaries;
    auto visited = session.manager.listing().visit_items(session.keys, every_item(), [&](const ItemMetadata& entry) {
      if (entry.reminder_due_at) summaries.push_back(item_summary(entry));
    });
    if (!visited) return std::unexpected(visited.error());
    return summaries;
  });
}

// Read in the manifest's order: the listing's own order, a sort of every
// entry, is not needed to rank by title, and the first screen would wait
// for it (10 ms at 100,000 items). Each names its vault, as the window
// names the whole list's: the rows it has drawn then stay as they are.
CoreResult<Summaries> top_items_by_title(session::CoreState& state, std::uint32_t count) {
  return state.with_session_or_active(std::nullopt, [&](session::Session& session) -> CoreResult<Summaries> {
    Summaries top;
    auto visited =
        session.manager.listing().visit_manifest_entries(session.keys, [&](std::span<const ItemMetadata> entries) {
          const auto first = first_by_title(entries, ItemListFilter{}, count);
          top.reserve(first.size());
          for (const ItemMetadata* entry : first) top.push_back(item_summary(*entry));
        });
    if (!visited) return std::unexpected(FfiError::from_core_error(visited.error()));
    // Read under the sessions lock (sessions, then active vault, is the lock
    // order), so the id is this session's.
    auto vault = state.current_vault_id();
    if (!vault) return std::unexpected(std::move(vault.error()));
    for (auto& summary : top) summary.vault_id = *vault;
    return top;
  });
}

CoreResult<api::vault::VaultInfoDto> get_vault_info(session::CoreState& state) {
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(std::move(active.error()));
  return state.with_session(*active, [&](session::Session& session) -> CoreResult<api::vault::VaultInfoDto> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(FfiError::from_core_error(doc.error()));
    api::vault::VaultInfoDto info;
    // Counted where the entries are, not copied out: the first call after an
    // unlock, and every list waits behind it.
    auto counted = session.manager.listing().visit_items(session.keys, every_item(), [&](const ItemMetadata& entry) {
      if (entry.is_trashed())
        ++info.trashed_count;
      else if (entry.is_archived())
        ++info.archived_count;
      else
        ++info.item_count;
    });
    if (!counted) return std::unexpected(FfiError::from_core_error(counted.error()));
    info.id = doc->vault_id.to_string();
    info.schema_version = doc->schema_version;
    info.created_at = doc->created_at;
    info.updated_at = doc->updated_at;
    // The active vault is read again under the sessions lock (sessions, then
    // active vault, is the lock order), so the name belongs to this session.
    auto still_active = state.current_vault_id();
    if (!still_active) return std::unexpected(std::move(still_active.error()));
    info.name = meta_display_name(*still_active);
    if (!info.name) info.name = doc->display_name;
    return info;
  });
}

CoreResult<std::uint32_t> vault_item_count(session::CoreState& state, std::string_view vault_id) {
  ItemListFilter filter;
  filter.include_archived = true;
  return state.with_session(vault_id, [&](session::Session& session) -> VaultResult<std::uint32_t> {
    std::uint32_t count = 0;
    auto visited = session.manager.listing().visit_items(session.keys, filter, [&](const ItemMetadata&) { ++count; });
    if (!visited) return std::unexpected(visited.error());
    return count;
  });
}

CoreResult<Summaries> search_items(session::CoreState& state, std::string_view query, SearchDepth depth) {
  auto in_vault = [&](session::Session& session) -> VaultResult<Summaries> {
    auto entries = search(session, query, depth);
    if (!entries) return std::unexpected(entries.error());
    return summaries_of(*entries);
  };
  // Only a look inside the items needs every item's texts.
  return depth == SearchDepth::content
             ? state.with_warm_session_or_active(session::IndexNeed::texts, std::nullopt, in_vault)
             : state.with_session_or_active(std::nullopt, in_vault);
}

CoreResult<Summaries> search_items_all(session::CoreState& state, std::string_view query, SearchDepth depth) {
  auto summarize = [&](session::Session& session) -> VaultResult<Summaries> {
    auto entries = search(session, query, depth);
    if (!entries) return std::unexpected(entries.error());
    return summaries_of(*entries);
  };
  return across_vaults(state, summarize, depth == SearchDepth::content);
}

}  // namespace safecore::items
