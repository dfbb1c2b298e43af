// The item store every screen shows, backed by the core: the list built
// from item summaries (no secrets), details fetched on demand in batches of
// at most 500, a table of facts derived from the details (no secrets), the
// security predicates over both, and the item operations, history and AI
// views over the bridge. One per UI engine; everything runs on its event
// loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/bridge/future.hpp"
#include "apps/orbalen/services/item_derived.hpp"
#include "apps/orbalen/services/item_vaults.hpp"
#include "apps/orbalen/services/listing_worker.hpp"
#include "base/free_memory.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
struct ItemDetail;
struct ItemSummary;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

using app_core::services::Task;

namespace listing {
// From this many items a list is made, and its facts counted, off the
// store's thread: a shorter one takes well under a frame on it.
inline constexpr std::size_t off_thread_from = 2048;
}  // namespace listing
struct SaveState;
struct BatchRun;

struct FfiVaultCallbacks {
  std::function<void()> on_changed{};       // after every successful mutation
  std::function<void()> on_session_lost{};  // the core reports the vault locked
  std::function<bool()> is_busy{};          // while true a lost unlock is ignored
  // Runs the conversion of a long list into items off the store's thread
  // (the window's); a thread of the store's own when not given.
  std::function<void(std::function<void()>)> run_listing{};
};

class FfiVaultService final : public app_core::services::VaultService {
 public:
  using Api = bridge::ZelviBridgeApi;

  // Starts the first load at once, without waiting for it.
  FfiVaultService(Api& api, const base::Clock& clock, bool all_vaults_scope, FfiVaultCallbacks callbacks);
  ~FfiVaultService() override;

  // Empties the store. The derived facts (flags and counts, no secret) stay
  // with the stamps they were read at, so the next unlock reads only the
  // items that changed. Synchronous.
  void clear_on_lock();
  Task<void> refresh() override;
  Task<void> reload_replaced_vault() override;
  // Reloads the list, then runs `after` once that list is laid out and
  // painted, below the first rows' work: what an unlock starts besides its
  // list waits behind them. `after` runs whatever the reload's outcome.
  void refresh_then_after_paint(std::function<void()> after);
  // Runs `work` once the list published now is laid out and painted.
  void after_paint(std::function<void()> work);
  Task<void> set_list_scope() override;
  // The items with a reminder of every unlocked vault, without touching
  // this store's list.
  Task<app_core::models::ItemList> vault_items_with_reminders();

  // Also for an item the security report ignores.
  bool is_ai_readable(const app_core::models::VaultItem& item) const override;
  bool is_expired(const app_core::models::VaultItem& item) const override;
  bool is_expiring(const app_core::models::VaultItem& item) const override;
  bool is_reused(const app_core::models::VaultItem& item) const override;
  bool is_weak(const app_core::models::VaultItem& item) const override;
  bool is_pwned(const app_core::models::VaultItem& item) const override;
  bool has_no_two_factor(const app_core::models::VaultItem& item) const override;
  std::vector<app_core::models::VaultItemPtr> reused_with(const app_core::models::VaultItem& item) const override;
  void set_watchtower_flags(const app_core::services::WatchtowerFlagSets& sets) override;
  // How often the store asked for its freed memory to go back (tests count them).
  std::size_t memory_release_requests() const noexcept { return free_memory_.requests(); }

  Task<app_core::models::VaultItemPtr> fetch_detail(const std::string& id) override;
  Task<void> fetch_details_in_batches(const std::vector<app_core::models::VaultItemPtr>& items,
                                      BatchSink sink) override;
  Task<void> fetch_details_paced(const std::vector<app_core::models::VaultItemPtr>& items,
                                 PacedBatchSink sink) override;
  Task<std::set<std::string>> search_deep_ids(const std::string& query) override;

  app_core::models::VaultItemPtr create(app_core::models::VaultItemPtr item) override;
  Task<std::string> create_and_wait(app_core::models::VaultItemPtr item) override;
  Task<void> create_each_and_wait(std::vector<app_core::models::VaultItemPtr> items, CreateSink each,
                                  AfterRefusal after_refusal = AfterRefusal::go_on) override;
  Task<app_core::services::EditSaveResult> update_and_wait(const app_core::models::VaultItem& edited,
                                                           const app_core::models::VaultItem& started_from) override;
  Task<std::vector<std::string>> update_many_and_wait(const std::vector<app_core::models::VaultItemPtr>& items,
                                                      std::function<void(int done)> progress) override;
  void delete_item(const std::string& id) override;
  void restore(const std::string& id) override;
  void permanently_delete(const std::string& id) override;
  void toggle_favorite(const std::string& id) override;
  void set_archived(const std::string& id, bool archived) override;
  void set_watchtower_ignored(const std::string& id, bool ignored) override;
  void set_ai_access(const std::string& id, app_core::models::AiAccess level) override;
  Task<void> set_ai_access_and_wait(const std::string& id, app_core::models::AiAccess level) override;
  void set_reminder(const std::string& id, const std::optional<app_core::models::ItemReminder>& reminder) override;
  Task<void> mark_reminder_done(const std::string& id) override;
  Task<void> record_use(const std::string& id) override;
  Task<base::SecretBytes> read_attachment(const std::string& id, const std::string& attachment_id) override;
  Task<app_core::models::AttachmentMeta> add_attachment(const std::string& id, base::SecretBytes bytes,
                                                        const std::string& file_name,
                                                        const std::string& mime_type) override;
  Task<void> remove_attachment(const std::string& id, const std::string& attachment_id) override;
  Task<void> move_item(const std::string& id, const std::string& target_vault_id) override;
  Task<app_core::services::BackupStats> export_encrypted_backup(const std::string& path,
                                                                const base::SecretString& password) override;
  Task<app_core::services::BackupStats> import_encrypted_backup(const std::string& path,
                                                                const base::SecretString& password) override;

  Task<std::vector<app_core::models::ItemHistoryEntry>> list_history(const std::string& id) override;
  Task<app_core::models::VaultItemPtr> get_history_detail(const std::string& id, std::int64_t version,
                                                          const std::optional<std::string>& alt) override;
  Task<app_core::models::VaultItemPtr> restore_version(const std::string& id, std::int64_t version,
                                                       const std::optional<std::string>& alt) override;
  Task<std::vector<app_core::models::AiAccessEntry>> ai_access_log() override;
  Task<std::vector<app_core::models::AiTempGrant>> ai_temp_grants() override;
  Task<void> revoke_ai_temp_grant(const std::string& item_id, const std::string& client) override;
  Task<void> revoke_all_ai_temp_grants() override;
  Task<std::vector<app_core::models::AllowedBrowserExtension>> allowed_browser_extensions() override;
  Task<void> revoke_browser_extension(const std::string& browser, const std::string& extension) override;
  Task<std::optional<app_core::models::ResolvedStage>> resolve_project_stage(const std::string& id,
                                                                             const std::string& stage) override;

  // Also while only the first screen of the list is shown.
  bool still_loading() const override { return loading_; }

  // For tests: the derived facts and the refresh count.
  const DerivedMap& derived() const noexcept { return *derived_; }
  std::uint64_t generation() const noexcept { return generation_; }
  // How many list reloads were started (the import benchmark counts them).
  std::uint64_t load_count() const noexcept { return load_count_; }
  // Completes when the derived refresh running now (if any) has ended.
  Task<void> derived_settled();

 private:
  using Detail = bridge::ItemDetail;
  using Facts = bridge::ItemFactsDto;
  // Takes one batch; answers whether to go on.
  using DetailSink = std::function<bridge::Future<bool>(std::vector<Detail>)>;
  using FactsSink = std::function<bridge::Future<bool>(std::vector<Facts>)>;
  // Asks for one slice of a vault's ids and gives the answer to a sink:
  // whether to go on, or the call's failure.
  using BatchStep =
      std::function<bridge::Future<bool>(const std::optional<std::string>& vault, const std::vector<std::string>& ids)>;
  struct Group {
    std::optional<std::string> vault{};
    std::vector<std::string> ids{};
  };
  // One item's background mutations, run one after another.
  struct QueuedMutation {
    std::function<bridge::Future<void>(std::uint32_t version)> call;
    std::function<void()> ended;  // after the write and the reload behind it
  };
  struct ItemQueue {
    std::deque<QueuedMutation> waiting{};
    bool running = false;
    std::optional<std::uint32_t> replied_version{};
  };

  Task<void> load();
  // The list to show and the vault it is of.
  struct Listing;
  bridge::Future<Listing> list_shown();
  // The item as its vault gave it, with that vault noted for its calls.
  app_core::models::VaultItemPtr from_vault(app_core::models::VaultItem item, const std::optional<std::string>& vault);
  // The same, as the held object when the list shown holds it unchanged.
  app_core::models::VaultItemPtr listed_from_vault(app_core::models::VaultItem item,
                                                   const std::optional<std::string>& vault);
  // listed_from_vault of each, in order.
  std::vector<app_core::models::VaultItemPtr> listed_from_vault(std::vector<bridge::ItemSummary> summaries,
                                                                const std::optional<std::string>& vault);
  // A long list is made into items off the store's thread, then published
  // as load's answer unless a lock or a newer list came meanwhile.
  void list_off_thread(std::vector<bridge::ItemSummary> summaries, std::optional<std::string> vault,
                       std::uint64_t ticket, app_core::async::Promise<void, app_core::services::ServiceError> done);
  void publish_listed(std::uint64_t ticket, std::vector<app_core::models::VaultItemPtr> items, Beside beside);
  void note_listed_vaults(const std::vector<app_core::models::VaultItemPtr>& items);
  void note_vault(app_core::models::VaultItem& item, const std::optional<std::string>& vault);
  // Where a new item goes: the vault it names, else the vault shown.
  std::optional<std::string> vault_for_new(const app_core::models::VaultItem& item) const;
  // A refusal for being locked is a lost session only for a call asked in
  // the present one (`asked` is `session_` when the call was made), and
  // only while it is not the one a lock began.
  void note_error(const bridge::CallError& error, std::uint64_t asked);
  std::optional<std::string> vault_of(const std::string& id) const;
  void show_first_screen(std::uint64_t ticket, std::uint64_t asked);
  void refresh_derived();
  // The same once the list published now has been painted.
  void refresh_derived_after_paint();
  void derived_refresh_ended(bool bulk);
  // The version and change time of the listed item each derived entry was
  // read for: a reload reads again only the items whose stamp moved.
  struct DerivedStamp {
    std::int64_t version = 0;
    std::int64_t updated_at = 0;
    friend bool operator==(const DerivedStamp&, const DerivedStamp&) = default;
  };
  struct DerivedTable {
    DerivedMap derived;
    std::unordered_map<std::string, DerivedStamp> stamps;
  };
  // What installing a table needs of its whole, worked out away from the
  // window's thread for a long list.
  struct DerivedWorkedOut {
    bool unchanged = false;
    std::shared_ptr<const std::set<std::string>> reused{};
    app_core::models::ItemList counted{};  // the list the counts are of
    std::optional<app_core::services::ItemCounts> counts{};
  };
  struct DerivedLook;
  void look_further(std::shared_ptr<DerivedLook> look);
  void read_stale_details(std::shared_ptr<DerivedLook> look);
  // Installs the table, then runs `ended`.
  void install_derived(std::uint64_t number, std::uint64_t epoch, std::shared_ptr<DerivedTable> table,
                       std::function<void()> ended);
  void install_worked_out(std::uint64_t number, std::shared_ptr<DerivedTable> table, DerivedWorkedOut worked_out);
  FactsTaken take_facts() const;
  // On the listing thread (the test's, when it runs listings).
  void run_listing(std::function<void()> work);
  bridge::Future<void> detail_batches(std::vector<Group> groups, DetailSink sink);
  bridge::Future<void> facts_batches(std::vector<Group> groups, FactsSink sink);
  bridge::Future<void> batches(std::vector<Group> groups, std::size_t slice, BatchStep step);
  template <class Record>
  bridge::Future<bool> sunk(bridge::Future<std::vector<Record>> call,
                            const std::function<bridge::Future<bool>(std::vector<Record>)>& sink);
  void next_batch(std::shared_ptr<BatchRun> run);
  std::vector<Group> group_by_vault(const std::vector<app_core::models::VaultItemPtr>& items) const;
  void add_to_group(std::vector<Group>& groups, const app_core::models::VaultItem& item) const;
  bridge::Future<void> wait_detail_fetches_idle();
  void end_detail_fetch();
  void release_after_paint();
  const std::set<std::string>& reused_hash_ids() const;
  const ItemDerived* derived_of(const std::string& id) const;

  void run_mutation(std::function<bridge::Future<void>()> call);
  void finish_mutation(bridge::Future<void> call, std::function<void()> ended = {});
  void queue_versioned(const std::string& id,
                       std::function<bridge::Future<bridge::ItemSummary>(std::uint32_t version)> call,
                       std::function<void()> ended = {});
  void run_next_queued(const std::string& id);
  void save_attempt(std::shared_ptr<SaveState> save);

  Api& api_;
  FfiVaultCallbacks callbacks_;
  QObject guard_;  // futures of a destroyed store call back nothing
  // Shared with the listings being made off the store's thread.
  std::shared_ptr<const app_core::services::WatchtowerFlagSets> sets_ =
      std::make_shared<const app_core::services::WatchtowerFlagSets>();
  std::shared_ptr<const DerivedMap> derived_ = std::make_shared<const DerivedMap>();
  std::unordered_map<std::string, DerivedStamp> derived_stamps_{};  // beside derived_
  std::uint64_t derived_installs_ = 0;                              // moves whenever derived_ is replaced
  bool loading_ = true;                                             // no list since the start or the last lock
  std::uint64_t generation_ = 0;
  std::uint64_t load_count_ = 0;
  ItemVaults item_vaults_{};
  std::optional<std::string> listed_vault_{};  // the vault of the list shown, when one vault's
  // The list call whose answer was published last: an older call that
  // answers after a newer one (the bridge runs calls side by side) would
  // publish the vault as it was before, dropping a just-saved item.
  std::uint64_t load_published_ = 0;
  mutable std::shared_ptr<const std::set<std::string>> reused_cache_{};
  mutable std::optional<std::uint64_t> reused_cache_generation_{};
  int detail_fetches_in_flight_ = 0;
  std::vector<bridge::Promise<void>> detail_fetches_idle_{};
  std::uint64_t refreshes_started_ = 0;
  std::uint64_t refresh_installed_ = 0;
  std::uint64_t lock_epoch_ = 0;
  // Bumped at each lock and at the first list after it (the unlock's).
  std::uint64_t session_ = 0;
  std::uint64_t locked_session_ = 0;  // the one the last lock began: nothing is unlocked in it
  int refreshes_running_ = 0;
  bool bulk_read_ended_ = false;      // a bulk refresh ended while others ran
  bool derived_refresh_due_ = false;  // one is waiting for the list's paint
  std::vector<app_core::async::Promise<void, app_core::services::ServiceError>> derived_waiters_{};
  std::map<std::string, ItemQueue> queues_{};
  // Made at the first long list; it ends (its running conversion posts to
  // `guard_`, which still stands) before the rest goes.
  std::unique_ptr<ListingWorker> listing_worker_{};
  // Last, so that its running pass ends before the rest goes.
  base::FreeMemoryReleaser free_memory_{};
};

}  // namespace apps::orbalen::services
