// Orders search results: exact and word-start matches of the title, user
// name and subtitle first, then inner matches, site and tag matches,
// pinyin matches and the rest; equal ranks keep their given order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/pinyin.hpp"

namespace app_core::services {

// 0 (best) .. 5 (no match).
int search_match_rank(const models::VaultItem& item, std::string_view query, PinyinHay& pinyin);
// With the query already trimmed and lower-cased.
int search_match_rank_normalized(const models::VaultItem& item, std::string_view q, PinyinHay& pinyin);

// An item's searched fields in lower case, made once per list object by
// the service, so a keystroke lower-cases and converts nothing.
struct SearchFields {
  std::string title{};
  std::string username{};
  std::string subtitle{};
  std::string host{};
  std::vector<std::string> sites_and_tags{};  // URLs, then tags
  std::string pinyin{};
};

SearchFields search_fields_of(const models::VaultItem& item, PinyinHay& pinyin);
int search_match_rank_fields(const SearchFields& fields, std::string_view q);

// The prepared fields of an item, or null to work them out.
using SearchFieldsLookup = std::function<const SearchFields*(const models::VaultItem&)>;

// The list itself when the query is blank or the list holds fewer than two
// items; else a new list ordered by rank, then by given position.
models::ItemList rank_by_search_match(const models::ItemList& items, std::string_view query, PinyinHay& pinyin,
                                      const SearchFieldsLookup& lookup = {});

}  // namespace app_core::services
