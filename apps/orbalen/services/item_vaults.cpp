/*
 * Remembers which vault each item belongs to, storing a small index into a list of names per item.
 * Ids that are canonical UUIDs are keyed by their bytes and others by their text, and note and
 * find choose the map by the same test, so an id is looked up where it was put.
 */
#include "apps/orbalen/services/item_vaults.hpp"

#include <algorithm>

namespace apps::orbalen::services {

namespace {

// The id as 16 bytes when it is a UUID in the core's text form (hyphenated,
// lower case), the one text each such id has; none for any other id.
std::optional<base::Uuid> canonical_uuid(const std::string& id) {
  // An upper-case id must stay text: parsed, it would share a key with its lower-case twin.
  if (id.size() != 36 || std::any_of(id.begin(), id.end(), [](char c) { return c >= 'A' && c <= 'F'; }))
    return std::nullopt;
  auto uuid = base::parse_uuid(id);
  return uuid ? std::optional<base::Uuid>(*uuid) : std::nullopt;
}

}  // namespace

// Names are only appended until clear, so places already handed out stay right.
std::uint32_t ItemVaults::place_of(const std::string& vault) {
  auto name = std::find(names_.begin(), names_.end(), vault);
  if (name == names_.end()) name = names_.insert(names_.end(), vault);
  return static_cast<std::uint32_t>(name - names_.begin());
}

void ItemVaults::note(const std::string& id, const std::optional<std::string>& vault) {
  if (!vault) return;
  const std::uint32_t place = place_of(*vault);
  if (const auto uuid = canonical_uuid(id))
    by_uuid_.insert_or_assign(*uuid, place);
  else
    by_text_.insert_or_assign(id, place);
}

void ItemVaults::take_over(ItemVaults listed) {
  // A place means something only within its own names_, so each is turned back into a name and
  // placed anew in `listed`, whose own entries win.
  for (const auto& [uuid, place] : by_uuid_)
    if (!listed.by_uuid_.contains(uuid)) listed.by_uuid_.emplace(uuid, listed.place_of(names_[place]));
  for (const auto& [id, place] : by_text_)
    if (!listed.by_text_.contains(id)) listed.by_text_.emplace(id, listed.place_of(names_[place]));
  *this = std::move(listed);
}

std::optional<std::string> ItemVaults::of(const std::string& id) const {
  const std::string* vault = find(id);
  return vault ? std::optional<std::string>(*vault) : std::nullopt;
}

const std::string* ItemVaults::find(const std::string& id) const {
  if (const auto uuid = canonical_uuid(id)) {
    const auto found = by_uuid_.find(*uuid);
    return found == by_uuid_.end() ? nullptr : &names_[found->second];
  }
  const auto found = by_text_.find(id);
  return found == by_text_.end() ? nullptr : &names_[found->second];
}

}  // namespace apps::orbalen::services
