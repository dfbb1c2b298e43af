// Item listings, vault figures and search, read from the manifest of one
// vault (the active one unless named) or of every unlocked vault. Each call
// applies the session access rule and holds the sessions lock from the
// session lookup until its result is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using Summaries = std::vector<api::vault::ItemSummary>;

// The active vault's entries selected by the filter, newest change first.
CoreResult<Summaries> list_items(session::CoreState& state, const api::vault::ItemFilter& filter);
// Every unlocked vault (ascending vault id), each summary carrying its vault
// id, merged newest change first; one failing vault fails the call.
CoreResult<Summaries> list_items_all(session::CoreState& state, const api::vault::ItemFilter& filter);
// The items of every unlocked vault that have a reminder (trashed and
// archived ones too), as list_items_all gives them: the reminders look only
// at those, and a vault of 100,000 items lists in megabytes.
CoreResult<Summaries> vault_items_with_reminders(session::CoreState& state);
// The first `count` of the active vault's live, unarchived items in the
// window's order by title (ties in the order list_items gives), so that its
// first screen needs no whole list.
CoreResult<Summaries> top_items_by_title(session::CoreState& state, std::uint32_t count);

// The active vault's descriptor and counts; its name from "meta.json" in the
// data directory when that one is not blank, else the descriptor's.
CoreResult<api::vault::VaultInfoDto> get_vault_info(session::CoreState& state);
// Items of the named vault outside the trash, archived ones included.
CoreResult<std::uint32_t> vault_item_count(session::CoreState& state, std::string_view vault_id);

enum class SearchDepth { manifest, content };

// Title, subtitle and tags (and with content depth, the non-secret texts
// inside each item that did not match there); a blank query lists the live,
// unarchived items.
CoreResult<Summaries> search_items(session::CoreState& state, std::string_view query, SearchDepth depth);
CoreResult<Summaries> search_items_all(session::CoreState& state, std::string_view query, SearchDepth depth);

}  // namespace safecore::items
