// The vault's listing as the handle's in-memory index serves it: entries by
// a filter, by id, by title and by kind, search over the listing texts and
// inside items, the account texts beside a listing, the logins that may
// belong to a page, and the index's warming and its texts kept across a
// lock. A view of one vault handle (VaultManager::listing()), used while
// the handle lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace vault_core::manager {

class VaultManager;
struct KeptIndex;     // session_index.hpp
struct ItemStamp;     // session_index.hpp
struct ItemTexts;     // session_index.hpp
struct SessionIndex;  // session_index.hpp

// Which items list_items returns. The default lists every item that is
// neither archived nor trashed.
struct ItemListFilter {
  std::optional<std::vector<ItemKind>> kinds{};  // present: only these kinds (an empty list matches nothing)
  std::optional<Text> tag{};                     // present: only items with exactly this tag (bytewise)
  bool include_archived = false;
  bool include_trashed = false;
  bool favorites_only = false;

  // Whether the filter lists this entry.
  bool admits(const ItemMetadata& entry) const;
  // Live, archived and trashed items alike.
  static ItemListFilter everything() { return {.include_archived = true, .include_trashed = true}; }
  static ItemListFilter live_and_archived() { return {.include_archived = true}; }
};

// A login's addresses as the items-for-a-URL lookup matches them.
struct LoginAddresses {
  bool login_body = false;  // whether the payload is a login at all
  List<LoginUrl> urls{};
  TextList url_fields{};  // values of the custom fields of URL type, as stored
  friend bool operator==(const LoginAddresses&, const LoginAddresses&) = default;
};

// Gives the keys under which a login is found in the host index; a page is
// looked up by keys made the same way, and an item whose addresses need a
// full check on every page gives any_host_key. Keys made once are kept with
// the index's texts, also beside the vault's files across a restart, and
// stand again only for rules of the same `version` (never 0): whoever
// changes how `make` files a login bumps it.
struct HostKeyRules {
  void (*make)(const LoginAddresses& addresses, TextList& keys) = nullptr;
  std::uint32_t version = 0;
};
using HostKeysFn = const HostKeyRules*;
inline constexpr std::string_view any_host_key = "*";

// The account texts a listing shows beside an entry: a login's user name
// and URLs, an e-mail account's address. `readable` false when the item's
// file did not open.
struct AccountTexts {
  bool readable = false;
  OptionalText username{};
  List<LoginUrl> urls{};
};

// A live, unarchived login that may belong to a page, with its addresses.
struct LoginCandidate {
  ItemMetadata entry;
  LoginAddresses addresses;
};

class ItemListing {
 public:
  using VaultKeys = crypto_core::VaultKeys;

  explicit ItemListing(const VaultManager& vault) noexcept;

  VaultResult<std::vector<ItemMetadata>> list_items(const VaultKeys& keys, const ItemListFilter& filter) const;
  // The entries list_items gives, in its order, handed to `visit` without a copy.
  VaultResult<void> visit_items(const VaultKeys& keys, const ItemListFilter& filter,
                                const std::function<void(const ItemMetadata&)>& visit) const;
  // The entries visit_items gives, in its order, handed to `visit` at once:
  // the manifest's own, which hold only for the call.
  VaultResult<void> visit_item_list(const VaultKeys& keys, const ItemListFilter& filter,
                                    const std::function<void(std::span<const ItemMetadata* const>)>& visit) const;
  // Every entry of the manifest, in its own order and unfiltered, for a
  // caller that filters (ItemListFilter::admits) and orders them itself, on
  // threads of its own: neither a sort of every entry nor a pass over them
  // on this thread is then waited for. They hold only for the call.
  VaultResult<void> visit_manifest_entries(const VaultKeys& keys,
                                           const std::function<void(std::span<const ItemMetadata>)>& visit) const;
  // Of the entries visit_items gives, only the item with this id and every
  // item of `kind` (these in its order), each once, found through the
  // index's tables without a pass over every entry.
  VaultResult<void> visit_item_and_kind(const VaultKeys& keys, const ItemListFilter& filter, const base::Uuid& id,
                                        ItemKind kind, const std::function<void(const ItemMetadata&)>& visit) const;
  // The entry of a live, archived or trashed item, found through the
  // index's table by id; none when the manifest does not list it.
  VaultResult<std::optional<ItemMetadata>> find_entry(const VaultKeys& keys, const base::Uuid& id) const;
  // find_entry of each id, in order, through one look at the index.
  VaultResult<std::vector<std::optional<ItemMetadata>>> find_entries(const VaultKeys& keys,
                                                                     std::span<const base::Uuid> ids) const;
  // The entries list_items gives under `filter`, in its order, whose title
  // lower-cased (lower_case) contains `lowered`, compared on the index's
  // lower-cased titles without copying the listing.
  VaultResult<std::vector<ItemMetadata>> entries_titled(const VaultKeys& keys, const ItemListFilter& filter,
                                                        std::string_view lowered) const;
  // The same, whose lower-cased title is `lowered` itself: found through
  // the index's table by title, in no particular order.
  VaultResult<std::vector<ItemMetadata>> entries_titled_exactly(const VaultKeys& keys, const ItemListFilter& filter,
                                                                std::string_view lowered) const;
  // Title, subtitle and tags of live and archived items, ignoring case.
  VaultResult<std::vector<ItemMetadata>> search_items(const VaultKeys& keys, std::string_view query) const;
  // search_items, then the body's search texts and the non-secret custom fields.
  VaultResult<std::vector<ItemMetadata>> search_items_deep(const VaultKeys& keys, std::string_view query) const;
  // In one pass: search_items_deep of the whole query, and the items that
  // search_items_deep finds for every one of `words` (in search_items_deep
  // order, whether or not the whole query matches them too).
  struct DeepWordHits {
    std::vector<ItemMetadata> whole;
    std::vector<ItemMetadata> every_word;
  };
  VaultResult<DeepWordHits> search_items_deep_words(const VaultKeys& keys, std::string_view query,
                                                    std::span<const std::string_view> words) const;
  // Reads into the index what searches and page lookups need, one part at a
  // time: the texts of the entries of `items` at manifest positions [from,
  // from + count), and after the last part the host index for `host_keys`.
  // The filed logins are all the host index reads, so a warming can have it
  // before the other items; a deep search needs every item. Between parts
  // every other call is served as usual; whatever a part has not read yet,
  // the call that needs it reads itself.
  enum class WarmItems { filed_logins, the_rest, every_item };
  struct WarmPart {
    std::size_t next = 0;  // where the next part starts
    bool done = false;
  };
  VaultResult<WarmPart> warm_index(const VaultKeys& keys, WarmItems items, std::size_t from, std::size_t count,
                                   HostKeysFn host_keys) const;
  // What this handle's index read of the item files, sealed under a key
  // derived from the vault's own keys: kept across a lock, and taken back
  // by the next handle on the same keys, which then reads only the items
  // whose files changed since. A sealed index that does not open (other
  // keys) adopts nothing.
  // The item folders' watches go with the sealed texts, and this handle's
  // index watches no more.
  VaultResult<KeptIndex> seal_index_texts(const VaultKeys& keys) const;
  // Looks at items' files taken by another reader in files epoch `epoch`
  // (each of the entry at the same place): where one names the files the
  // index's texts of the item were read from, they stand as if the index
  // had looked itself, and are not compared with the files again.
  VaultResult<void> take_looks(const VaultKeys& keys, std::span<const ItemMetadata* const> entries,
                               std::span<const ItemStamp* const> looks, std::uint64_t epoch) const;
  // The same texts sealed while the handle goes on: its watches stay, for
  // the file a finished warming writes beside the vault's files.
  VaultResult<crypto_core::SealedBlob> seal_index_texts_in_use(const VaultKeys& keys) const;
  VaultResult<void> adopt_index_texts(const VaultKeys& keys, KeptIndex& kept) const;
  // Which of the stamps (each of the entry at the same place) name the
  // files as they are now, as far as the index can tell without looking at
  // them: false where it would have to look.
  VaultResult<std::vector<bool>> index_vouches_for(const VaultKeys& keys, std::span<const ItemMetadata* const> entries,
                                                   std::span<const ItemStamp* const> stamps) const;
  // The index's files epoch now, after a look at the item folders' events:
  // the epoch of looks at item files taken from here on, for texts_read_from.
  VaultResult<std::uint64_t> files_epoch(const VaultKeys& keys) const;
  // Texts another reader of the vault read (texts_read_from), each of the
  // entry at the same place: the index takes those SessionIndex::take_texts
  // takes. How many it took.
  VaultResult<std::size_t> take_texts_read(const VaultKeys& keys, std::span<const ItemMetadata* const> entries,
                                           std::span<ItemTexts> texts) const;
  // How many texts it took so.
  VaultResult<std::uint64_t> index_texts_taken(const VaultKeys& keys) const;
  // How many times this handle's index has read an item's file for its
  // texts: what the warming and the calls beside it read, together.
  VaultResult<std::uint64_t> index_texts_read(const VaultKeys& keys) const;
  // How many times it looked at an item's files because nothing vouched
  // for the texts it held.
  VaultResult<std::uint64_t> index_stamps_taken(const VaultKeys& keys) const;
  // How many times its host index was built from the texts.
  VaultResult<std::uint64_t> index_host_builds(const VaultKeys& keys) const;
  // The bytes of manifest text (and what stands for its entries) this
  // handle keeps between two manifest writes: none once a write ends
  // outside a batch, for the manifest's entries are held already.
  std::size_t manifest_text_bytes_kept() const;
  // One per entry, in order, from the session index: each item is decrypted
  // once and read again only after its files changed.
  VaultResult<std::vector<AccountTexts>> account_texts(const VaultKeys& keys,
                                                       std::span<const ItemMetadata> entries) const;
  // The live, unarchived logins filed under any of the page's host keys (or
  // under any_host_key), in list_items order. `host_keys` must give an item's
  // keys so that every login that can belong to the page is filed under one
  // of page_keys.
  VaultResult<std::vector<LoginCandidate>> login_candidates(const VaultKeys& keys, std::span<const Text> page_keys,
                                                            HostKeysFn host_keys) const;

 private:
  // One of the index's counters, read under its lock.
  VaultResult<std::uint64_t> index_count(const VaultKeys& keys, std::uint64_t SessionIndex::*count) const;

  const VaultManager& vault_;
};

}  // namespace vault_core::manager
