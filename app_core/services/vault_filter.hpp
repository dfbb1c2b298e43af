// Which items a list shows: the section (all, favourites, archive, trash,
// passkeys, one kind) and the typed query, matched against the listed
// fields, the pinyin of Chinese titles and the core's deep-search ids.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/pinyin.hpp"

namespace app_core::services {

struct VaultFilter {
  bool favorites_only = false;
  bool trash = false;
  bool archived = false;
  bool passkeys_only = false;
  bool otp_only = false;
  std::optional<models::ItemKind> kind{};
  std::string query{};
  std::set<std::string> deep_match_ids{};

  // The same section and query with new deep-search ids (and no one-time-code filter).
  VaultFilter copy_with(std::set<std::string> ids) const;

  bool matches(const models::VaultItem& item, PinyinHay& pinyin) const;
  // The query as it is matched: trimmed, lower case.
  std::string normalized_query() const;
  // matches() with the query already normalized, for one pass over a list.
  bool matches_normalized(const models::VaultItem& item, const std::string& q, PinyinHay& pinyin) const;
  bool in_section(const models::VaultItem& item) const;
};

// The listed text the query is looked for in: title, subtitle, user name,
// host and tags, each in lower case, space-separated (as SearchFields::listed).
std::string listed_hay(const models::VaultItem& item);

}  // namespace app_core::services
