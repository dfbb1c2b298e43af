// Listing with a filter, search over the listing fields and inside items,
// and reading one item.
#include <algorithm>

#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

namespace {

bool passes(const ItemMetadata& entry, const ItemListFilter& filter) {
  if (entry.is_trashed() && !filter.include_trashed) return false;
  if (!entry.is_trashed() && entry.is_archived() && !filter.include_archived) return false;
  if (filter.favorites_only && !entry.favorite) return false;
  if (filter.kinds && std::find(filter.kinds->begin(), filter.kinds->end(), entry.item_type) == filter.kinds->end())
    return false;
  if (filter.tag && std::none_of(entry.tags.begin(), entry.tags.end(),
                                 [&](const Text& tag) { return tag.view() == filter.tag->view(); }))
    return false;
  return true;
}

// Newest first; entries changed in the same millisecond keep manifest order.
std::vector<ItemMetadata> newest_first(std::vector<ItemMetadata> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ItemMetadata& a, const ItemMetadata& b) { return a.updated_at > b.updated_at; });
  return entries;
}

bool listing_matches(const ItemMetadata& entry, std::string_view query) {
  if (contains_query(entry.title.view(), query)) return true;
  if (entry.subtitle && contains_query(entry.subtitle->view(), query)) return true;
  return std::any_of(entry.tags.begin(), entry.tags.end(),
                     [&](const Text& tag) { return contains_query(tag.view(), query); });
}

bool is_secret_field(CustomFieldType type) {
  return type == CustomFieldType::Password || type == CustomFieldType::Otp || type == CustomFieldType::Concealed;
}

bool content_matches(const ItemPayload& payload, std::string_view query) {
  TextList texts;
  payload.body.search_texts(texts);
  for (const auto& field : payload.custom_fields) {
    texts.push_back(field.label);
    if (!is_secret_field(field.field_type)) texts.push_back(field.value);
  }
  return std::any_of(texts.begin(), texts.end(), [&](const Text& text) { return contains_query(text.view(), query); });
}

}  // namespace

VaultResult<std::vector<ItemMetadata>> VaultManager::list_items(const VaultKeys& keys,
                                                                const ItemListFilter& filter) const {
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<ItemMetadata> kept;
  for (const auto& entry : manifest->items)
    if (passes(entry, filter)) kept.push_back(entry);
  return newest_first(std::move(kept));
}

VaultResult<std::vector<ItemMetadata>> VaultManager::search_items(const VaultKeys& keys, std::string_view query) const {
  const Text q = normalized_query(query);
  if (q.empty()) return list_items(keys, ItemListFilter{});
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<ItemMetadata> kept;
  for (const auto& entry : manifest->items)
    if (!entry.is_trashed() && listing_matches(entry, q.view())) kept.push_back(entry);
  return newest_first(std::move(kept));
}

VaultResult<std::vector<ItemMetadata>> VaultManager::search_items_deep(const VaultKeys& keys,
                                                                       std::string_view query) const {
  const Text q = normalized_query(query);
  if (q.empty()) return list_items(keys, ItemListFilter{});
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<ItemMetadata> kept;
  for (const auto& entry : manifest->items) {
    if (entry.is_trashed()) continue;
    if (listing_matches(entry, q.view())) {
      kept.push_back(entry);
      continue;
    }
    // An item that cannot be read simply does not match.
    auto payload = get_item(keys, entry.id);
    if (payload && content_matches(*payload, q.view())) kept.push_back(entry);
  }
  return newest_first(std::move(kept));
}

VaultResult<ItemPayload> VaultManager::get_item(const VaultKeys& keys, const base::Uuid& id) const {
  auto record = read_item_record(keys, id);
  if (!record && record.error().kind() == VaultError::Kind::NotFound) record = read_trash_record(keys, id);
  if (!record) return std::unexpected(record.error());
  return decrypt_item_record(*record, keys);
}

}  // namespace vault_core::manager
