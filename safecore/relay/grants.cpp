/*
 * Turns a key and an approved request into an unlocked desktop for one AI client, then polls until
 * that access ends. Both grant_from_phone forms meet in the one that takes a SecretKey32: inside
 * the callback of the session unlock it opens the stored account and vault keys, settles the grant
 * in force and installs the new one. watch_grant then repeats look_at_grant, which finds the end
 * in the registry, on the clock or in the relay's answer. The session gate and the registry, both
 * reached through RelayServices, hold the grant state these steps share.
 */
#include "safecore/relay/grants.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::relay {

namespace {

// Zero minutes makes a single-request grant that lists the approved request and lasts
// once_grant_duration, 120 seconds. With 15 minutes the list stays empty and the grant runs 15
// minutes from the state's clock.
session::AiAccessGrant new_grant(const RelayServices& s, const RelayPending& request, std::uint32_t minutes) {
  session::AiAccessGrant grant;
  grant.grant_id = request.id;
  grant.grant_client = request.client;
  grant.caller_verified = request.verified;
  grant.single_request = minutes == 0;
  if (grant.single_request)
    grant.approved_requests.push_back({request.kind, request.selector, request.field, request.detail});
  grant.expire_after(s.state.clock(), minutes == 0 ? once_grant_duration : std::chrono::minutes(minutes));
  return grant;
}

// The grant in force gives way: another client's is replaced, the same
// client's merges into the new one.
void take_over_current(const RelayServices& s, session::AiAccessGrant& grant) {
  auto current = ffi_value(s.state.gate().current_ai_grant());
  if (!current) return;
  // Name and verified flag must both match before anything merges, so an unverified caller using
  // the same client name does not inherit time or approvals from a verified one.
  if (current->grant_client != grant.grant_client || current->caller_verified != grant.caller_verified) {
    ffi_value(s.registry.note_grant_ended(std::move(*current), "replaced"));
    return;
  }
  // The reads move over before the old grant is noted as merged, so they are counted once, under
  // the grant that carries on.
  grant.used_items = std::exchange(current->used_items, {});
  // A timed grant on either side wins; the approval list is kept, with both sides' requests, when
  // both are single-request.
  grant.single_request = grant.single_request && current->single_request;
  if (grant.single_request)
    grant.approved_requests.insert(grant.approved_requests.end(), current->approved_requests.begin(),
                                   current->approved_requests.end());
  else
    grant.approved_requests.clear();
  // The later end wins on both clocks: a 120-second approval arriving with 10 minutes left on a
  // timed grant keeps the 10 minutes.
  grant.expires_at_monotonic = std::max(grant.expires_at_monotonic, current->expires_at_monotonic);
  grant.expires_at_wall = std::max(grant.expires_at_wall, current->expires_at_wall);
  ffi_value(s.registry.note_grant_ended(std::move(*current), "merged"));
}

// Other failures, such as no answer (status 0) or a 503, count as not revoked, so a relay outage
// does not end a grant; its expiry still does.
bool revoked_at_phone(const RelayResult<base::json::Value>& checked) {
  if (!checked) return checked.error().status == 404 || checked.error().status == 410;
  const base::json::Value* status = checked->find("status");
  return status != nullptr && status->if_string() != nullptr && status->if_string()->view() == "revoked";
}

std::optional<EndedGrant> locked_with(const RelayServices& s, std::string_view id, std::string_view reason) {
  auto grant = ffi_value(session::lock_from_relay(s.state, id));
  if (!grant) return std::nullopt;
  return EndedGrant{std::move(*grant), std::string(reason)};
}

// One pass of the watch; none while the grant runs on.
std::optional<std::optional<EndedGrant>> look_at_grant(const RelayServices& s, RelayClient& client,
                                                       std::string_view id) {
  // The outer optional says whether to stop watching, the inner one whether an ended grant was
  // recorded.
  if (auto ended = ffi_value(s.registry.take_ended_grant(id))) return ended;
  auto current = ffi_value(s.state.gate().current_ai_grant());
  // The grant may have ended between the two calls, so the registry is asked once more; the watch
  // stops even if it holds no record.
  if (!current || current->grant_id != id) return ffi_value(s.registry.take_ended_grant(id));
  // Expiry is tested before the relay is asked, so it takes effect without a network call.
  if (!current->in_time(s.state.clock())) return locked_with(s, id, "expired");
  if (revoked_at_phone(client.check(id))) return locked_with(s, id, "revoked");
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> grant_from_phone(const RelayServices& s, const RelayPending& request,
                                                  std::uint32_t minutes, base::SecretKey32 key) {
  if (minutes > 0 && !request.verified) return std::unexpected("relay: unverified caller cannot get a timed grant");
  auto data = data_dir();
  if (!data) return std::unexpected(data.error().display());
  // Keeps the exact text of a failure inside the callback, which is returned in preference to the
  // description of the unlock error.
  std::optional<std::string> refused;
  auto unlocked = session::unlock_holding_data_folder(s.state, *data, [&]() -> CoreResult<void> {
    auto key_set = account_store::load_account(*data);
    if (!key_set) {
      refused = key_set.error().display();
      return std::unexpected(std::move(key_set.error()));
    }
    auto account = crypto_core::account::unlock_account_with_ark(key, *key_set);
    if (!account) {
      refused = "relay_key_mismatch";
      return std::unexpected(FfiError::InvalidCredentials{});
    }
    auto opened = account_store::open_vault_keys_from_slots(*data, std::move(*account), key_set->vaults);
    if (!opened) {
      refused = opened.error().display();
      return std::unexpected(std::move(opened.error()));
    }
    if (auto read = s.state.manifest_prereader().take(*data)) account_store::adopt_prereads(*opened, std::move(*read));
    session::AiAccessGrant grant = new_grant(s, request, minutes);
    // Runs after the steps that can refuse the key, so a wrong key leaves the grant in force as it
    // was.
    take_over_current(s, grant);
    return session::unlock_for_ai_grant(s.state, std::move(grant), std::move(*opened));
  });
  if (refused) return std::unexpected(std::move(*refused));
  if (!unlocked) return std::unexpected(unlocked.error().describe());
  return {};
}

std::expected<void, std::string> grant_from_phone(const RelayServices& s, const RelayPending& request,
                                                  std::uint32_t minutes, std::string_view key_text) {
  // Tested ahead of parsing, so an unverified caller asking for minutes gets this answer even when
  // the key text is malformed too.
  if (minutes > 0 && !request.verified) return std::unexpected("relay: unverified caller cannot get a timed grant");
  auto key = parse_auth_key(key_text);
  if (!key) return std::unexpected("relay: bad key");
  return grant_from_phone(s, request, minutes, std::move(*key));
}

std::optional<EndedGrant> watch_grant(const RelayServices& s, RelayClient& client, std::string_view id) {
  std::optional<EndedGrant> ended;
  for (;;) {
    // Sleeping comes first, so an end is noticed up to one grant_check interval late.
    std::this_thread::sleep_for(s.timing.grant_check);
    if (auto stopped = look_at_grant(s, client, id)) {
      ended = std::move(*stopped);
      break;
    }
  }
  ffi_value(s.registry.clear_desktop_state(id));
  // A run recorded for another request is left alone.
  if (auto running = ffi_value(s.registry.grant_run()); running && running->request_id == id)
    ffi_value(s.registry.set_grant_run(std::nullopt));
  if (ended)
    base::log_line(fmt::format("[Orbalen] relay {}: grant ended ({}), {} read(s) by {}", id, ended->reason,
                               ended->grant.used_items.size(), ended->grant.grant_client));
  return ended;
}

}  // namespace safecore::relay
