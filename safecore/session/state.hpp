// The core's process state: the unlocked account, one session per unlocked
// vault, the active vault id and the AI access gate, each behind its own
// lock. Where several are held together the order is account, sessions,
// active vault, open vaults; the AI grant lock is always released before
// another is taken. Locking and unlocking hold the lock change before any of
// them.
//
// The ids of the open sessions are kept again beside the session map, under
// a lock of their own and changed together with the map, so that the UI's
// lock-state poll never waits behind an operation holding the sessions lock
// (a large import holds it for seconds).
//
// Every operation on an unlocked vault goes through with_session:
//   1. the access rule (AccessGate::access_allowed); no: NotUnlocked
//   2. the sessions lock
//   3. the vault's session; none: NotUnlocked
//   4. the operation, still under the lock; a VaultError becomes an FfiError
//   5. release, return
// A poisoned lock aborts the call (Aborted, never an FfiError).
#pragma once

#include <map>
#include <set>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "crypto_core/account.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/l10n/reply_language.hpp"
#include "safecore/lock/guarded.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/session/access.hpp"
#include "safecore/session/ai_grant.hpp"
#include "safecore/session/background_upkeep.hpp"
#include "safecore/session/data_folder_lock.hpp"
#include "safecore/session/index_warmer.hpp"
#include "safecore/session/manifest_prereader.hpp"
#include "safecore/session/session.hpp"
#include "safecore/trash/trash_remover.hpp"
#include "vault_core/error.hpp"

namespace safecore::session {

// What the subsystems that own temporary AI grants and the relay do when
// the user's unlock ends an AI access grant. Empty until they exist.
struct GrantEndHooks {
  std::function<void()> revoke_temporary_grants;
  std::function<void(AiAccessGrant ended, std::string_view reason)> note_grant_ended;
};

class CoreState;

// What later subsystems do last in every successful unlock (the AI inbox
// carries out requests queued while locked); its outcome is not examined.
// Empty until they exist.
struct UnlockHooks {
  std::function<void(CoreState& state)> after_unlock;
};

inline CoreFailure to_core_failure(vault_core::VaultError error) { return FfiError::from_core_error(std::move(error)); }
inline CoreFailure to_core_failure(FfiError error) { return error; }
inline CoreFailure to_core_failure(CoreFailure failure) { return failure; }

class CoreState {
 public:
  explicit CoreState(const Clock& clock = system_clocks(), GrantEndHooks hooks = {}, UnlockHooks unlock_hooks = {});

  // The clock every session of this state stamps its times on.
  const Clock& clock() const noexcept { return gate_.clock(); }
  CoreState(const CoreState&) = delete;
  CoreState& operator=(const CoreState&) = delete;

  AccessGate& gate() noexcept { return gate_; }
  const UnlockHooks& unlock_hooks() const noexcept { return unlock_hooks_; }

  // The language of bilingual replies (Chinese until the UI sets its own);
  // set_chinese on it is the setter the UI's language change reaches.
  l10n::ReplyLanguage& reply_language() noexcept { return reply_language_; }
  const l10n::ReplyLanguage& reply_language() const noexcept { return reply_language_; }

  // ---- The session access rule. `operation(Session&)` returns
  // std::expected<T, E> with E a VaultError, an FfiError or a CoreFailure.
  template <class Operation>
  auto with_session(std::string_view vault_id, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type>;
  // An absent id means the active vault, resolved before the sessions lock.
  template <class Operation>
  auto with_session_or_active(std::optional<std::string_view> vault_id, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type>;
  // Every open session under one hold of the sessions lock, in ascending
  // vault-id order: the access rule, then NotUnlocked when none is open.
  // `operation(SessionMap&)` returns std::expected<T, E> as above.
  template <class Operation>
  auto with_every_session(Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, SessionMap&>::value_type>;
  // The same for calls that need a vault's whole index (deep search, page
  // lookups, listings with account names): a warming still under way stands
  // aside while the call reads what it has not read yet
  // (IndexWarmer::catch_up), so the call never waits for the warming,
  // nothing is read twice and no lock waits behind a whole cold read.
  template <class Operation>
  auto with_warm_session_or_active(IndexNeed need, std::optional<std::string_view> vault_id, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type>;
  template <class Operation>
  auto with_every_warm_session(IndexNeed need, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, SessionMap&>::value_type>;

  // ---- Sessions (no access check: the callers are unlock, lock and the
  // operations that rebuild vaults).
  // Replaces (and wipes) a session already stored under the id.
  std::expected<void, Aborted> insert_session(std::string vault_id, Session session);
  std::expected<std::optional<Session>, Aborted> take_session(std::string_view vault_id);
  // Nothing happens for an unknown id.
  std::expected<void, Aborted> close_session(std::string_view vault_id);

  // ---- The account.
  // Unlocking at the keyboard ends an AI access grant ("unlocked_here"),
  // unless this thread is opening the vaults for that grant; then the
  // account replaces (and wipes) the one stored before.
  std::expected<void, Aborted> set_account(crypto_core::UnlockedAccount account);
  std::expected<bool, Aborted> account_unlocked();
  // Runs `use` on the unlocked account under the account lock (no other
  // lock may be taken inside). False, without running it, when locked.
  std::expected<bool, Aborted> use_account(const std::function<void(const crypto_core::UnlockedAccount&)>& use);
  // An account and no AI access grant in force.
  std::expected<bool, Aborted> unlocked_by_user();
  // New keys for a vault, wrapped under the account key. NotUnlocked when
  // the caller may not use the vault or no account is unlocked.
  CoreResult<crypto_core::account::VaultKeyMaterial> generate_vault_keys();

  // ---- The active vault ("default" when none is stored); survives locking.
  std::expected<std::string, Aborted> current_vault_id();
  // `vault_id` when given, else the active vault's.
  std::expected<std::string, Aborted> vault_id_or_active(std::optional<std::string_view> vault_id);
  std::expected<void, Aborted> set_active_vault_id(std::string vault_id);
  // The caller may use the vault and the active vault has a session. Never
  // waits for the sessions lock.
  std::expected<bool, Aborted> is_unlocked();

  // ---- Vaults the last unlock left out, by folder name, each with the kind
  // of error that stopped it (the registry shows them as unreadable).
  std::expected<void, Aborted> set_unreadable_vaults(std::map<std::string, std::string> kinds);
  std::expected<std::optional<std::string>, Aborted> unreadable_kind(std::string_view vault_id);
  // One more, found by the upkeep after the unlock; a kind noted before stays.
  std::expected<void, Aborted> note_unreadable_vault(std::string vault_id, std::string kind);
  // ---- Vaults where the last unlock took back an import or restore that a
  // stop cut short, by folder name, each with how many items went.
  std::expected<void, Aborted> set_imports_taken_back(std::map<std::string, std::uint32_t> counts);
  std::expected<std::optional<std::uint32_t>, Aborted> import_taken_back(std::string_view vault_id);

  // ---- Locking. Ends the AI access grant in force, if any, and tells the
  // relay why.
  std::expected<void, Aborted> end_ai_grant(std::string_view reason);
  // Each takes its state out and drops it (every key wiped) even behind a
  // poisoned lock, then reports the poisoning: a failed holder elsewhere
  // must never leave keys in memory once the user has locked.
  std::expected<void, Aborted> drop_account();
  // What each session's index read of its item files is kept, sealed under
  // the vault's own keys (ItemListing::seal_index_texts), for the next
  // warming of the vault: an unlock that finds nothing changed reads no
  // item file again.
  std::expected<void, Aborted> drop_sessions();
  // The sealed index the last lock kept of the vault, taken (none after).
  std::optional<vault_core::manager::KeptIndex> take_kept_index(std::string_view vault_id);
  // True the first time in an unlock that the vault's kept index is asked
  // for: only then is it taken, from memory or else from its file. A lock
  // writes the file of each vault whose index was given its kept texts
  // this way (one that never was would write less than the file holds).
  bool first_ask_for_kept_index(std::string_view vault_id);

  // ---- The whole state. Taking leaves the state locked (no account, no
  // sessions) until it is restored.
  std::expected<ProcessState, Aborted> take_state();
  std::expected<void, Aborted> restore_state(ProcessState state);

  // ---- Key rotation. One runs at a time: false when another is running.
  bool begin_rotation() noexcept;
  void end_rotation() noexcept;
  // From the start of a rotation's staging until it has committed or rolled
  // back, item writes are refused: a change made to a live vault folder then
  // would be lost when its staged copy replaces it. The mark changes under
  // the sessions lock, so a write (which holds that lock throughout) has
  // either finished before staging starts or sees the mark.
  std::expected<void, Aborted> refuse_item_writes(bool refused);
  bool item_writes_refused() const noexcept { return item_writes_refused_.load(); }
  // with_session and with_session_or_active for operations that change a
  // vault's items: while writes are refused, Unavailable rotation_in_progress_text.
  template <class Operation>
  auto with_writable_session(std::string_view vault_id, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type>;
  template <class Operation>
  auto with_writable_session_or_active(std::optional<std::string_view> vault_id, Operation&& operation)
      -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type>;

  // ---- The data folder's lock: held from an unlock until the lock.
  DataFolderLock& data_folder_lock() noexcept { return data_folder_lock_; }

  // ---- Empties data directories' trash (folders a rotation replaced) off
  // the caller's thread; destroying the state stops and joins it.
  trash::TrashRemover& trash_remover() noexcept { return trash_remover_; }

  // ---- The first pause before a remote store tries a transient failure
  // again (each later pause doubles it). Tests whose servers fail on purpose
  // shorten it; the number of tries stays.
  std::chrono::milliseconds store_retry_first_pause() const noexcept {
    return std::chrono::milliseconds(store_retry_first_pause_ms_.load());
  }
  void set_store_retry_first_pause(std::chrono::milliseconds pause) noexcept {
    store_retry_first_pause_ms_.store(pause.count());
  }

  // ---- Reads what searches and page lookups need into each vault's index
  // after an unlock, off the caller's thread (only when switched on).
  IndexWarmer& index_warmer() noexcept { return index_warmer_; }
  // ---- Keeps the vaults an unlock opened up once their first rows are
  // served (only when switched on; otherwise the unlock does it itself).
  BackgroundUpkeep& background_upkeep() noexcept { return background_upkeep_; }
  // ---- Reads the vaults' manifests while locked, for the next unlock (only
  // when switched on).
  ManifestPrereader& manifest_prereader() noexcept { return manifest_prereader_; }
  // The first rows after an unlock are shown: the warming and the upkeep
  // it left may start.
  void first_rows_shown();
  // Whether the window says when its first rows are drawn, by starting its
  // own upkeep then (otherwise the first listing stands for them): its rows
  // are made and drawn well after the listing is answered, and a warming
  // or an upkeep started meanwhile would keep them waiting.
  void set_rows_told_by_window(bool told) noexcept { rows_told_by_window_.store(told); }
  bool rows_told_by_window() const noexcept { return rows_told_by_window_.load(); }
  // The program is ending: the state's own workers (index warming, upkeep,
  // reading ahead, trash emptying) stop between two steps and are joined, and start no more.
  void stop_background_work();
  // Blocks while calls wait for the sessions: the warming lets them go first.
  void let_waiting_calls_in() const noexcept { sessions_.wait_while_takers_wait(); }

  // ---- One lock or unlock at a time. Each unlock (from taking the data
  // folder until its sessions are open) and each lock (all of its steps)
  // holds it throughout. The bridge runs calls side by side: a lock that
  // waits for an upkeep to end would otherwise drop the sessions of the
  // unlock asked for after it, and let the data folder go under it. An
  // unlock that fails locks again on the same thread, inside its own hold.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> hold_lock_change();
  // Locks asked for by a caller (the app, the command line, the relay),
  // counted under that hold. Work that holds the unlocked state aside for a
  // while (a data folder swap) gives it back only when none came meanwhile:
  // the user who locked stays locked.
  void count_asked_lock() noexcept { locks_asked_.fetch_add(1); }
  std::uint64_t locks_asked() const noexcept { return locks_asked_.load(); }
  // Tests: how many threads wait for the hold now.
  int lock_changes_waiting() const noexcept { return lock_changes_waiting_.load(); }

 private:
  template <class Operation>
  auto unless_writes_refused(Operation& operation);
  // Called with the sessions lock held, after the map changed.
  std::expected<void, Aborted> note_open_vaults(const SessionMap& sessions);

  AccessGate gate_;
  GrantEndHooks hooks_;
  UnlockHooks unlock_hooks_;
  l10n::ReplyLanguage reply_language_;
  lock::Guarded<std::optional<base::LockedBox<crypto_core::UnlockedAccount>>> account_;
  lock::Guarded<SessionMap> sessions_;
  lock::Guarded<std::string> active_vault_;
  lock::Guarded<std::set<std::string, std::less<>>> open_vaults_;  // the ids of sessions_
  lock::Guarded<std::map<std::string, std::string, std::less<>>> unreadable_vaults_;
  lock::Guarded<std::map<std::string, std::uint32_t, std::less<>>> imports_taken_back_;
  // Sealed indexes kept across a lock, by vault id: opened only with the vault's keys.
  // Its own mutex, held alone and never across another lock.
  lock::Mutex kept_indexes_mutex_;
  std::map<std::string, vault_core::manager::KeptIndex, std::less<>> kept_indexes_ GUARDED_BY(kept_indexes_mutex_);
  std::set<std::string, std::less<>> kept_indexes_asked_ GUARDED_BY(kept_indexes_mutex_);
  std::atomic<bool> rotation_running_{false};
  std::atomic<bool> item_writes_refused_{false};  // changed under the sessions lock
  std::atomic<bool> rows_told_by_window_{false};
  std::atomic<std::chrono::milliseconds::rep> store_retry_first_pause_ms_{150};
  std::recursive_mutex lock_change_;
  std::atomic<int> lock_changes_waiting_{0};
  std::atomic<std::uint64_t> locks_asked_{0};
  trash::TrashRemover trash_remover_;
  DataFolderLock data_folder_lock_;
  BackgroundUpkeep background_upkeep_;
  ManifestPrereader manifest_prereader_;
  IndexWarmer index_warmer_;  // last: its worker stops first
};

inline constexpr std::string_view rotation_in_progress_text =
    "a key rotation is in progress; try again when it has finished";

// The state of this process, made at first use and never destroyed, so no
// static destructor can race a worker still using it. Assembled with its
// hooks above the subsystems they reach (api/process_state.cpp).
CoreState& core_state() noexcept;

// A handle over a vault folder before its keys are at hand: NotFound unless
// the folder holds "vault.json". Nothing else is read.
vault_core::VaultResult<vault_core::manager::VaultManager> vault_folder_handle(const std::filesystem::path& folder,
                                                                               const Clock& clock = system_clocks());

// ---- template definitions ----

template <class Operation>
auto CoreState::with_session(std::string_view vault_id, Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
  using Value = typename std::invoke_result_t<Operation, Session&>::value_type;
  auto allowed = gate_.access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  auto sessions = sessions_.lock();
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  auto found = (*sessions)->find(vault_id);
  if (found == (*sessions)->end()) return std::unexpected(FfiError::NotUnlocked{});
  auto result = std::invoke(std::forward<Operation>(operation), found->second);
  if (!result) return std::unexpected(to_core_failure(std::move(result.error())));
  if constexpr (std::is_void_v<Value>)
    return {};
  else
    return std::move(*result);
}

template <class Operation>
auto CoreState::with_session_or_active(std::optional<std::string_view> vault_id, Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
  auto id = vault_id_or_active(vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return with_session(*id, std::forward<Operation>(operation));
}

template <class Operation>
auto CoreState::with_warm_session_or_active(IndexNeed need, std::optional<std::string_view> vault_id,
                                            Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
  auto id = vault_id_or_active(vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto caught_up = index_warmer_.catch_up(*this, *id, need);
  if (!caught_up) return std::unexpected(std::move(caught_up.error()));
  return with_session(*id, std::forward<Operation>(operation));
}

template <class Operation>
auto CoreState::with_every_warm_session(IndexNeed need, Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, SessionMap&>::value_type> {
  auto caught_up = index_warmer_.catch_up(*this, std::nullopt, need);
  if (!caught_up) return std::unexpected(std::move(caught_up.error()));
  return with_every_session(std::forward<Operation>(operation));
}

template <class Operation>
auto CoreState::unless_writes_refused(Operation& operation) {
  return [this,
          &operation](Session& session) -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
    using Value = typename std::invoke_result_t<Operation, Session&>::value_type;
    if (item_writes_refused_.load())
      return std::unexpected(FfiError::Unavailable{std::string(rotation_in_progress_text)});
    auto result = std::invoke(operation, session);
    if (!result) return std::unexpected(to_core_failure(std::move(result.error())));
    if constexpr (std::is_void_v<Value>)
      return {};
    else
      return std::move(*result);
  };
}

template <class Operation>
auto CoreState::with_writable_session(std::string_view vault_id, Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
  return with_session(vault_id, unless_writes_refused(operation));
}

template <class Operation>
auto CoreState::with_writable_session_or_active(std::optional<std::string_view> vault_id, Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, Session&>::value_type> {
  return with_session_or_active(vault_id, unless_writes_refused(operation));
}

template <class Operation>
auto CoreState::with_every_session(Operation&& operation)
    -> CoreResult<typename std::invoke_result_t<Operation, SessionMap&>::value_type> {
  using Value = typename std::invoke_result_t<Operation, SessionMap&>::value_type;
  auto allowed = gate_.access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  auto sessions = sessions_.lock();
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  if ((*sessions)->empty()) return std::unexpected(FfiError::NotUnlocked{});
  auto result = std::invoke(std::forward<Operation>(operation), **sessions);
  if (!result) return std::unexpected(to_core_failure(std::move(result.error())));
  if constexpr (std::is_void_v<Value>)
    return {};
  else
    return std::move(*result);
}

}  // namespace safecore::session
