/*
 * Moves the account, the sessions and the active vault id in and out of guarded state, and reports
 * a poisoned lock as Aborted. Storing, replacing and dropping share one pattern: the old value
 * goes into a local that outlives the guard, so keys are wiped after that lock is released. The
 * methods here that change the session map refresh the open ids before letting the sessions lock
 * go, which lets is_unlocked answer from those ids alone. drop_sessions seals the vaults' indexes
 * on the way out, and take_kept_index hands such a copy to a later unlock.
 */
#include "safecore/session/state.hpp"

#include <map>

#include "safecore/session/caller.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/manager/kept_files.hpp"

namespace safecore::session {

namespace {

// The first four ranks are for locks that may be held together, in the order account, sessions,
// active vault, open vaults. The two solitary ones are taken with no other lock of this state
// held.
constexpr lock::LockInfo account_lock{"account", "account mutex poisoned", lock::Rank::account};
constexpr lock::LockInfo sessions_lock{"sessions", "sessions mutex poisoned", lock::Rank::sessions};
constexpr lock::LockInfo active_vault_lock{"active_vault", "active_vault mutex poisoned", lock::Rank::active_vault};
constexpr lock::LockInfo open_vaults_lock{"open_vaults", "open_vaults mutex poisoned", lock::Rank::open_vaults};
constexpr lock::LockInfo unreadable_vaults_lock{"unreadable_vaults", "unreadable_vaults mutex poisoned",
                                                lock::Rank::solitary};
constexpr lock::LockInfo imports_taken_back_lock{"imports_taken_back", "imports_taken_back mutex poisoned",
                                                 lock::Rank::solitary};

// The fallback is applied on reading only: the stored id stays empty until set_active_vault_id or
// restore_state writes one.
std::string stored_or_default(const std::string& active) {
  return active.empty() ? std::string(vaults::default_vault_id) : active;
}

}  // namespace

// The clock goes to the gate alone; clock() reads it back from there.
CoreState::CoreState(const Clock& clock, GrantEndHooks hooks, UnlockHooks unlock_hooks)
    : gate_(clock),
      hooks_(std::move(hooks)),
      unlock_hooks_(std::move(unlock_hooks)),
      account_(account_lock),
      sessions_(sessions_lock),
      active_vault_(active_vault_lock),
      open_vaults_(open_vaults_lock),
      unreadable_vaults_(unreadable_vaults_lock),
      imports_taken_back_(imports_taken_back_lock) {}

std::expected<void, Aborted> CoreState::set_unreadable_vaults(std::map<std::string, std::string> kinds) {
  auto unreadable = unreadable_vaults_.lock();
  if (!unreadable) return std::unexpected(std::move(unreadable.error()));
  (*unreadable)->clear();
  // The member map uses a transparent comparator, which makes it a different type from the
  // argument, so entries are moved over one by one. The ids are copied, as map keys are const.
  for (auto& [id, kind] : kinds) (*unreadable)->emplace(id, std::move(kind));
  return {};
}

// Three answers: Aborted for a poisoned lock, an empty optional for a vault not noted, and
// otherwise a copy of the kind, which stays valid after the lock is released.
std::expected<std::optional<std::string>, Aborted> CoreState::unreadable_kind(std::string_view vault_id) {
  auto unreadable = unreadable_vaults_.lock();
  if (!unreadable) return std::unexpected(std::move(unreadable.error()));
  auto found = (*unreadable)->find(vault_id);
  if (found == (*unreadable)->end()) return std::optional<std::string>{};
  return std::optional<std::string>(found->second);
}

std::expected<void, Aborted> CoreState::note_unreadable_vault(std::string vault_id, std::string kind) {
  auto unreadable = unreadable_vaults_.lock();
  if (!unreadable) return std::unexpected(std::move(unreadable.error()));
  (*unreadable)->emplace(std::move(vault_id), std::move(kind));
  return {};
}

// Replaces the whole set, so a vault noted by an earlier unlock and absent from these counts has
// no entry afterwards.
std::expected<void, Aborted> CoreState::set_imports_taken_back(std::map<std::string, std::uint32_t> counts) {
  auto taken = imports_taken_back_.lock();
  if (!taken) return std::unexpected(std::move(taken.error()));
  (*taken)->clear();
  for (const auto& [id, count] : counts) (*taken)->emplace(id, count);
  return {};
}

std::expected<std::optional<std::uint32_t>, Aborted> CoreState::import_taken_back(std::string_view vault_id) {
  auto taken = imports_taken_back_.lock();
  if (!taken) return std::unexpected(std::move(taken.error()));
  // A vault without an entry gives an empty optional, which differs from an entry whose count is
  // 0.
  auto found = (*taken)->find(vault_id);
  if (found == (*taken)->end()) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>(found->second);
}

std::expected<void, Aborted> CoreState::note_open_vaults(const SessionMap& sessions) {
  auto open = open_vaults_.lock();
  if (!open) return std::unexpected(std::move(open.error()));
  (*open)->clear();
  // Map and set sort ids the same way, so each id belongs at the end and the hint spares a search.
  // With sessions \"default\" and \"v_a\", the set becomes exactly those two, whatever it held
  // before.
  for (const auto& entry : sessions) (*open)->insert((*open)->end(), entry.first);
  return {};
}

std::expected<void, Aborted> CoreState::insert_session(std::string vault_id, Session session) {
  // Declared outside the block so that a replaced session, keys included, is destroyed only after
  // the sessions lock is released.
  std::optional<Session> replaced;
  {
    auto sessions = sessions_.lock();
    if (!sessions) return std::unexpected(std::move(sessions.error()));
    // try_emplace leaves its arguments unmoved when the id is already present. That is what allows
    // the session to be moved again below, into the existing entry; plain emplace gives no such
    // guarantee.
    auto [it, inserted] = (*sessions)->try_emplace(std::move(vault_id), std::move(session));
    if (!inserted) {
      replaced.emplace(std::move(it->second));
      it->second = std::move(session);
    }
    if (auto noted = note_open_vaults(**sessions); !noted) return noted;
  }
  return {};
}

std::expected<std::optional<Session>, Aborted> CoreState::take_session(std::string_view vault_id) {
  std::optional<Session> taken;
  {
    auto sessions = sessions_.lock();
    if (!sessions) return std::unexpected(std::move(sessions.error()));
    auto found = (*sessions)->find(vault_id);
    if (found == (*sessions)->end()) return taken;
    // Extracting the node removes the entry and gives access to its session for moving. From here
    // the caller owns the keys, and they live as long as the returned value does.
    taken = std::move((*sessions)->extract(found).mapped());
    if (auto noted = note_open_vaults(**sessions); !noted) return std::unexpected(std::move(noted.error()));
  }
  // Its warming ends with it: nothing waits for a part of a vault not open.
  index_warmer_.forget(vault_id);
  return taken;
}

std::expected<void, Aborted> CoreState::close_session(std::string_view vault_id) {
  // The taken session is a local here, so it is destroyed on return, after take_session has
  // released the sessions lock. An unknown id gives an empty optional and counts as success.
  auto taken = take_session(vault_id);
  if (!taken) return std::unexpected(std::move(taken.error()));
  return {};
}

std::expected<void, Aborted> CoreState::set_account(crypto_core::UnlockedAccount account) {
  if (!acting_for_grant()) {
    // The grant is ended before the account lock is taken, and the hooks run with neither lock of
    // this state held. An empty optional back means there was no grant to end, so no hook runs.
    // Either hook may be an empty std::function, and calling one would throw, hence the tests.
    auto ended = gate_.exchange_ai_grant(std::nullopt);
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended) {
      if (hooks_.revoke_temporary_grants) hooks_.revoke_temporary_grants();
      if (hooks_.note_grant_ended) hooks_.note_grant_ended(std::move(**ended), "unlocked_here");
    }
  }
  std::optional<base::LockedBox<crypto_core::UnlockedAccount>> previous;
  // Boxed before the lock is taken, leaving just an exchange to do under it; the account stored
  // before moves to previous and is destroyed after the release.
  base::LockedBox<crypto_core::UnlockedAccount> boxed(std::move(account));
  {
    auto stored = account_.lock();
    if (!stored) return std::unexpected(std::move(stored.error()));
    previous = std::exchange(**stored, std::move(boxed));
  }
  return {};
}

std::expected<bool, Aborted> CoreState::account_unlocked() {
  auto stored = account_.lock();
  if (!stored) return std::unexpected(std::move(stored.error()));
  return (*stored)->has_value();
}

std::expected<bool, Aborted> CoreState::use_account(
    const std::function<void(const crypto_core::UnlockedAccount&)>& use) {
  auto stored = account_.lock();
  if (!stored) return std::unexpected(std::move(stored.error()));
  // Tests the optional inside the guard, that is, whether an account is stored; the test above was
  // about the lock itself.
  if (!**stored) return false;
  use(***stored);
  return true;
}

std::expected<bool, Aborted> CoreState::unlocked_by_user() {
  auto unlocked = account_unlocked();
  // Passes on both an error and a plain false. The account lock is already released here, so it is
  // not held while the gate is asked about the grant.
  if (!unlocked || !*unlocked) return unlocked;
  auto in_force = gate_.grant_in_force();
  if (!in_force) return std::unexpected(std::move(in_force.error()));
  return !*in_force;
}

CoreResult<crypto_core::account::VaultKeyMaterial> CoreState::generate_vault_keys() {
  // The checks run from the access rule to the rotation to the account, and the first to fail
  // decides the error. With access allowed, a rotation running and no account stored, the answer
  // is therefore Unavailable, not NotUnlocked.
  auto allowed = gate_.access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  // Keys wrapped under the account key a running rotation is replacing would open nothing after it.
  if (rotation_running_.load()) return std::unexpected(FfiError::Unavailable{std::string(rotation_in_progress_text)});
  // Held until the new keys are wrapped, so the account cannot be dropped or replaced while its
  // key is in use.
  auto stored = account_.lock();
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!**stored) return std::unexpected(FfiError::NotUnlocked{});
  auto material = crypto_core::account::create_vault_keys(***stored);
  if (!material) return std::unexpected(FfiError::from_crypto_error(material.error()));
  return std::move(*material);
}

std::expected<std::string, Aborted> CoreState::current_vault_id() {
  auto active = active_vault_.lock();
  if (!active) return std::unexpected(std::move(active.error()));
  return stored_or_default(**active);
}

std::expected<std::string, Aborted> CoreState::vault_id_or_active(std::optional<std::string_view> vault_id) {
  // A given id is returned as it stands, with no check that such a vault exists or is open; the
  // later session lookup decides that.
  if (vault_id) return std::string(*vault_id);
  return current_vault_id();
}

std::expected<void, Aborted> CoreState::set_active_vault_id(std::string vault_id) {
  auto active = active_vault_.lock();
  if (!active) return std::unexpected(std::move(active.error()));
  **active = std::move(vault_id);
  return {};
}

std::expected<bool, Aborted> CoreState::is_unlocked() {
  auto allowed = gate_.access_allowed();
  // Returns an error and a refusal alike, before any lock of the vault state is touched.
  if (!allowed || !*allowed) return allowed;
  // A poisoned sessions lock fails every later session call; this answer says so too.
  if (sessions_.poisoned()) return std::unexpected(Aborted{std::string(sessions_.info().poisoned_message)});
  auto active = active_vault_.lock();
  if (!active) return std::unexpected(std::move(active.error()));
  auto open = open_vaults_.lock();
  if (!open) return std::unexpected(std::move(open.error()));
  // With no active id stored and only \"v_a\" open, the lookup is for \"default\" and the answer
  // is false, although a session exists.
  return (*open)->contains(stored_or_default(**active));
}

std::expected<void, Aborted> CoreState::end_ai_grant(std::string_view reason) {
  auto ended = gate_.exchange_ai_grant(std::nullopt);
  if (!ended) return std::unexpected(std::move(ended.error()));
  // Without a grant in force the exchange gives an empty optional and nothing is reported. Only
  // the note hook runs here; set_account is the one that also revokes temporary grants.
  if (*ended && hooks_.note_grant_ended) hooks_.note_grant_ended(std::move(**ended), reason);
  return {};
}

namespace {

// Moves the value out under the lock, whether or not it is poisoned, and
// drops it after the lock is released.
template <class T>
std::expected<void, Aborted> drop_even_if_poisoned(lock::Guarded<T>& guarded) {
  // The poisoning is noted while the lock is held but reported only after the value is out, so an
  // Aborted from here still means that the guarded value was emptied.
  bool was_poisoned = false;
  T dropped{};
  {
    auto value = guarded.lock_for_clearing();
    was_poisoned = guarded.poisoned();
    dropped = std::exchange(*value, T{});
  }
  if (was_poisoned) return std::unexpected(Aborted{std::string(guarded.info().poisoned_message)});
  return {};
}

}  // namespace

std::expected<void, Aborted> CoreState::drop_account() { return drop_even_if_poisoned(account_); }

std::expected<void, Aborted> CoreState::drop_sessions() {
  // First, so that calls waiting for the warming end now, not after its part.
  index_warmer_.cancel();
  bool was_poisoned = false;
  // Keeps the sessions alive to the end of this method: sealing needs their keys and the file
  // write needs their folders. They are destroyed on return, once every lock taken here has been
  // released.
  SessionMap dropped;
  {
    auto sessions = sessions_.lock_for_clearing();
    was_poisoned = sessions_.poisoned();
    // The open ids are cleared under the same hold, directly rather than through note_open_vaults,
    // which would give up on a poisoned lock and leave ids listed for sessions that are gone.
    dropped = std::exchange(*sessions, SessionMap{});
    (*open_vaults_.lock_for_clearing()).clear();
  }
  // After a poisoning the sessions are just dropped: no index is sealed and no file written.
  if (was_poisoned) return std::unexpected(Aborted{std::string(sessions_.info().poisoned_message)});
  // Sealed outside the sessions lock: no call waits for it. What does not
  // seal is read from the files again.
  std::map<std::string, vault_core::manager::KeptIndex, std::less<>> sealed;
  std::set<std::string, std::less<>> unchanged;
  for (auto& [id, session] : dropped) {
    const auto& listing = session.manager.listing();
    // Nothing read, taken from a scan or filed anew since the unlock: the
    // index holds what it was given back, which its file holds too.
    const auto count = [&](auto of) { return (listing.*of)(session.keys).value_or(1); };
    // A count that cannot be had is taken as 1, so doubt leads to a write. Counts of 0, 0 and 0
    // mark the vault unchanged; 0, 3 and 0, or one failed count, do not.
    if (count(&vault_core::manager::ItemListing::index_texts_read) == 0 &&
        count(&vault_core::manager::ItemListing::index_texts_taken) == 0 &&
        count(&vault_core::manager::ItemListing::index_host_builds) == 0)
      unchanged.insert(id);
    // Unchanged vaults are sealed too: take_kept_index removes the copy in memory, so the next
    // unlock needs a new one. Being unchanged spares only the file.
    if (auto kept = listing.seal_index_texts(session.keys)) sealed.emplace(id, std::move(*kept));
  }
  std::set<std::string, std::less<>> asked;
  {
    lock::MutexLock kept(kept_indexes_mutex_);
    // Emptying the set starts a new round, so the next unlock's first ask for each vault is
    // answered true again. The old set decides which files are written below.
    asked = std::exchange(kept_indexes_asked_, {});
  }
  // On disk as well, for the first unlock after a restart; the data folder
  // is still this process's.
  for (const auto& [id, blob] : sealed)
    if (asked.contains(id) && !unchanged.contains(id))
      if (auto found = dropped.find(id); found != dropped.end())
        (void)vault_core::manager::write_kept_file(found->second.manager.root(),
                                                   vault_core::manager::kept_index_file_name, blob.sealed);
  // Comes after the file writes because the blobs are moved away here. Taken a second time rather
  // than held across the writes, so the mutex is never kept during disk access. A newer blob
  // replaces an older one of the same vault.
  lock::MutexLock kept(kept_indexes_mutex_);
  for (auto& [id, blob] : sealed) kept_indexes_.insert_or_assign(id, std::move(blob));
  return {};
}

bool CoreState::first_ask_for_kept_index(std::string_view vault_id) {
  lock::MutexLock kept(kept_indexes_mutex_);
  // The insertion itself is the test: the first ask for \"default\" inserts it and gives true, and
  // a second finds it there and gives false until drop_sessions empties the set.
  return kept_indexes_asked_.emplace(vault_id).second;
}

std::optional<vault_core::manager::KeptIndex> CoreState::take_kept_index(std::string_view vault_id) {
  lock::MutexLock kept(kept_indexes_mutex_);
  auto found = kept_indexes_.find(vault_id);
  if (found == kept_indexes_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the entry.
  auto blob = std::move(found->second);
  kept_indexes_.erase(found);
  return blob;
}

std::expected<ProcessState, Aborted> CoreState::take_state() {
  ProcessState state;
  auto account = account_.lock();
  if (!account) return std::unexpected(std::move(account.error()));
  auto sessions = sessions_.lock();
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  auto active = active_vault_.lock();
  if (!active) return std::unexpected(std::move(active.error()));
  // Nothing is moved until all three locks are held, so a poisoned one returns with the state
  // still whole, and no other thread can see the account gone but the sessions present.
  state.account = std::exchange(**account, std::nullopt);
  state.sessions = std::exchange(**sessions, SessionMap{});
  // Copied, not moved, so the active vault stays known while the state is away.
  state.active_vault_id = **active;
  if (auto noted = note_open_vaults(**sessions); !noted) return std::unexpected(std::move(noted.error()));
  return state;
}

std::expected<void, Aborted> CoreState::restore_state(ProcessState state) {
  {
    // Declared before the guard, so it is destroyed after it: the replaced account is wiped once
    // the lock is released. The sessions below follow the same order.
    std::optional<base::LockedBox<crypto_core::UnlockedAccount>> dropped;
    auto account = account_.lock();
    if (!account) return std::unexpected(std::move(account.error()));
    dropped = std::exchange(**account, std::move(state.account));
  }
  {
    SessionMap dropped;
    auto sessions = sessions_.lock();
    if (!sessions) return std::unexpected(std::move(sessions.error()));
    dropped = std::exchange(**sessions, std::move(state.sessions));
    if (auto noted = note_open_vaults(**sessions); !noted) return noted;
  }
  auto active = active_vault_.lock();
  if (!active) return std::unexpected(std::move(active.error()));
  **active = std::move(state.active_vault_id);
  return {};
}

bool CoreState::begin_rotation() noexcept {
  bool expected = false;
  // Test and set are one atomic step, so of two callers at once just one gets true. That caller
  // must later call end_rotation, since generate_vault_keys refuses for as long as the mark
  // stands.
  return rotation_running_.compare_exchange_strong(expected, true);
}

// Clears the mark without asking who set it, so a caller refused by begin_rotation must not call
// this.
void CoreState::end_rotation() noexcept { rotation_running_.store(false); }

std::expected<void, Aborted> CoreState::refuse_item_writes(bool refused) {
  auto sessions = sessions_.lock();
  if (!sessions) return std::unexpected(std::move(sessions.error()));
  // The session map is not touched: its lock is held to wait out an operation in progress, and
  // writers read the mark under that same lock.
  item_writes_refused_.store(refused);
  return {};
}

std::unique_lock<std::recursive_mutex> CoreState::hold_lock_change() {
  // Tried first so that the counter moves only for a thread that may have to wait. A nested call
  // on the holding thread succeeds here, as the mutex is recursive. If another thread holds it,
  // the count goes to 1 while this one blocks and back to 0 once it has the lock.
  std::unique_lock hold(lock_change_, std::try_to_lock);
  if (hold.owns_lock()) return hold;
  lock_changes_waiting_.fetch_add(1);
  hold.lock();
  lock_changes_waiting_.fetch_sub(1);
  return hold;
}

void CoreState::first_rows_shown() {
  index_warmer_.rows_served();
  background_upkeep_.rows_served();
}

void CoreState::stop_background_work() {
  // The stops run one after another, so this call can block; the manifest reader's, for one,
  // returns only when its worker has been joined.
  index_warmer_.stop();
  background_upkeep_.stop();
  manifest_prereader_.stop();
  trash_remover_.stop();
}

vault_core::VaultResult<vault_core::manager::VaultManager> vault_folder_handle(const std::filesystem::path& folder,
                                                                               const Clock& clock) {
  return vault_core::manager::VaultManager::open(folder, clock);
}

}  // namespace safecore::session
