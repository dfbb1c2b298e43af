#include "app_core/models/item_merge.hpp"

#include <algorithm>
#include <set>

namespace app_core::models {
namespace {

class Picker {
 public:
  template <class T>
  T pick(const T& base, const T& mine, const T& theirs) {
    if (mine == base) return theirs;
    if (!(theirs == base) && !(theirs == mine)) conflict_ = true;
    return mine;
  }

  ExtraFields pick_extra(const ExtraFields& base, const ExtraFields& mine, const ExtraFields& theirs) {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const auto* map : {&base, &mine, &theirs})
      for (const auto& entry : *map)
        if (seen.insert(entry.first).second) keys.push_back(entry.first);
    ExtraFields merged;
    for (const auto& key : keys) {
      const auto picked = pick(value_of(base, key), value_of(mine, key), value_of(theirs, key));
      if (picked) merged.emplace_back(key, *picked);
    }
    return merged;
  }

  bool conflict() const noexcept { return conflict_; }

 private:
  static OptionalSecret value_of(const ExtraFields& extra, const std::string& key) {
    const auto* value = find_extra(extra, key);
    return value ? OptionalSecret(*value) : std::nullopt;
  }

  bool conflict_ = false;
};

bool contains(const std::vector<std::string>& tags, const std::string& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Theirs' tags less those the user removed, then those the user added.
std::vector<std::string> merge_tags(const VaultItem& base, const VaultItem& mine, const VaultItem& theirs) {
  std::vector<std::string> merged;
  for (const auto& tag : theirs.tags)
    if (!(contains(base.tags, tag) && !contains(mine.tags, tag))) merged.push_back(tag);
  for (const auto& tag : mine.tags)
    if (!contains(base.tags, tag) && !contains(theirs.tags, tag)) merged.push_back(tag);
  return merged;
}

bool same_content_fields(const VaultItem& a, const VaultItem& b) {
  return a.title == b.title && a.username == b.username && a.password == b.password && a.totp == b.totp &&
         a.notes == b.notes && a.urls == b.urls && same_extra(a.extra, b.extra) && a.custom_fields == b.custom_fields;
}

bool mine_changed_content(const VaultItem& base, const VaultItem& mine) {
  return !same_content_fields(base, mine) || mine.subtitle != base.subtitle || mine.tags != base.tags ||
         mine.favorite != base.favorite || mine.project != base.project;
}

// The user converted the item: no field-by-field merge is possible.
MergeResult merge_converted(const VaultItem& base, const VaultItem& mine, const VaultItem& theirs) {
  const bool untouched_elsewhere = theirs.kind == base.kind && same_content_fields(theirs, base);
  return {mine.copy_with({.version = theirs.version}), !untouched_elsewhere};
}

// A fresh URL of mine keeps its match mode; everything else is theirs'.
UrlModes merge_url_modes(const VaultItem& mine, const VaultItem& theirs) {
  UrlModes merged = theirs.url_modes;
  for (const auto& entry : mine.url_modes) {
    const bool known = std::any_of(merged.begin(), merged.end(), [&](const auto& e) { return e.first == entry.first; });
    if (!known) merged.push_back(entry);
  }
  return merged;
}

}  // namespace

MergeResult merge_item_edit(const VaultItem& base, const VaultItem& mine, const VaultItem& theirs) {
  if (mine.kind != base.kind) return merge_converted(base, mine, theirs);
  Picker picker;
  ItemContent content{
      .custom_fields = picker.pick(base.custom_fields, mine.custom_fields, theirs.custom_fields),
      .extra = picker.pick_extra(base.extra, mine.extra, theirs.extra),
      .favorite = picker.pick(base.favorite, mine.favorite, theirs.favorite),
      .notes = picker.pick(base.notes, mine.notes, theirs.notes),
      .password = picker.pick(base.password, mine.password, theirs.password),
      .project = picker.pick(base.project, mine.project, theirs.project).as_optional(),
      .subtitle = picker.pick(base.subtitle, mine.subtitle, theirs.subtitle),
      .tags = merge_tags(base, mine, theirs),
      .title = picker.pick(base.title, mine.title, theirs.title),
      .totp = picker.pick(base.totp, mine.totp, theirs.totp),
      .urls = picker.pick(base.urls, mine.urls, theirs.urls),
      .username = picker.pick(base.username, mine.username, theirs.username),
  };
  VaultItem merged = theirs.with_content(std::move(content));
  merged.url_modes = merge_url_modes(mine, theirs);
  // A kind changed elsewhere lacks fields the user may have edited; saving
  // would drop them silently, so the save must say another version exists.
  const bool kind_changed_elsewhere = theirs.kind != base.kind && mine_changed_content(base, mine);
  return {std::move(merged), picker.conflict() || kind_changed_elsewhere};
}

}  // namespace app_core::models
