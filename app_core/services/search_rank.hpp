// Orders search results: exact and word-start matches of the title, user
// name and subtitle first, then inner matches, site and tag matches,
// pinyin matches and the rest; equal ranks keep their given order.
#pragma once

#include <string_view>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/pinyin.hpp"

namespace app_core::services {

// 0 (best) .. 5 (no match).
int search_match_rank(const models::VaultItem& item, std::string_view query, PinyinHay& pinyin);
// With the query already trimmed and lower-cased.
int search_match_rank_normalized(const models::VaultItem& item, std::string_view q, PinyinHay& pinyin);

// The list itself when the query is blank or the list holds fewer than two
// items; else a new list ordered by rank, then by given position.
models::ItemList rank_by_search_match(const models::ItemList& items, std::string_view query, PinyinHay& pinyin);

}  // namespace app_core::services
