// The lock steps of the process: what each subsystem keeps only while the
// vault is unlocked, assembled here above the subsystems (the API's sync
// secrets and audit state, the socket's pipe state), so the sessions that
// run the table need not know them.
#include <array>
#include <utility>

#include "base/log.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/kept_scan.hpp"
#include "safecore/items/item_facts.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"

namespace safecore::api {

namespace {

using session::CoreState;
using session::LockStep;

constexpr std::string_view locked_here = "locked_here";

std::expected<void, Aborted> end_grant(CoreState& state) { return state.end_ai_grant(locked_here); }
std::expected<void, Aborted> drop_account(CoreState& state) { return state.drop_account(); }
// The data folder goes with the last session: another process may then unlock it.
std::expected<void, Aborted> drop_sessions(CoreState& state) {
  // Checks left for after the unlock stop first: a locked program does no work for it.
  state.background_upkeep().cancel();
  auto dropped = state.drop_sessions();
  // A scan may have read the sessions after the scan state went: what it
  // read must not outlive them either, nor may its rating go on.
  api::watchtower::audit_state().clear_scan_cache();
  state.data_folder_lock().release();
  return dropped;
}

// Emptied behind a poisoned lock too: the entries are credentials in clear.
std::expected<void, Aborted> clear_sync_secrets(CoreState& /*state*/) {
  return api::sync::sync_secrets_cache().clear();
}

// Paired devices lose the vault's files at once; a poisoned slot is skipped.
std::expected<void, Aborted> stop_lan_server(CoreState& /*state*/) {
  if (lan_sync::server::stop_running_server()) base::log_line("[Orbalen] lan sync server stopped (vault locked)");
  return {};
}

std::expected<void, Aborted> clear_timed_ai_grants(CoreState& /*state*/) {
  native_socket::pipe_state().timed_grants.clear();
  return {};
}

std::expected<void, Aborted> clear_fill_approvals(CoreState& /*state*/) {
  native_socket::pipe_state().fill_memory.clear();
  return {};
}

// Their titles, user names and websites go with the sessions.
std::expected<void, Aborted> forget_paged_listings(CoreState& /*state*/) {
  native_socket::pipe_state().listings.forget_all();
  return {};
}

std::expected<void, Aborted> forget_ssh_key_approval(CoreState& /*state*/) {
  native_socket::pipe_state().ssh_keys_remembered.store(false);
  return {};
}

// Wiped behind a poisoned lock too: the value may be a password.
std::expected<void, Aborted> clear_popup_clipboard(CoreState& /*state*/) {
  native_socket::pipe_state().popup.clear_clipboard();
  return {};
}

// The waiting clients wake and answer "expired"; the grants the answers
// made end too.
std::expected<void, Aborted> clear_open_request_grants(CoreState& /*state*/) {
  native_socket::pipe_state().ai_requests.clear();
  native_socket::pipe_state().temp_grants.clear();
  return {};
}

// The epoch moves on first: a scan that cached a count after the emptying
// then sees the lock and empties the cache again. The last scan's entries
// are kept sealed under their vault's keys, whose session is still open.
std::expected<void, Aborted> clear_breach_cache(CoreState& state) {
  auto& audit = api::watchtower::audit_state();
  api::watchtower::ScanCache last = audit.take_scan_cache_at_lock();
  audit.clear_breach_cache();
  api::watchtower::seal_scan_cache_for_unlock(state, audit, std::move(last));
  return {};
}

// Sealed and written while the sessions and the account are still open, then wiped.
std::expected<void, Aborted> keep_item_facts(CoreState& state) {
  items::keep_item_facts_at_lock(state);
  return {};
}

// Behind a poisoned lock the last hits stay; they hold digests, never values.
std::expected<void, Aborted> clear_last_ai_chat_scan(CoreState& /*state*/) {
  if (auto slot = watchtower::audit_state().last_ai_chat_scan().lock()) (*slot)->reset();
  return {};
}

constexpr std::array<LockStep, 14> lock_table{{
    {"decrypted sync secrets", clear_sync_secrets},
    {"LAN sync server", stop_lan_server},
    {"per-item AI access grants", clear_timed_ai_grants},
    {"AI fill approvals until lock", clear_fill_approvals},
    {"listings read a page at a time", forget_paged_listings},
    {"SSH key list approval until lock", forget_ssh_key_approval},
    {"popup clipboard value", clear_popup_clipboard},
    {"breach-check cache", clear_breach_cache},
    {"window facts of the items", keep_item_facts},
    {"security-scan state", clear_last_ai_chat_scan},
    {"pending AI open requests", clear_open_request_grants},
    {"AI access grant", end_grant},
    {"unlocked account", drop_account},
    {"vault sessions", drop_sessions},
}};

}  // namespace

}  // namespace safecore::api

namespace safecore::session {

std::span<const LockStep> lock_steps() noexcept { return api::lock_table; }

}  // namespace safecore::session
