// Listing with a filter, search over the listing fields and inside items,
// and reading one item.
#include <algorithm>
#include <utility>
#include <vector>

#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

namespace {

// Newest first; entries changed in the same millisecond keep manifest order.
std::vector<ItemMetadata> newest_first(std::vector<ItemMetadata> entries) {
  // The sort has to be stable: std::sort may reorder entries of equal time. It keeps the order it
  // is given, so callers collect their entries in manifest order first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ItemMetadata& a, const ItemMetadata& b) { return a.updated_at > b.updated_at; });
  return entries;
}

// The query is compared as it stands, so it must have gone through normalized_query() before.
bool listing_matches(const LoweredEntry& entry, std::string_view query) { return entry.texts.any_contains(query); }

bool content_matches(const ItemTexts& texts, std::string_view query) {
  // Texts that are held but marked unreadable match nothing, whatever the query.
  return texts.readable && texts.search_texts.any_contains(query);
}

// The live, unarchived logins of the manifest, each with its host keys.
// The items the host index is built from: logins filed in the vault.
bool filed_login(const ItemMetadata& entry) {
  // What counts as filed is decided by the default ItemListFilter, so changing its defaults
  // changes both the host index and how warm_index() divides the items.
  return entry.item_type == ItemKind::Login && ItemListFilter{}.admits(entry);
}

// Builds the lookup from host keys to manifest positions in three steps: read the filed logins,
// make the host keys that are missing or of other rules, then sort them into by_key. host_keys is
// dereferenced without a check, so callers must not pass null.
void rebuild_host_index(SessionIndex& index, const VaultManager& vault, const VaultKeys& keys, HostKeysFn host_keys) {
  HostIndex& hosts = index.hosts;
  hosts = HostIndex{};
  ++index.host_index_builds;
  const auto filed = filed_login;
  std::vector<const ItemMetadata*> logins;
  for (const auto& entry : index.manifest.items)
    if (filed(entry)) logins.push_back(&entry);
  // The reads are asked for together here, ahead of the loop below that takes the texts one by
  // one.
  index.prefetch_texts(vault, keys, logins);
  // Each readable login's texts with its place in the manifest, looked up once.
  std::vector<std::pair<std::uint32_t, ItemTexts*>> readable;
  // The pointers collected here are used after further texts_of() calls, so the table behind them
  // must keep its elements in place while others are added.
  for (std::uint32_t at = 0; at < index.manifest.items.size(); ++at) {
    const ItemMetadata& entry = index.manifest.items[at];
    if (!filed(entry)) continue;
    ItemTexts* texts = index.texts_of(vault, keys, entry);
    if (texts != nullptr && texts->readable && texts->addresses.login_body) readable.emplace_back(at, texts);
  }
  // Parsing addresses costs more than the rest of the index: each item's
  // keys are worked out once per reading of it, on the process's cores
  // (each thread fills the texts of its own items).
  std::vector<ItemTexts*> unkeyed;
  // Version 0 marks texts without keys. Keys made under version 3 are made again once host_keys is
  // at version 4, while those already at 4 are reused even though the index itself is rebuilt.
  for (const auto& [at, texts] : readable)
    if (texts->host_keys_version == 0 || texts->host_keys_version != host_keys->version) unkeyed.push_back(texts);
  constexpr std::size_t logins_per_thread = 256;
  spread_over_cores(unkeyed.size(), logins_per_thread, [&](std::size_t i) {
    ItemTexts& texts = *unkeyed[i];
    // The old keys go first because make() fills this same list; the version is written after it,
    // so it names the rules of the keys now held.
    texts.host_keys.clear();
    host_keys->make(texts.addresses, texts.host_keys);
    texts.host_keys_version = host_keys->version;
  });
  // Sorted as views of the texts' own keys, then copied once in order.
  std::vector<std::pair<std::string_view, std::uint32_t>> keyed;
  // A login with keys "a" and "b" at position 7 gives the pairs (a, 7) and (b, 7). One whose key
  // is any_host_key goes to hosts.always instead, which login_candidates() starts from for
  // whatever page it is asked about.
  for (const auto& [at, texts] : readable)
    for (const Text& key : texts->host_keys) {
      if (key.view() == any_host_key)
        hosts.always.push_back(at);
      else
        keyed.emplace_back(key.view(), at);
    }
  // login_candidates() does a binary search in by_key, so the order by key is required. The views
  // point into the texts' host_keys, which must stay untouched until the loop below has copied
  // them.
  std::sort(keyed.begin(), keyed.end());
  hosts.by_key.reserve(keyed.size());
  for (const auto& [key, at] : keyed) hosts.by_key.emplace_back(Text(key), at);
  // Marked valid once the lists are complete, together with the numbers host_index_current()
  // compares. A later change of the generation, the epoch or the rules' version makes this index
  // stale without anyone having to clear it.
  hosts.valid = true;
  hosts.generation = index.generation;
  hosts.files_epoch = index.files_epoch;
  hosts.host_keys_version = host_keys->version;
}

bool host_index_current(const SessionIndex& index, HostKeysFn host_keys) {
  const HostIndex& hosts = index.hosts;
  // An index built at files epoch 5 is stale at epoch 6 even if the manifest stayed the same,
  // because a login's addresses come from its file. Version 0 is not accepted as current, even if
  // both sides have it.
  return hosts.valid && hosts.generation == index.generation && hosts.files_epoch == index.files_epoch &&
         hosts.host_keys_version != 0 && hosts.host_keys_version == host_keys->version;
}

// Positions in list_items order: newest first, ties in manifest order.
void order_newest_first(std::vector<std::uint32_t>& positions, const ManifestPayload& manifest) {
  // Sorting first brings duplicates together for std::unique and sets the manifest order that the
  // stable sort then keeps for ties. Positions 4, 1, 4 become 1, 4; if item 4 is newer the result
  // is 4, 1, and with equal times it stays 1, 4.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
    return manifest.items[a].updated_at > manifest.items[b].updated_at;
  });
}

// Newest first; entries changed in the same millisecond keep manifest order.
template <class Visit>
void for_each_newest_first(SessionIndex& index, const ItemListFilter& filter, Visit&& visit) {
  // The visitor gets references into the index's own manifest. What is needed after use_index()
  // returns has to be copied, as list_items() does.
  for (const std::uint32_t at : index.newest_first())
    if (const ItemMetadata& entry = index.manifest.items[at]; filter.admits(entry)) visit(entry);
}

}  // namespace

bool ItemListFilter::admits(const ItemMetadata& entry) const {
  // The trash is judged before the archive: an entry that is both trashed and archived passes with
  // include_trashed alone, whatever include_archived says.
  if (entry.is_trashed() && !include_trashed) return false;
  if (!entry.is_trashed() && entry.is_archived() && !include_archived) return false;
  if (favorites_only && !entry.favorite) return false;
  // No kinds set means no restriction, but a list that is set and empty admits nothing.
  if (kinds && std::find(kinds->begin(), kinds->end(), entry.item_type) == kinds->end()) return false;
  // Tags are compared byte for byte, so "Work" does not find "work"; one equal tag is enough.
  if (tag &&
      std::none_of(entry.tags.begin(), entry.tags.end(), [&](const Text& held) { return held.view() == tag->view(); }))
    return false;
  return true;
}

VaultResult<void> ItemListing::visit_items(const VaultKeys& keys, const ItemListFilter& filter,
                                           const std::function<void(const ItemMetadata&)>& visit) const {
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // The visitor runs inside the use_index() callback, so a reference it is given must not be
    // kept past its call.
    for_each_newest_first(index, filter, visit);
    return {};
  });
}

VaultResult<void> ItemListing::visit_item_list(
    const VaultKeys& keys, const ItemListFilter& filter,
    const std::function<void(std::span<const ItemMetadata* const>)>& visit) const {
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Holds pointers into the manifest, so both the span and what it points to are for use during
    // visit() and not after it.
    std::vector<const ItemMetadata*> entries;
    entries.reserve(index.manifest.items.size());
    for_each_newest_first(index, filter, [&](const ItemMetadata& entry) { entries.push_back(&entry); });
    visit(entries);
    return {};
  });
}

VaultResult<void> ItemListing::visit_manifest_entries(
    const VaultKeys& keys, const std::function<void(std::span<const ItemMetadata>)>& visit) const {
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Hands over the manifest as it is, trashed and archived entries included, in its own order
    // and without copying.
    visit(index.manifest.items);
    return {};
  });
}

VaultResult<std::vector<ItemMetadata>> ItemListing::list_items(const VaultKeys& keys,
                                                               const ItemListFilter& filter) const {
  std::vector<ItemMetadata> kept;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    kept.reserve(index.manifest.items.size());
    for_each_newest_first(index, filter, [&](const ItemMetadata& entry) { kept.push_back(entry); });
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return kept;
}

VaultResult<std::optional<ItemMetadata>> ItemListing::find_entry(const VaultKeys& keys, const base::Uuid& id) const {
  std::optional<ItemMetadata> found;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // An unknown id is not an error: the result is a success holding an empty optional. A trashed
    // entry is found as well, since no filter is asked.
    if (auto at = index.position_of(id)) found = index.manifest.items[*at];
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return found;
}

VaultResult<std::vector<std::optional<ItemMetadata>>> ItemListing::find_entries(const VaultKeys& keys,
                                                                                std::span<const base::Uuid> ids) const {
  // One slot for each id asked, in the same order, so the caller can match them by index. Unknown
  // ids leave their slot empty, and an id given twice is answered twice.
  std::vector<std::optional<ItemMetadata>> found(ids.size());
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (auto at = index.position_of(ids[i])) found[i] = index.manifest.items[*at];
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return found;
}

VaultResult<std::vector<ItemMetadata>> ItemListing::entries_titled(const VaultKeys& keys, const ItemListFilter& filter,
                                                                   std::string_view lowered) const {
  std::vector<ItemMetadata> kept;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    for_each_newest_first(index, filter, [&](const ItemMetadata& entry) {
      // The caller passes the text already lowered, as the title it is looked for in is. An empty
      // text is found at position 0 of every title, so it lists whatever the filter admits.
      if (index.lowered_of(entry).title().find(lowered) != std::string_view::npos) kept.push_back(entry);
    });
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return kept;
}

VaultResult<std::vector<ItemMetadata>> ItemListing::entries_titled_exactly(const VaultKeys& keys,
                                                                           const ItemListFilter& filter,
                                                                           std::string_view lowered) const {
  std::vector<ItemMetadata> kept;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // The lookup by title knows nothing of the filter, so that is applied to each hit. The hits
    // keep the order titled_exactly() gives them.
    for (const std::uint32_t at : index.titled_exactly(lowered))
      if (const ItemMetadata& entry = index.manifest.items[at]; filter.admits(entry)) kept.push_back(entry);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return kept;
}

VaultResult<void> ItemListing::visit_item_and_kind(const VaultKeys& keys, const ItemListFilter& filter,
                                                   const base::Uuid& id, ItemKind kind,
                                                   const std::function<void(const ItemMetadata&)>& visit) const {
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    const auto& items_listed = index.manifest.items;
    // The named item comes first, and only when it is of another kind: an item of the wanted kind
    // is met in the loop below and would otherwise be visited twice.
    if (auto at = index.position_of(id))
      if (const ItemMetadata& entry = items_listed[*at]; entry.item_type != kind && filter.admits(entry)) visit(entry);
    for (const std::uint32_t at : index.positions_of_kind(kind))
      if (const ItemMetadata& entry = items_listed[at]; filter.admits(entry)) visit(entry);
    return {};
  });
}

VaultResult<std::vector<ItemMetadata>> ItemListing::search_items(const VaultKeys& keys, std::string_view query) const {
  const Text q = normalized_query(query);
  // An empty query does not search: it returns the plain list under the default filter.
  if (q.empty()) return list_items(keys, ItemListFilter{});
  std::vector<ItemMetadata> kept;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Just the trash is left out here, so archived entries can be found by a search. Walking the
    // manifest in order gives newest_first() the order it keeps for ties.
    for (const auto& entry : index.manifest.items)
      if (!entry.is_trashed() && listing_matches(index.lowered_of(entry), q.view())) kept.push_back(entry);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return newest_first(std::move(kept));
}

VaultResult<std::vector<ItemMetadata>> ItemListing::search_items_deep(const VaultKeys& keys,
                                                                      std::string_view query) const {
  const Text q = normalized_query(query);
  if (q.empty()) return list_items(keys, ItemListFilter{});
  std::vector<ItemMetadata> kept;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    const auto& entries = index.manifest.items;
    // Remembers the first pass by position, so that the second need not compare the listing texts
    // again and opens no item whose listing already matched.
    std::vector<bool> by_listing(entries.size(), false);
    std::vector<const ItemMetadata*> by_content;
    for (std::size_t at = 0; at < entries.size(); ++at) {
      if (entries[at].is_trashed()) continue;
      if (listing_matches(index.lowered_of(entries[at]), q.view()))
        by_listing[at] = true;
      else
        by_content.push_back(&entries[at]);
    }
    // The items the listing did not match are looked in; those not read yet
    // are read all at once.
    index.prefetch_texts(vault_, keys, by_content);
    // Goes through the whole manifest again instead of adding content hits after listing hits:
    // both sorts of hit then come out in manifest order, which newest_first() needs for entries of
    // equal time.
    for (std::size_t at = 0; at < entries.size(); ++at) {
      if (entries[at].is_trashed()) continue;
      // An item that cannot be read simply does not match.
      if (by_listing[at]) {
        kept.push_back(entries[at]);
      } else if (const ItemTexts* texts = index.texts_of(vault_, keys, entries[at]);
                 texts && content_matches(*texts, q.view())) {
        kept.push_back(entries[at]);
      }
    }
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return newest_first(std::move(kept));
}

VaultResult<ItemListing::DeepWordHits> ItemListing::search_items_deep_words(
    const VaultKeys& keys, std::string_view query, std::span<const std::string_view> words) const {
  // Answers two questions in one walk: which items match the whole query, and which match every
  // one of the words. Doing it in one pass spares a separate deep search for each word.
  const Text q = normalized_query(query);
  std::vector<Text> word_queries;
  for (std::string_view word : words) word_queries.push_back(normalized_query(word));
  DeepWordHits hits;
  // An empty query lists rather than searches: each is asked on its own.
  if (q.empty() || words.empty() || std::ranges::any_of(word_queries, [](const Text& t) { return t.empty(); })) {
    // Here the separate searches are combined by hand. If the first word finds A, B and C and the
    // second finds B, C and D, every_word ends as B and C. Without words it stays empty.
    auto whole = search_items_deep(keys, query);
    if (!whole) return std::unexpected(whole.error());
    hits.whole = std::move(*whole);
    for (std::size_t i = 0; i < words.size(); ++i) {
      auto found = search_items_deep(keys, words[i]);
      if (!found) return std::unexpected(found.error());
      if (i == 0) {
        hits.every_word = std::move(*found);
        continue;
      }
      std::vector<base::Uuid> ids;
      for (const auto& entry : *found) ids.push_back(entry.id);
      // Sorted for the binary search below. Erasing from every_word leaves the survivors in the
      // first word's order, which is already newest first.
      std::ranges::sort(ids);
      std::erase_if(hits.every_word,
                    [&](const ItemMetadata& kept) { return !std::ranges::binary_search(ids, kept.id); });
    }
    return hits;
  }
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    const auto& entries = index.manifest.items;
    // Per entry: whether the listing alone answers the whole query, and every word.
    std::vector<bool> whole_by_listing(entries.size(), false);
    std::vector<bool> words_by_listing(entries.size(), false);
    std::vector<const ItemMetadata*> by_content;
    for (std::size_t at = 0; at < entries.size(); ++at) {
      if (entries[at].is_trashed()) continue;
      const LoweredEntry& lowered = index.lowered_of(entries[at]);
      whole_by_listing[at] = listing_matches(lowered, q.view());
      words_by_listing[at] =
          std::ranges::all_of(word_queries, [&](const Text& w) { return listing_matches(lowered, w.view()); });
      // An item is opened if either question is still undecided. One whose title holds both words
      // but not the whole phrase is read for the phrase, though the words are settled.
      if (!whole_by_listing[at] || !words_by_listing[at]) by_content.push_back(&entries[at]);
    }
    // The items the listing does not answer are looked in, read all at once.
    index.prefetch_texts(vault_, keys, by_content);
    std::vector<std::uint32_t> whole_at;
    std::vector<std::uint32_t> every_word_at;
    for (std::uint32_t at = 0; at < entries.size(); ++at) {
      const ItemMetadata& entry = entries[at];
      if (entry.is_trashed()) continue;
      // Two levels of empty: no value means the texts were not asked for yet, a null pointer means
      // there are none. So texts_of() is called at most once for an entry, however many words are
      // tried.
      std::optional<const ItemTexts*> texts;
      // An item that cannot be read matches by its listing only.
      auto content = [&](std::string_view wanted) {
        if (!texts) texts = index.texts_of(vault_, keys, entry);
        return *texts != nullptr && content_matches(**texts, wanted);
      };
      if (whole_by_listing[at] || content(q.view())) whole_at.push_back(at);
      if (words_by_listing[at]) {
        every_word_at.push_back(at);
        continue;
      }
      const LoweredEntry& lowered = index.lowered_of(entry);
      // The words may be found in different places: one in the title and another inside the item
      // count together. A word missing from both rules the item out.
      if (std::ranges::all_of(word_queries,
                              [&](const Text& w) { return listing_matches(lowered, w.view()) || content(w.view()); }))
        every_word_at.push_back(at);
    }
    // Newest first, ties in manifest order, as search_items_deep gives them.
    order_newest_first(whole_at, index.manifest);
    // The two lists are ordered separately, because an item may be in one and not in the other.
    order_newest_first(every_word_at, index.manifest);
    for (std::uint32_t at : whole_at) hits.whole.push_back(entries[at]);
    for (std::uint32_t at : every_word_at) hits.every_word.push_back(entries[at]);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return hits;
}

VaultResult<ItemListing::WarmPart> ItemListing::warm_index(const VaultKeys& keys, WarmItems items, std::size_t from,
                                                           std::size_t count, HostKeysFn host_keys) const {
  // Warms the index a part at a time: the caller passes part.next as the following from until
  // part.done. With 1000 entries and a count of 400, the calls start at 0, 400 and 800, and the
  // third one is done.
  WarmPart part;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    const auto& entries = index.manifest.items;
    const std::size_t end = std::min(entries.size(), from + count);
    // Only what is not current is read: after an unlock that took back what
    // the lock kept, that is usually nothing, found with one lookup an item.
    std::vector<const ItemMetadata*> stale;
    // The listing texts of every entry are made in the end: their table is made that size at once.
    index.lowered.reserve(entries.size());
    for (std::size_t at = from; at < end; ++at) {
      const ItemMetadata& entry = entries[at];
      // For filed_logins this passes over what is not a filed login; for the remaining choice it
      // passes over the filed logins. The two thus divide the untrashed entries between them
      // without overlap.
      if (entry.is_trashed() ||
          (items != WarmItems::every_item && filed_login(entry) != (items == WarmItems::filed_logins)))
        continue;
      (void)index.lowered_of(entry);
      if (!index.has_current_texts(entry)) stale.push_back(&entry);
    }
    index.prefetch_texts(vault_, keys, stale);
    // Called for its effect on the index; an item without texts is no failure here.
    for (const ItemMetadata* entry : stale) (void)index.texts_of(vault_, keys, *entry);
    part.next = end;
    part.done = end >= entries.size();
    // The host index waits for the last part, so that it is not rebuilt after each one. A null
    // host_keys leaves it alone; login_candidates() then builds it when first asked.
    if (part.done && host_keys != nullptr && !host_index_current(index, host_keys))
      rebuild_host_index(index, vault_, keys, host_keys);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return part;
}

VaultResult<std::uint64_t> ItemListing::index_count(const VaultKeys& keys, std::uint64_t SessionIndex::*count) const {
  std::uint64_t value = 0;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // The member pointer chooses the counter, so the functions that report one share this access
    // and its error handling.
    value = index.*count;
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return value;
}

VaultResult<std::uint64_t> ItemListing::index_stamps_taken(const VaultKeys& keys) const {
  return index_count(keys, &SessionIndex::stamps_taken);
}

VaultResult<std::uint64_t> ItemListing::index_host_builds(const VaultKeys& keys) const {
  std::uint64_t builds = 0;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Counts the runs of rebuild_host_index(). A host index taken over by adopt_kept_texts() does
    // not raise it.
    builds = index.host_index_builds;
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return builds;
}

VaultResult<std::uint64_t> ItemListing::files_epoch(const VaultKeys& keys) const {
  // For take_looks() this number must be fetched before the files are looked at: a look that
  // carries an earlier epoch than the index's is dropped there.
  return index_count(keys, &SessionIndex::files_epoch);
}

VaultResult<std::size_t> ItemListing::take_texts_read(const VaultKeys& keys,
                                                      std::span<const ItemMetadata* const> entries,
                                                      std::span<ItemTexts> texts) const {
  std::size_t taken = 0;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Only what the manifest lists now, as it lists it.
    for (std::size_t i = 0; i < entries.size() && i < texts.size(); ++i) {
      const auto at = index.position_of(entries[i]->id);
      // The texts are offered by move, so the caller should not use them afterwards, whether they
      // were taken or not. Entries no longer listed are passed over and not counted.
      if (at && index.take_texts(index.manifest.items[*at], std::move(texts[i]))) ++taken;
    }
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return taken;
}

VaultResult<std::uint64_t> ItemListing::index_texts_taken(const VaultKeys& keys) const {
  return index_count(keys, &SessionIndex::texts_taken);
}

VaultResult<std::uint64_t> ItemListing::index_texts_read(const VaultKeys& keys) const {
  return index_count(keys, &SessionIndex::texts_read);
}

std::size_t ItemListing::manifest_text_bytes_kept() const {
  // Takes the lock itself instead of going through use_index(), so it needs no keys and only
  // measures what is there.
  std::lock_guard lock(vault_.locks_->index_mutex);
  const auto& kept = vault_.locks_->index.buffers.plain;
  // Beyond the room an empty text has anyway.
  const std::size_t empty = base::SecretString().capacity();
  // Counts capacity, not length, as the memory stays held after a text shrinks. If an empty string
  // has room for 15 bytes, a text with a capacity of 4096 counts as 4081.
  return kept.text.capacity() - empty + kept.spare.capacity() - empty + kept.spans.capacity() * sizeof(kept.spans[0]) +
         kept.entries.capacity() * sizeof(kept.entries[0]);
}

VaultResult<std::vector<LoginCandidate>> ItemListing::login_candidates(const VaultKeys& keys,
                                                                       std::span<const Text> page_keys,
                                                                       HostKeysFn host_keys) const {
  std::vector<LoginCandidate> candidates;
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Must come before the positions are read: they refer to the manifest the index was built from
    // and would name other items after a change.
    if (!host_index_current(index, host_keys)) rebuild_host_index(index, vault_, keys, host_keys);
    // A copy, since the positions found for this page are added to it.
    std::vector<std::uint32_t> positions = index.hosts.always;
    const auto& by_key = index.hosts.by_key;
    for (const Text& key : page_keys) {
      // Finds the first entry of the key, then walks the run of equal ones. With (a, 2), (b, 1),
      // (b, 5) the page key "b" lands on (b, 1) and adds 1 and 5. The comparison must agree with
      // the sort in rebuild_host_index().
      auto named =
          std::lower_bound(by_key.begin(), by_key.end(), key.view(),
                           [](const auto& held, std::string_view wanted) { return held.first.view() < wanted; });
      for (; named != by_key.end() && named->first.view() == key.view(); ++named) positions.push_back(named->second);
    }
    // A login that answers to two of the page's keys is in the list twice until this removes the
    // duplicate.
    order_newest_first(positions, index.manifest);
    for (std::uint32_t at : positions) {
      const ItemMetadata& entry = index.manifest.items[at];
      // A candidate whose files may have changed is read afresh.
      const ItemTexts* texts = index.texts_of(vault_, keys, entry);
      // The fresh reading may differ from the one the index was built on, so what is unreadable or
      // no longer a login body is dropped here.
      if (texts == nullptr || !texts->readable || !texts->addresses.login_body) continue;
      // Entry and addresses are copied, so the candidates stay valid after the index changes.
      candidates.push_back(LoginCandidate{entry, texts->addresses});
    }
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return candidates;
}

VaultResult<std::vector<AccountTexts>> ItemListing::account_texts(const VaultKeys& keys,
                                                                  std::span<const ItemMetadata> entries) const {
  std::vector<AccountTexts> out;
  out.reserve(entries.size());
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    std::vector<const ItemMetadata*> wanted;
    wanted.reserve(entries.size());
    for (const ItemMetadata& entry : entries) wanted.push_back(&entry);
    index.prefetch_texts(vault_, keys, wanted);
    for (const ItemMetadata& entry : entries) {
      // Added before the texts are looked at, so the result has one element for each entry in the
      // same order. An item that cannot be read keeps the default element and does not shift those
      // after it.
      AccountTexts& texts = out.emplace_back();
      const ItemTexts* known = index.texts_of(vault_, keys, entry);
      if (known == nullptr || !known->readable) continue;
      texts.readable = true;
      texts.username = known->account_name;
      texts.urls = known->addresses.urls;
    }
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return out;
}

VaultResult<ItemPayload> VaultManager::get_item(const VaultKeys& keys, const base::Uuid& id) const {
  // Reads the item's record, from the live items or the trash, and not the index, whose texts hold
  // just what searching and matching need. An error in finding or decrypting it goes to the
  // caller.
  auto record = read_live_or_trashed(keys, id);
  if (!record) return std::unexpected(record.error());
  return decrypt_item_record(**record, keys);
}

}  // namespace vault_core::manager
