/*
 * Carries one pending request through the relay on a thread of its own and settles it in the
 * registry. start_desktop claims the request id and starts the thread; run_desktop_request then
 * goes through key, client, publish and wait in that order, and settle turns the resulting Outcome
 * into a log entry, a desktop state and a recorded answer. The registry is shared, so a request
 * can be unlocked at the desktop or disappear while the thread waits, and the wait loop looks for
 * both before each long poll. Answers and denials for AI open requests go to the AiRequestPort
 * hooks instead of being recorded in the registry.
 */
#include "safecore/relay/desktop.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/json/json.hpp"
#include "base/log.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/relay/grants.hpp"
#include "safecore/relay/item_json.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/relay/log.hpp"
#include "safecore/session/state.hpp"

namespace safecore::relay {

// A poisoned lock of the registry or the session ends the process (ffi_value),
// as it does at the bridge.
namespace {

using SteadyClock = std::chrono::steady_clock;

void log_pending(const RelayServices& s, const RelayPending& request, std::string_view id, std::string_view result,
                 bool delivered) {
  append_log_entry(pending_log_entry(request, id, result, delivered, s.state.clock().unix_ms()));
}

void set_state(const RelayServices& s, std::string_view id, DesktopRelayState::Kind kind,
               std::optional<std::string> detail = std::nullopt, base::ErrorCause cause = base::ErrorCause::None) {
  ffi_value(s.registry.set_desktop_state(id, DesktopRelayState{kind, std::move(detail), cause}));
}

// Gives an AI open request back to the desktop and drops its relay traces. The hook may be unset;
// the registry entries are removed all the same.
void hand_back(const RelayServices& s, std::string_view id) {
  if (s.ai_requests.hand_to_desktop) s.ai_requests.hand_to_desktop(id);
  ffi_value(s.registry.remove_pending(id));
  ffi_value(s.registry.clear_desktop_state(id));
}

// An empty text is a marker, not an error: wait_for_outcome has already settled the request, and
// settle must then do nothing.
struct Failure {
  std::string text;
  base::ErrorCause cause = base::ErrorCause::None;
};
struct Denial {};
struct Content {
  base::json::Value item;
};
struct Expiry {};
// Zero minutes stands for a grant given "once"; other values lie between 1 and 30 (see
// grant_minutes). The key is the answer's `ark`, moved out of the record.
struct Grant {
  std::uint32_t minutes = 0;
  base::SecretKey32 key;
};
using Outcome = std::variant<Failure, Denial, Content, Expiry, Grant>;

// A wait failure that a later wait cannot mend: any 4xx but 408 and 429.
bool final_wait_failure(std::string_view text) {
  // The status digits come first in an error text, so the prefix decides: "404 ..." is final,
  // while "429 ...", "503 ..." and a text without a leading 4 lead to another try.
  if (!text.starts_with('4')) return false;
  const std::string_view code = text.substr(0, 3);
  return code != "408" && code != "429";
}

Outcome read_answer_outcome(const RelayConnection& connection, const base::SecretKey32& key,
                            const base::json::Value& response, std::string_view id) {
  const base::json::Value* envelope = response.find("answer_envelope");
  if (envelope == nullptr || !envelope->is_string()) return Failure{"answer without envelope"};
  auto answer = open_answer(connection.device_secret.view(), envelope->if_string()->view(), key);
  if (!answer) return Failure{answer.error().text, answer.error().cause};
  // An answer to a different request can be sealed to this device and carry a valid auth code too,
  // so only this comparison ties it to the request being settled.
  if (answer->request_id != id) return Failure{"answer for another request"};
  // Every word other than "allow" counts as a denial, so an unknown decision never releases
  // content. It also keeps the item and key of an answer whose auth code open_answer did not check
  // from being used.
  if (answer->decision != "allow") return Denial{};
  if (answer->grant) {
    if (!answer->ark) return Failure{"answer without content"};
    return Grant{grant_minutes(*answer), std::move(*answer->ark)};
  }
  if (!answer->item) return Failure{"answer without content"};
  return Content{std::move(*answer->item)};
}

// Polls until an answer, a final failure or the deadline. The deadline is tested only between
// polls, so a poll begun just before it can carry the wait past it by up to the long poll's own
// limit: with the defaults, 600 s plus at most 40 s.
Outcome wait_for_outcome(const RelayServices& s, RelayClient& client, const RelayConnection& connection,
                         const base::SecretKey32& key, const RelayPending& request) {
  const std::string& id = connection.request_id;
  const auto deadline = SteadyClock::now() + s.timing.request_lifetime;
  while (SteadyClock::now() < deadline) {
    // The user unlocked at the desktop, so the phone's answer is no longer needed: the request is
    // revoked at the service and closed here under its own state.
    if (ffi_value(s.state.unlocked_by_user())) {
      client.revoke(id);
      if (is_ai_open_kind(request.kind) && s.ai_requests.hand_to_desktop) s.ai_requests.hand_to_desktop(id);
      ffi_value(s.registry.remove_pending(id));
      log_pending(s, request, id, "unlocked_here", true);
      set_state(s, id, DesktopRelayState::Kind::unlocked_here);
      return Failure{};  // settled here; the caller does nothing more
    }
    // The request has left the registry by another way. Nothing is logged or recorded for it; only
    // the service's copy and the desktop state are cleared.
    if (!ffi_value(s.registry.is_pending(id))) {
      client.revoke(id);
      ffi_value(s.registry.clear_desktop_state(id));
      return Failure{};
    }
    auto response = client.wait_for_answer(id);
    if (!response) {
      if (final_wait_failure(response.error().text)) return Failure{response.error().text};
      std::this_thread::sleep_for(s.timing.retry);
      continue;
    }
    const base::json::Value* status = response->find("status");
    const std::string_view word = status != nullptr && status->is_string() ? status->if_string()->view() : "pending";
    // A missing or non-text status also counts as pending. There is no sleep here, because the
    // service's hold of the long poll paces the loop; only failed polls wait for `retry`.
    if (word == "pending") continue;
    if (word == "expired" || word == "revoked") return Expiry{};
    return read_answer_outcome(connection, key, *response, id);
  }
  return Expiry{};
}

base::SecretString content_text(const base::json::Value& item) {
  base::SecretString out;
  append_item_json(out, item);
  return out;
}

// Installs the phone's grant first and reports it only when that succeeded, so a refused grant
// ends as a failure and never shows as granted. The thread then stays in watch_grant.
void grant_path(const RelayServices& s, RelayClient& client, const RelayConnection& connection,
                const RelayPending& request, Grant grant, bool delivered) {
  const std::string& id = connection.request_id;
  // An AI open request needs a decision on that very request, which a grant does not give;
  // phone_path_failed hands it back to the desktop.
  if (is_ai_open_kind(request.kind)) return phone_path_failed(s, id, "relay: grant is not an answer to this request");
  if (auto installed = grant_from_phone(s, request, grant.minutes, std::move(grant.key)); !installed)
    return phone_path_failed(s, id, installed.error());
  const std::string minutes = std::to_string(grant.minutes);
  log_pending(s, request, id, "granted:" + minutes, delivered);
  set_state(s, id, DesktopRelayState::Kind::granted, minutes);
  // Keeps this connection for start_from_grant_run, which relays later requests over it while the
  // grant runs.
  ffi_value(s.registry.set_grant_run(connection));
  ffi_value(s.registry.record_answer(id, RelayOutcome{RelayOutcome::Granted{}}));
  // A "once" grant has 0 minutes and covers this request alone; only a timed one is extended to
  // similar requests already waiting.
  if (grant.minutes > 0) ffi_value(s.registry.grant_similar_pending(request));
  (void)watch_grant(s, client, id);
}

// Each outcome is logged, shown as a desktop state and recorded as the answer, in that order. For
// AI open requests a denial or an item goes to apply_phone_answer instead, which also removes the
// request from the registry.
void settle(const RelayServices& s, RelayClient& client, const RelayConnection& connection, const RelayPending& request,
            Outcome outcome, bool delivered) {
  const std::string& id = connection.request_id;
  const bool ai = is_ai_open_kind(request.kind);
  if (auto* failure = std::get_if<Failure>(&outcome)) {
    if (!failure->text.empty()) phone_path_failed(s, id, failure->text, failure->cause);
  } else if (std::holds_alternative<Denial>(outcome)) {
    if (ai) return apply_phone_answer(s, request, id, nullptr, delivered);
    log_pending(s, request, id, "denied", delivered);
    set_state(s, id, DesktopRelayState::Kind::denied);
    ffi_value(s.registry.record_answer(id, RelayOutcome{RelayOutcome::Denied{}}));
  } else if (auto* content = std::get_if<Content>(&outcome)) {
    if (ai) return apply_phone_answer(s, request, id, &content->item, delivered);
    log_pending(s, request, id, "answered", delivered);
    set_state(s, id, DesktopRelayState::Kind::answered);
    ffi_value(s.registry.record_answer(id, RelayOutcome{RelayOutcome::Answered{content_text(content->item)}}));
  } else if (std::holds_alternative<Expiry>(outcome)) {
    log_pending(s, request, id, "expired", delivered);
    set_state(s, id, DesktopRelayState::Kind::expired);
    ffi_value(s.registry.record_answer(id, RelayOutcome{RelayOutcome::Failed{"expired"}}));
  } else {
    grant_path(s, client, connection, request, std::move(std::get<Grant>(outcome)), delivered);
  }
}

RelayResult<RelayClient> make_client(const RelayServices& s, const RelayConnection& connection) {
  RelayClientSettings settings{connection.base_url, connection.bearer_token};
  settings.ca_file = s.ca_file;
  // The limit must stay above the service's hold (40 s against 25 s by default); otherwise a quiet
  // long poll would time out here before the service replies, and every round would count as a
  // failure.
  settings.long_limit = s.timing.long_poll_limit;
  settings.wait_seconds = s.timing.service_hold;
  return RelayClient::make(std::move(settings));
}

// Unix seconds for the sealed record. With the default lifetime, a clock at 1,000,500 ms gives
// 1000 + 600 = 1600. A negative count of seconds gives 0.
std::int64_t expiry_seconds(const RelayServices& s) {
  const std::int64_t now = s.state.clock().unix_ms() / 1000;
  const auto lifetime = std::chrono::duration_cast<std::chrono::seconds>(s.timing.request_lifetime).count();
  return now < 0 ? 0 : now + lifetime;
}

// Peers, sealing and publishing; whether the publish reached a phone, or
// none when the run ended here.
std::optional<bool> publish(const RelayServices& s, RelayClient& client, const RelayConnection& connection,
                            const base::SecretKey32& key, const RelayPending& request) {
  const std::string& id = connection.request_id;
  auto listed = client.list_peers();
  if (!listed) return phone_path_failed(s, id, listed.error().text, listed.error().cause), std::nullopt;
  // Filtering comes before peer_list, so a request whose phones are all too old ends as "no_peers"
  // instead of being sent to phones that cannot answer it.
  if (is_ai_pick_or_access_kind(request.kind)) filter_peers_by_version(*listed, min_phone_version());
  const std::vector<Peer> peers = peer_list(*listed);
  if (peers.empty()) {
    log_pending(s, request, id, "no_peers", false);
    if (is_ai_open_kind(request.kind))
      hand_back(s, id);
    else
      set_state(s, id, DesktopRelayState::Kind::no_peers);
    return std::nullopt;
  }
  auto sealed = seal_request(connection.device_secret.view(), request, peers, expiry_seconds(s), key);
  if (!sealed) return phone_path_failed(s, id, sealed.error().text, sealed.error().cause), std::nullopt;
  auto published = client.publish(id, *sealed);
  if (!published) return phone_path_failed(s, id, published.error().text, published.error().cause), std::nullopt;
  // A failed push does not end the run: the envelopes are published, and a phone may still fetch
  // them. The returned false is a value, so the caller, which tests only for an empty optional,
  // goes on to wait.
  if (auto reason = push_failure(*published)) {
    set_state(s, id, DesktopRelayState::Kind::not_delivered, std::move(*reason));
    return false;
  }
  set_state(s, id, DesktopRelayState::Kind::sent);
  return true;
}

std::expected<void, std::string> apply_to_record(const RelayServices& s, std::string_view id,
                                                 const base::json::Value* answer) {
  // Without the hook there is no AI request to apply the answer to, so the caller gets an error
  // and logs the request as failed.
  if (!s.ai_requests.apply_answer) return std::unexpected(std::string(l10n::desktop_texts().request_gone()));
  return s.ai_requests.apply_answer(id, answer);
}

// Linux takes at most 15 characters for a thread name and refuses a longer one; this name has 13,
// and the result is not looked at.
void name_thread() { pthread_setname_np(pthread_self(), "orbalen-relay"); }

}  // namespace

std::uint32_t grant_minutes(const AnswerPlain& answer) noexcept {
  // "once" is tested before the range is applied, so 0 can come only from it: a given 0 becomes 1,
  // and 45 becomes 30.
  if (answer.grant == "once") return 0;
  const std::uint32_t minutes = answer.minutes.value_or(10);
  return minutes < 1 ? 1 : (minutes > 30 ? 30 : minutes);
}

void phone_path_failed(const RelayServices& s, std::string_view id, std::string_view text, base::ErrorCause cause) {
  // Read before hand_back removes the entry, since both the log entry and the kind come from it. A
  // request no longer pending still gets its log line and failed state.
  auto request = ffi_value(s.registry.get_pending(id));
  if (request) log_pending(s, *request, id, "failed", true);
  base::log_line(fmt::format("[Orbalen] relay {}: phone path failed: {}", id, text));
  set_state(s, id, DesktopRelayState::Kind::failed, std::string(text), cause);
  // hand_back clears the failed state just set, so for AI open requests the failure remains only
  // in the logs.
  if (request && is_ai_open_kind(request->kind)) hand_back(s, id);
}

// A null answer is a denial. The request leaves the registry whether or not the hook accepted the
// answer, so a refused answer is not tried again.
void apply_phone_answer(const RelayServices& s, const RelayPending& request, std::string_view id,
                        const base::json::Value* answer, bool delivered) {
  auto applied = apply_to_record(s, id, answer);
  if (applied) {
    log_pending(s, request, id, answer != nullptr ? "answered" : "denied", delivered);
  } else {
    log_pending(s, request, id, "failed", delivered);
    base::log_line(fmt::format("[Orbalen] relay phone answer for {} not applied: {}", id, applied.error()));
  }
  ffi_value(s.registry.remove_pending(id));
  ffi_value(s.registry.clear_desktop_state(id));
}

void run_desktop_request(const RelayServices& s, const RelayConnection& connection) {
  const std::string& id = connection.request_id;
  auto pending = ffi_value(s.registry.get_pending(id));
  // The request went away before the thread got to it; the state that start_desktop claimed must
  // be cleared too.
  if (!pending) return ffi_value(s.registry.clear_desktop_state(id));
  auto key = parse_auth_key(connection.auth_key.view());
  if (!key) return phone_path_failed(s, id, key.error().text, key.error().cause);
  auto client = make_client(s, connection);
  if (!client) return phone_path_failed(s, id, client.error().text, client.error().cause);
  auto delivered = publish(s, *client, connection, *key, *pending);
  if (!delivered) return;
  settle(s, *client, connection, *pending, wait_for_outcome(s, *client, connection, *key, *pending), *delivered);
}

void start_desktop(const RelayServices& s, RelayConnection connection) {
  if (!ffi_value(s.registry.start_desktop_state(connection.request_id))) return;
  // Copied first, because the connection is moved into the thread's closure before the thread
  // starts, and the catch block still needs the id.
  const std::string id = connection.request_id;
  try {
    // The closure owns the connection but holds the services by reference, so they must outlive
    // this detached thread.
    std::thread([&s, connection = std::move(connection)] {
      name_thread();
      run_desktop_request(s, connection);
    }).detach();
  } catch (const std::system_error& error) {
    // The desktop state is already claimed here, so a thread that cannot start must be reported as
    // a failure, or the request would seem to be under way for good.
    phone_path_failed(s, id, std::string("spawn: ") + error.what());
  }
}

void start_from_grant_run(std::string_view request_id) {
  const RelayServices& s = process_relay_services();
  auto running = ffi_value(s.registry.grant_run());
  if (!running) return;
  // Only the id changes; the service address, token and keys stay those of the connection that
  // brought the grant.
  running->request_id = std::string(request_id);
  start_desktop(s, std::move(*running));
}

}  // namespace safecore::relay
