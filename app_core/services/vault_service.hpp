// The item service every screen talks to: the contract, which the
// core-backed service fulfils, over the list every implementation
// publishes and the queries (lookup, filter, search, counts) made on it.
// Every mutation publishes a new list once; the list is shared and never
// changed afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>

#include "app_core/async/future.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/pinyin.hpp"
#include "app_core/services/search_rank.hpp"
#include "app_core/services/service_error.hpp"
#include "app_core/services/vault_filter.hpp"
#include "base/secret.hpp"
#include "base/time.hpp"

namespace app_core::services {

// A sync failure the screens explain by its kind, not by its text.
enum class SyncProblem : std::uint8_t {
  StoreManifestUnreadable,  // the sync location's manifest does not open; nothing is published over it
  ClockSkewed,              // the sync server refused this computer's clock
  SharedVaultRemoved,       // this user left a shared vault's members; this device's copy is gone
  ForeignVault,             // the store holds another account's vault: adopt it and merge
  VaultRekeyed,             // the keys were rotated on another device: rejoin with the new password
  BackendUnavailable,       // the store (or the paired computer) is not answering
};

template <class T>
using Task = async::Future<T, ServiceError>;

// Tasks finished when made: for answers known at once.
inline Task<void> done_task() { return async::ready_future<ServiceError>(); }
template <class T>
Task<T> refused_task(std::string_view message) {
  return Task<T>::failed(ServiceError{std::string(message)});
}

enum class EditSaveResult : std::uint8_t { Saved, OtherVersionInHistory, RestoredFromTrash };

struct BackupStats {
  std::uint32_t items = 0;
  std::uint32_t attachments = 0;
  std::uint32_t attachments_not_restored = 0;
  // Restore: items of an earlier import or restore that did not finish,
  // taken back before this one began.
  std::optional<std::int64_t> earlier_import_taken_back{};
  // Restore: items the vault held already at the same version, left as they were.
  std::uint32_t already_here = 0;
  // The vault written (export) or the one the backup was made of (restore;
  // none for backups of earlier versions).
  std::optional<std::string> vault_name{};
};

// The ids each security flag is set for, as the security report found them.
struct WatchtowerFlagSets {
  std::set<std::string> ai_chat_exposed{};
  std::set<std::string> expired{};
  std::set<std::string> expiring{};
  std::set<std::string> pwned{};
  std::set<std::string> reused{};
  std::set<std::string> weak{};
};

// The list's counts, as the sidebar shows them.
struct ItemCounts {
  int total = 0;
  int favorites = 0;
  int pwned = 0;
  int weak = 0;
  int reused = 0;
  int no_two_factor = 0;
  int expiring = 0;
  int expired = 0;
  int passkeys = 0;
  int ai_readable = 0;
  int archived = 0;
  int trash = 0;
  std::map<models::ItemKind, int> kinds{};
  friend bool operator==(const ItemCounts&, const ItemCounts&) = default;
};

// The security predicates the counts read: a store's own, or those of a
// copy of its facts that another thread counts a long list with.
class ItemFacts {
 public:
  virtual ~ItemFacts() = default;
  virtual bool is_ai_readable(const models::VaultItem& item) const = 0;
  virtual bool is_expired(const models::VaultItem& item) const = 0;
  virtual bool is_expiring(const models::VaultItem& item) const = 0;
  virtual bool is_reused(const models::VaultItem& item) const = 0;
  virtual bool is_weak(const models::VaultItem& item) const = 0;
  virtual bool is_pwned(const models::VaultItem& item) const = 0;
  virtual bool has_no_two_factor(const models::VaultItem& item) const = 0;
};

// Every count of the sidebar at once, in one pass over `items`.
ItemCounts count_items(const std::vector<models::VaultItemPtr>& items, const ItemFacts& facts);

// One row of a list: a header or an item, never both.
struct ListEntry {
  std::string header{};
  models::VaultItemPtr item{};
  bool is_header() const noexcept { return item == nullptr; }
};

// The list of all items by title with nothing typed (the first screen's):
// the live items in order and the index letters heading them. It needs no
// fact of the store, so a long list's is made beside it, away from the
// window's thread, from that list's own objects.
struct TitleListing {
  models::ItemList listed{};
  // Each letter with the place in `listed` from which it heads the items.
  std::vector<std::pair<std::uint32_t, std::string>> headers{};
};

// `items` with the flags of `sets`, each item whose flags move a new object
// and the others the same; none when no flag moved.
std::optional<std::vector<models::VaultItemPtr>> with_watchtower_flags(const std::vector<models::VaultItemPtr>& items,
                                                                       const WatchtowerFlagSets& sets);
// `ordered` (of the objects of `was`) with each object that `now` replaced
// at its place in `was` replaced by it.
std::vector<models::VaultItemPtr> in_same_order(const std::vector<models::VaultItemPtr>& ordered,
                                                const std::vector<models::VaultItemPtr>& was,
                                                const std::vector<models::VaultItemPtr>& now);

// The rows of a title listing, headers among its items.
std::vector<ListEntry> title_rows(const TitleListing& listing);

class VaultService : public ItemFacts {
 public:
  using Publisher = std::function<void(const models::ItemList&)>;
  // A list's ids (views of its items' own) in order, each with its place.
  using IdIndex = std::vector<std::pair<std::string_view, std::uint32_t>>;
  static IdIndex index_by_id(const std::vector<models::VaultItemPtr>& items);
  using BatchSink = std::function<void(models::ItemList)>;

  explicit VaultService(const base::Clock& clock);
  ~VaultService() override;
  VaultService(const VaultService&) = delete;
  VaultService& operator=(const VaultService&) = delete;

  const base::Clock& clock() const noexcept { return clock_; }
  const models::ItemList& items() const noexcept { return items_; }
  // The same items in their order by title, when the store made that order
  // beside the list (away from the window's thread); null otherwise.
  const models::ItemList& items_by_title() const noexcept { return items_by_title_; }
  // The list by title of the list shown, when the store made it beside the
  // list; null otherwise.
  const std::shared_ptr<const TitleListing>& title_listing() const noexcept { return title_listing_; }
  // For tests: whether counts() answers with the counts made beside the list.
  bool counts_made_beside() const noexcept { return counts_.has_value(); }
  // Its rows, made beside it, for the first list that shows them (a copy
  // would touch every item again); empty once taken or when none were made.
  std::vector<ListEntry> take_title_rows() { return std::exchange(title_rows_, {}); }
  // Whether the vault's first list since the unlock is still on its way: an
  // empty list then says nothing about the vault.
  virtual bool still_loading() const = 0;
  // Told of each newly published list (the state store's item list).
  void set_publisher(Publisher publisher) { publisher_ = std::move(publisher); }
  bool all_vaults_scope() const noexcept { return all_vaults_scope_; }
  void set_all_vaults_scope(bool all) noexcept { all_vaults_scope_ = all; }
  PinyinHay& pinyin() noexcept { return pinyin_; }

  // Queries.
  models::VaultItemPtr get(std::string_view id) const;
  // The matching items, newest change first.
  models::ItemList list(const VaultFilter& filter);
  // The search ranking of `items` (taken from this service's list), with
  // the fields prepared once for the current list.
  models::ItemList rank_by_search_match(const models::ItemList& items, std::string_view query);
  // Whether an item of this service's list holds the query (trimmed and in
  // lower case) in its listed text or pinyin, from the text prepared once
  // per list; worked out afresh for an item the list lacks.
  bool search_text_holds(const models::VaultItem& item, std::string_view q);
  // Prepares that text for the current list now (a search field's first
  // letter, so the search after its pause finds it ready).
  void prepare_search_texts() { (void)search_texts(); }
  std::map<models::ItemKind, int> kind_counts() const;
  // Every count below at once, in one pass over the list; those the store
  // made beside the list when it did.
  ItemCounts counts() const;
  int total() const;
  int favorite_count() const;
  int trash_count() const;
  int archived_count() const;
  int ai_readable_count() const;
  int passkey_count() const;
  int reused_count() const;
  virtual std::vector<models::VaultItemPtr> reused_with(const models::VaultItem& item) const = 0;

  // Security predicates; all false in the trash, all but is_ai_readable
  // false for an ignored item.
  bool is_ai_readable(const models::VaultItem& item) const override = 0;
  bool is_expired(const models::VaultItem& item) const override = 0;
  bool is_expiring(const models::VaultItem& item) const override = 0;
  bool is_reused(const models::VaultItem& item) const override = 0;
  bool is_weak(const models::VaultItem& item) const override = 0;
  bool is_pwned(const models::VaultItem& item) const override = 0;
  bool has_no_two_factor(const models::VaultItem& item) const override = 0;

  // Asynchronous queries (a null item is an absent one).
  virtual Task<models::VaultItemPtr> fetch_detail(const std::string& id) = 0;
  // Hands each batch of details to `sink`, then completes.
  virtual Task<void> fetch_details_in_batches(const std::vector<models::VaultItemPtr>& items, BatchSink sink) = 0;
  // The same stream, paced by the consumer: the next batch is asked for
  // only once the task `sink` gave back for this one has completed; a
  // failed sink task ends the stream (the returned task still succeeds).
  using PacedBatchSink = std::function<Task<void>(models::ItemList)>;
  virtual Task<void> fetch_details_paced(const std::vector<models::VaultItemPtr>& items, PacedBatchSink sink) = 0;
  virtual Task<std::set<std::string>> search_deep_ids(const std::string& query) = 0;
  virtual Task<std::vector<models::ItemHistoryEntry>> list_history(const std::string& id) = 0;
  virtual Task<models::VaultItemPtr> get_history_detail(const std::string& id, std::int64_t version,
                                                        const std::optional<std::string>& alt) = 0;
  virtual Task<std::vector<models::AiAccessEntry>> ai_access_log() = 0;
  virtual Task<std::vector<models::AiTempGrant>> ai_temp_grants() = 0;
  virtual Task<std::vector<models::AllowedBrowserExtension>> allowed_browser_extensions() = 0;
  virtual Task<std::optional<models::ResolvedStage>> resolve_project_stage(const std::string& id,
                                                                           const std::string& stage) = 0;
  virtual Task<base::SecretBytes> read_attachment(const std::string& id, const std::string& attachment_id) = 0;

  // Mutations.
  virtual models::VaultItemPtr create(models::VaultItemPtr item) = 0;
  virtual Task<std::string> create_and_wait(models::VaultItemPtr item) = 0;
  // The new id, or why the item was not stored.
  using CreateOutcome = std::expected<std::string, ServiceError>;
  using CreateSink = std::function<void(std::size_t index, CreateOutcome outcome)>;
  // What the items after a refused one do: begin anyway, or stay unsaved.
  enum class AfterRefusal { go_on, stop };
  // Creates the items one after another (each begun once the one before it
  // is stored or refused) and tells `each` of every outcome in order; the
  // list is reloaded once at the end, not after every item as
  // create_and_wait does, so a large import stays linear.
  virtual Task<void> create_each_and_wait(std::vector<models::VaultItemPtr> items, CreateSink each,
                                          AfterRefusal after_refusal = AfterRefusal::go_on) = 0;
  virtual Task<EditSaveResult> update_and_wait(const models::VaultItem& edited,
                                               const models::VaultItem& started_from) = 0;
  // Gives the ids that could not be saved.
  virtual Task<std::vector<std::string>> update_many_and_wait(const std::vector<models::VaultItemPtr>& items,
                                                              std::function<void(int done)> progress) = 0;
  virtual void delete_item(const std::string& id) = 0;
  virtual void restore(const std::string& id) = 0;
  virtual void permanently_delete(const std::string& id) = 0;
  virtual void toggle_favorite(const std::string& id) = 0;
  virtual void set_archived(const std::string& id, bool archived) = 0;
  virtual void set_watchtower_ignored(const std::string& id, bool ignored) = 0;
  virtual void set_ai_access(const std::string& id, models::AiAccess level) = 0;
  // The same change, completing once it is stored; fails when it was not
  // (the list is then reloaded), so a caller never reports what did not happen.
  virtual Task<void> set_ai_access_and_wait(const std::string& id, models::AiAccess level) = 0;
  virtual void set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) = 0;
  virtual void set_watchtower_flags(const WatchtowerFlagSets& sets) = 0;
  virtual Task<void> record_use(const std::string& id) = 0;
  virtual Task<void> set_list_scope() = 0;
  virtual Task<void> refresh() = 0;
  // The vault in use was replaced under this device (merged into another
  // computer's vault): what is held of the old one goes, the answers still
  // to come about it count for nothing, and the list is read anew.
  virtual Task<void> reload_replaced_vault() = 0;
  virtual Task<void> move_item(const std::string& id, const std::string& target_vault_id) = 0;
  virtual Task<void> mark_reminder_done(const std::string& id) = 0;
  virtual Task<void> revoke_ai_temp_grant(const std::string& item_id, const std::string& client) = 0;
  virtual Task<void> revoke_all_ai_temp_grants() = 0;
  // Its next request asks again in the window.
  virtual Task<void> revoke_browser_extension(const std::string& browser, const std::string& extension) = 0;
  virtual Task<models::AttachmentMeta> add_attachment(const std::string& id, base::SecretBytes bytes,
                                                      const std::string& file_name, const std::string& mime_type) = 0;
  virtual Task<void> remove_attachment(const std::string& id, const std::string& attachment_id) = 0;
  virtual Task<models::VaultItemPtr> restore_version(const std::string& id, std::int64_t version,
                                                     const std::optional<std::string>& alt) = 0;
  virtual Task<BackupStats> export_encrypted_backup(const std::string& path, const base::SecretString& password) = 0;
  virtual Task<BackupStats> import_encrypted_backup(const std::string& path, const base::SecretString& password) = 0;

 protected:
  // What a store made beside a list, of that list's objects: the same
  // items in their order by title, their index_by_id, their title listing.
  struct Beside {
    models::ItemList by_title{};
    IdIndex by_id{};
    std::shared_ptr<const TitleListing> title_listing{};
    std::vector<ListEntry> title_rows{};  // of title_listing
    // Whether some item has ideographs, when that was found out beside it.
    std::optional<bool> ideographs{};
    // The list's counts with the facts the store holds as it publishes.
    std::optional<ItemCounts> counts{};
  };
  // Publishes `items` as the new list, once, with what was made beside it.
  void publish(models::ItemList items, Beside beside);
  void publish(models::ItemList items) { publish(std::move(items), Beside{}); }
  // What was made beside the list shown, for a list of the same objects in
  // the same places (the list published again with new facts).
  Beside beside_shown() const;
  // Replaces the item of that id by change(item) and publishes; false
  // (the unchanged list still published) when no item has the id.
  bool change_item(std::string_view id, const std::function<models::VaultItem(const models::VaultItem&)>& change);
  std::int64_t now_ms() const { return clock_.unix_ms(); }
  // The list as it looks once a change is made, published before the store
  // has it (each publishes once).
  void show_created(models::VaultItemPtr item);
  void show_trashed(const std::string& id);  // marked deleted now
  void show_restored(const std::string& id);
  void show_removed(const std::string& id);  // gone for good
  void show_favorite_toggled(const std::string& id);
  void show_archived(const std::string& id, bool archived);
  void show_watchtower_ignored(const std::string& id, bool ignored);
  void show_ai_access(const std::string& id, models::AiAccess level);
  // Publishes only when a flag of some item moved; an unchanged item stays
  // the same object.
  void show_watchtower_flags(const WatchtowerFlagSets& sets);
  // The ids of the live items whose password another live item of the
  // list has too, worked out once per list.
  const std::set<std::string>& reused_ids() const;

 private:
  const std::vector<SearchFields>& search_texts();
  int count_if(const std::function<bool(const models::VaultItem&)>& predicate) const;

  const base::Clock& clock_;
  models::ItemList items_{};
  models::ItemList items_by_title_{};
  std::shared_ptr<const TitleListing> title_listing_{};
  std::vector<ListEntry> title_rows_{};
  std::optional<bool> ideographs_{};
  std::optional<ItemCounts> counts_{};  // of items_, when made beside it
  Publisher publisher_{};
  bool all_vaults_scope_ = false;
  PinyinHay pinyin_{};
  // Both caches belong to one list object; a new list builds them anew.
  mutable models::ItemList reused_for_{};
  mutable std::set<std::string> reused_ids_{};
  mutable std::size_t reused_builds_ = 0;
  models::ItemList search_for_{};
  std::vector<SearchFields> search_texts_{};
  // Each listed object with its first position. Qt's hash holds its
  // entries in arrays (about as small as a sorted table, where the
  // standard one took a node and a bucket each) and finds one in a probe
  // or two: a binary search, item by item, was a fifth of a search's
  // ordering at 100,000 items.
  using ItemPlaces = QHash<const models::VaultItem*, std::uint32_t>;
  ItemPlaces search_at_{};
  // get()'s index, for the list object it was built from: each id with its
  // position, sorted by id, then position.
  mutable models::ItemList scanned_for_{};
  mutable models::ItemList by_id_for_{};
  mutable IdIndex by_id_{};

 public:
  // How often the reused-password set was computed (tests check it runs once per list).
  std::size_t reused_set_builds() const noexcept { return reused_builds_; }
};

}  // namespace app_core::services
