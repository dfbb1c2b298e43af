// api::relay's requesting side: the requests this desktop relays to the
// phone, their states and answers, the grant the phone gave and the history.
#include <algorithm>
#include <chrono>
#include <utility>

#include "crypto_core/recovery.hpp"
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/item_json.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/relay/log.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::relay {

namespace core = ::safecore::relay;

namespace {

// Takes the entry by value so that its strings can be moved out rather than copied. An entry
// without a request id gets an empty string, so the DTO has no separate form for "no id".
RelayLogDto log_dto(core::RelayLogEntry e) {
  return RelayLogDto{e.at,
                     std::move(e.client),
                     e.verified,
                     std::move(e.project),
                     std::move(e.kind),
                     std::move(e.selector),
                     std::move(e.field),
                     std::move(e.detail),
                     e.request_id.value_or(""),
                     e.delivered,
                     std::move(e.result),
                     std::move(e.side),
                     std::move(e.reads),
                     std::move(e.ended)};
}

// Passes two checks before anything is read, and both fail as NotUnlocked: the gate must allow
// access, and an account must be unlocked. The entries are opened with the account's AI inbox key
// pair, so the history cannot be read while locked.
CoreResult<std::vector<RelayLogDto>> history(session::CoreState& state) {
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  std::optional<crypto_core::X25519KeyPair> inbox;
  // The unlocked account is only at hand inside the callback, so the key pair is derived there and
  // kept in `inbox` for the read that follows.
  auto used = state.use_account(
      [&](const crypto_core::UnlockedAccount& unlocked) { inbox = crypto_core::account::ai_inbox_keypair(unlocked); });
  if (!used) return std::unexpected(std::move(used.error()));
  // A false result means the callback did not run and `inbox` is still empty. Returning here is
  // what makes the dereference below valid.
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  std::vector<RelayLogDto> out;
  for (auto& entry : core::read_history(*inbox)) out.push_back(log_dto(std::move(entry)));
  return out;
}

// Failures of the two envelope functions below reach the UI as Internal, with the relay's text as
// the only detail.
FfiError internal_error(std::string text) { return FfiError::Internal{std::move(text)}; }

}  // namespace

// The time left is measured on the clock that counts from boot, the same one the expiry is stored
// in, so setting the wall clock does not change it.
std::optional<RelayGrantDto> relay_active_grant() {
  session::CoreState& state = session::core_state();
  auto grant = ffi_value(state.gate().current_ai_grant());
  if (!grant) return std::nullopt;
  const auto left = grant->expires_at_monotonic.since_boot - state.clock().boot_now().since_boot;
  // The cast drops the fraction: 90.7 seconds left become 90. A grant already past its expiry
  // gives a negative difference, which is raised to 0 here; unclamped, it would turn into a huge
  // number in the unsigned field. The upper clamp below keeps a very long grant from wrapping to a
  // short one.
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(left).count());
  return RelayGrantDto{grant->grant_client, static_cast<std::uint32_t>(std::min<std::int64_t>(seconds, UINT32_MAX)),
                       grant->single_request};
}

// Returns the request id that the status, pending and envelope calls below take. No failure is
// handed back to the caller: an error from the registry ends in fatal_error.
std::string relay_desktop_ask(std::string selector, std::optional<std::string> field, std::string client) {
  core::RelayRequestSpec spec;
  spec.kind = "get";
  spec.selector = std::move(selector);
  spec.field = std::move(field);
  spec.client = std::move(client);
  auto opened = core::registry().open_or_reuse(spec);
  if (!opened) {
    // Only a poisoned lock or a failing random source gets here; the UI
    // cannot act on either.
    if (opened.error().is_aborted()) fatal_error(opened.error().aborted()->message);
    fatal_error(opened.error().describe());
  }
  return std::move(opened->id);
}

std::expected<std::vector<RelayLogDto>, FfiError> relay_desktop_history() {
  return ffi_result(history(session::core_state()));
}

// Returns no result to the UI; relay_desktop_status, called with the same request id, is where the
// state can be read.
void relay_desktop_start(std::string base_url, base::SecretString token, base::SecretString device_secret,
                         base::SecretString auth_key, std::string request_id) {
  core::start_desktop(core::process_relay_services(),
                      core::RelayConnection{std::move(base_url), std::move(token), std::move(device_secret),
                                            std::move(auth_key), std::move(request_id)});
}

std::optional<RelayDesktopStatusDto> relay_desktop_status(std::string request_id) {
  auto state = ffi_value(core::registry().desktop_state(request_id));
  if (!state) return std::nullopt;
  std::optional<std::string> cause;
  // The cause is left out when it is None, so a present cause always names a real one.
  if (state->cause != base::ErrorCause::None) cause = std::string(base::error_cause_name(state->cause));
  return RelayDesktopStatusDto{std::string(state->text()), std::move(state->detail), std::move(cause)};
}

// An id that is not pending gives nullopt, not an error; relay_request_envelopes makes the same
// lookup but fails on it.
std::optional<RelayPendingDto> relay_pending(std::string request_id) {
  auto pending = ffi_value(core::registry().get_pending(request_id));
  if (!pending) return std::nullopt;
  return RelayPendingDto{std::move(pending->id), std::move(pending->selector), std::move(pending->field),
                         std::move(pending->client)};
}

// The arguments are ranked: a value wins over `denied`, and `denied` wins over `error`. With a
// value and `denied` both set, the request is recorded as answered. An empty string still counts
// as a value. With no value, no denial and no error text, the outcome is Failed with "unknown".
void relay_record_answer(std::string request_id, std::optional<std::string> value, bool denied,
                         std::optional<std::string> error) {
  core::RelayOutcome outcome;
  if (value)
    outcome.value = core::RelayOutcome::Answered{base::SecretString(*value)};
  else if (denied)
    outcome.value = core::RelayOutcome::Denied{};
  else
    outcome.value = core::RelayOutcome::Failed{error.value_or("unknown")};
  ffi_value(core::registry().record_answer(request_id, std::move(outcome)));
}

// A recorded outcome is looked up first; whether the request is still pending matters only when
// there is none. An id the registry does not know therefore reads "expired", the same as one that
// ran out.
RelayRequestStatus relay_request_status(std::string request_id) {
  auto outcome = ffi_value(core::registry().answer_for_request(request_id));
  if (!outcome) {
    const bool pending = ffi_value(core::registry().is_pending(request_id));
    return RelayRequestStatus{pending ? "pending" : "expired", std::nullopt, std::nullopt};
  }
  if (auto* answered = std::get_if<core::RelayOutcome::Answered>(&outcome->value))
    return RelayRequestStatus{"item", answered->content, std::nullopt};
  if (std::holds_alternative<core::RelayOutcome::Denied>(outcome->value))
    return RelayRequestStatus{"denied", std::nullopt, std::nullopt};
  if (auto* failed = std::get_if<core::RelayOutcome::Failed>(&outcome->value))
    return RelayRequestStatus{"failed", std::nullopt, failed->reason};
  // Reached by an outcome that is none of the three above. relay_record_answer never stores such a
  // one, so a new alternative added to the outcome type would also be reported as "granted" unless
  // it gets its own case before this line.
  return RelayRequestStatus{"granted", std::nullopt, std::nullopt};
}

// `peers` pairs a device id with its public key; the result pairs a device id with the envelope
// sealed for it. The request must still be pending, since its contents come from the registry and
// not from the caller. Any failure returns an error and no envelopes.
std::expected<std::vector<std::pair<std::string, std::string>>, FfiError> relay_request_envelopes(
    base::SecretString device_secret, std::string request_id, std::vector<std::pair<std::string, std::string>> peers,
    std::int64_t expires_at, base::SecretString auth_key) {
  auto pending = ffi_value(core::registry().get_pending(request_id));
  if (!pending) return std::unexpected(internal_error("no such pending request"));
  auto key = core::parse_auth_key(auth_key.view());
  if (!key) return std::unexpected(internal_error(std::move(key.error().text)));
  std::vector<core::Peer> list;
  // `peers` is this function's own copy, so its strings can be moved into the list.
  for (auto& [device_id, public_key] : peers) list.push_back(core::Peer{std::move(device_id), std::move(public_key)});
  auto sealed = core::seal_request(device_secret.view(), *pending, list, expires_at, *key);
  if (!sealed) return std::unexpected(internal_error(std::move(sealed.error().text)));
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& envelope : *sealed) out.emplace_back(std::move(envelope.device_id), std::move(envelope.envelope));
  return out;
}

// Opens the answer and hands it back without recording it in the registry. The decision is passed
// on as it came, not interpreted here.
std::expected<RelayOpenedAnswer, FfiError> relay_open_answer(base::SecretString device_secret, std::string envelope,
                                                             base::SecretString auth_key) {
  auto key = core::parse_auth_key(auth_key.view());
  if (!key) return std::unexpected(internal_error(std::move(key.error().text)));
  auto answer = core::open_answer(device_secret.view(), envelope, *key);
  if (!answer) return std::unexpected(internal_error(std::move(answer.error().text)));
  std::optional<base::SecretString> item;
  // The item stays nullopt when the answer carries none, which keeps that apart from an empty
  // text. Its JSON is appended straight into a SecretString, so this function makes no ordinary
  // string of it.
  if (answer->item) {
    item.emplace();
    core::append_item_json(*item, *answer->item);
  }
  return RelayOpenedAnswer{std::move(answer->request_id), std::move(answer->decision), std::move(item)};
}

}  // namespace safecore::api::relay
