// Orders search results: exact and word-start matches of the title, user
// name and subtitle first, then inner matches, site and tag matches,
// pinyin matches and the rest; equal ranks keep their given order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
// the service, so a keystroke lower-cases and converts nothing. The listed
// texts are held once, joined as a list search looks in them; the rank
// finds each field in that text.
struct SearchFields {
  // Title, subtitle, user name, host and each tag, each lower-cased, joined
  // by single spaces (the list's search looks for the query across them).
  std::string listed{};
  std::vector<std::string> sites{};  // the URLs
  std::string pinyin{};

  std::string_view title() const noexcept { return part(0); }
  std::string_view subtitle() const noexcept { return part(1); }
  std::string_view username() const noexcept { return part(2); }
  std::string_view host() const noexcept { return part(3); }
  std::size_t tag_count() const noexcept;
  std::string_view tag(std::size_t i) const noexcept;

  // Where the title, subtitle, user name and host end in `listed`, then
  // where each tag but the last does (the last ends with the text).
  std::array<std::uint32_t, 4> ends{};
  std::vector<std::uint32_t> tag_ends{};

 private:
  std::string_view part(std::size_t i) const noexcept;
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
