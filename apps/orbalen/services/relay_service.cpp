/*
 * Carries the app's side of the approval relay: registrations, answers and revocations leave
 * through call() as JSON POSTs with the account token, while keys, sealed envelopes, wakes and the
 * log come from the bridge. An answer runs from answer_item, answer_ai, grant or deny into
 * post_answer, which posts the envelope and lets settled() tidy the providers. A wake runs from
 * handle_wake into follow(), which polls the bridge and shows phases through set_status.
 * Everything is chained in continuations that finish later, so several of them check alive_ before
 * touching members such as followed_, in_flight_ and device_key_.
 */
#include "apps/orbalen/services/relay_service.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "app_core/net/http_failure.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/relay.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;
namespace json = base::json;
using core::ServiceError;

namespace {

using core::Task;

Task<void> done() { return app_core::async::ready_future<ServiceError>(); }
template <class T>
Task<T> failed(std::string message) {
  return Task<T>::failed(ServiceError{std::move(message)});
}

// Ids go into request paths: only the characters the service makes.
bool is_path_safe_id(std::string_view id) noexcept {
  // An empty id is refused too, as it would give "/relay/requests//answer". A slash, dot, question
  // mark or percent sign fails the test, so an id stays one path segment and cannot add a query.
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Null counts as missing, so the caller moves on to its next key. A value that is not a string
// comes back as its JSON text: {"detail":7} gives "7".
std::optional<std::string> text_member(const json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (const auto* text = value->if_string()) return std::string(text->view());
  return std::string(json::write_value(*value).view());
}

// The minutes of a "grant:" answer; unreadable counts as 0.
std::int64_t granted_minutes(std::string_view answer) {
  constexpr std::string_view prefix = "grant:";
  if (!answer.starts_with(prefix)) return 0;
  const auto rest = answer.substr(prefix.size());
  std::int64_t minutes = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), minutes);
  // from_chars stops quietly at the first character it cannot use, so the end must be compared as
  // well. "grant:15" gives 15; "grant:" has no digits and "grant:15m" leaves a tail, so both give
  // 0.
  if (error != std::errc() || end != rest.data() + rest.size()) return 0;
  return minutes;
}

// Either status means the request is over for this device, so post_answer forgets it although the
// call failed.
bool answered_settled(const RelayCallError& error) { return error.status == 409 || error.status == 410; }

// The empty status marks a call that got no reply and keeps it from matching 409 or 410. Kind and
// cause are carried over so that they still reach the caller through service_error_of.
RelayCallError unanswered(const ServiceError& error) {
  return RelayCallError{std::nullopt, error.message, error.kind, error.cause};
}

// The relay settles a request once: a later answer is refused with 409
// (answered on another device) or 410 (expired), whatever its body says.
core::ErrorCause relay_cause_of(const RelayCallError& error) noexcept {
  if (error.status == 409) return core::ErrorCause::RemoteAnsweredElsewhere;
  if (error.status == 410) return core::ErrorCause::RemoteExpired;
  return error.cause;
}

ServiceError service_error_of(const RelayCallError& error) {
  return ServiceError{error.message, error.kind, relay_cause_of(error)};
}

// The cause a failed phone path names, by its name in the error table.
core::ErrorCause relay_failure_cause(const std::optional<std::string>& name) noexcept {
  // A missing name and a name the table does not know both end as None.
  return name ? base::error_cause_named(*name).value_or(core::ErrorCause::None) : core::ErrorCause::None;
}

}  // namespace

bridge::RelayRequestDto relay_request_dto(const core::RemoteApprovalRequest& request) {
  bridge::RelayRequestDto dto;
  // The field holds one byte, so the version is clamped before the cast: 300 becomes 255 instead
  // of wrapping to 44, and -1 becomes 0.
  dto.version = static_cast<std::uint8_t>(std::clamp<std::int64_t>(request.version, 0, 255));
  dto.request_id = request.id;
  dto.client = request.client;
  dto.verified = request.verified;
  dto.project = request.client_note;
  dto.kind = request.kind;
  dto.selector = request.selector;
  dto.field = request.field;
  dto.detail = request.detail;
  dto.requester_pubkey = request.requester_key;
  // Milliseconds become whole seconds with the rest cut off: 1999 gives 1.
  dto.expires_at = request.expires_at_ms / 1000;
  dto.auth = request.auth;
  return dto;
}

RelayService::RelayService(RelayDependencies deps) : deps_(std::move(deps)) {}
RelayService::~RelayService() = default;

std::int64_t RelayService::now_ms() const { return deps_.timers.clock().unix_ms(); }

// A missing and an empty token are both errors, so callers get either a non-empty token or a
// failure. No copy is kept here: each call reads the store again.
Task<base::SecretString> RelayService::token() {
  return deps_.store.read(core::account_token_entry())
      .then(nullptr,
            [](Task<std::optional<base::SecretString>>::Result stored)
                -> std::expected<base::SecretString, ServiceError> {
              if (!stored) return std::unexpected(stored.error());
              if (!*stored || (*stored)->empty()) return std::unexpected(ServiceError{"relay: no account token"});
              return std::move(**stored);
            });
}

// Nothing stored and an empty value both come back as nullopt, so callers need one test. A failing
// store stays an error and is not mistaken for a missing key.
Task<std::optional<base::SecretString>> RelayService::auth_key() {
  return deps_.store.read(core::relay_auth_key_entry())
      .then(nullptr,
            [](Task<std::optional<base::SecretString>>::Result stored)
                -> std::expected<std::optional<base::SecretString>, ServiceError> {
              if (!stored) return std::unexpected(stored.error());
              if (*stored && (*stored)->empty()) return std::optional<base::SecretString>{};
              return std::move(*stored);
            });
}

// Returns the key held in memory, else the stored one, else the secret half of a newly generated
// pair, which is saved under the same entry. An empty stored value counts as none.
Task<base::SecretString> RelayService::device_key() {
  if (device_key_) return app_core::async::ready_future<base::SecretString, ServiceError>(*device_key_);
  const std::string entry(core::relay_device_key_entry);
  // alive_ is a member, so this pointer expires when the service is destroyed, and the later
  // callbacks then know not to write device_key_.
  std::weak_ptr<bool> alive = alive_;
  return deps_.store.read(entry).then(
      nullptr,
      [this, alive, entry](Task<std::optional<base::SecretString>>::Result stored) -> Task<base::SecretString> {
        if (!stored) return Task<base::SecretString>::failed(stored.error());
        if (*stored && !(*stored)->empty()) {
          if (!alive.expired()) device_key_ = **stored;
          return app_core::async::ready_future<base::SecretString, ServiceError>(std::move(**stored));
        }
        return across<base::SecretString>(
            deps_.api.relay_generate_device_key(),
            [this, alive, entry](bridge::Future<bridge::RelayKeyPair>::Result pair) -> Task<base::SecretString> {
              if (!pair) return failed<base::SecretString>(pair.error().message());
              auto secret = pair->secret_key;
              // The new key is cached and handed out only after the write succeeded. Otherwise the
              // device could register a public key whose secret is gone after a restart.
              return deps_.store.write(entry, secret)
                  .then(nullptr,
                        [this, alive,
                         secret](Task<void>::Result written) -> std::expected<base::SecretString, ServiceError> {
                          if (!written) return std::unexpected(written.error());
                          if (!alive.expired()) device_key_ = secret;
                          return secret;
                        });
            });
      });
}

// Completes with the reply's JSON object. Below status 400 an empty body counts as an empty
// object, and any other body that is not an object is an error. From 400 up the result is an error
// that carries the status. Without a token nothing is sent.
RelayService::CallTask RelayService::call(const std::string& path, std::optional<json::Object> body) {
  app_core::async::Promise<json::Object, RelayCallError> promise;
  const std::string url = deps_.base_url + path;
  // Read now and not when the token arrives, so the request carries the language in use when the
  // call was made.
  const bool chinese = deps_.chinese && deps_.chinese();
  token().then(nullptr, [this, promise, url, chinese,
                         body = std::move(body)](Task<base::SecretString>::Result bearer) mutable {
    if (!bearer) return promise.complete(std::unexpected(unanswered(bearer.error())));
    app_core::net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    // The header is put together inside a SecretString, so the token is not joined in a plain
    // std::string here.
    base::SecretString authorization("Bearer ");
    authorization.append(bearer->view());
    request.headers = {{"Authorization", std::move(authorization)},
                       {"Content-Type", base::SecretString("application/json")},
                       {"Accept-Language", base::SecretString(chinese ? "zh" : "en")}};
    if (body) request.body = std::string(json::write_value(json::Value(std::move(*body))).view());
    deps_.http.send(std::move(request)).then(nullptr, [promise, url](app_core::net::HttpTask::Result reply) mutable {
      if (!reply) return promise.complete(std::unexpected(unanswered(app_core::net::service_error_of(reply.error()))));
      json::Object object;
      bool is_object = true;
      // With no body, is_object stays true and the object stays empty, which is how a bare 204
      // succeeds.
      if (!reply->body.empty()) {
        auto parsed = json::parse_value(reply->body);
        is_object = parsed && parsed->is_object();
        if (is_object) object = std::move(*parsed->if_object());
      }
      // A refusal may come as plain text: it is then shown as it came.
      if (!is_object && reply->status < 400)
        return promise.complete(std::unexpected(
            RelayCallError{reply->status, std::to_string(reply->status) + " reply is no JSON object (" + url + ")"}));
      if (reply->status < 400) return promise.complete(std::move(object));
      // The error text is looked up in a fixed order: a 403 with {"detail":"no access"} gives "403
      // no access" and then the URL in brackets. For a plain-text refusal the object is empty, so
      // both lookups miss and the body itself is used.
      auto text = text_member(object, "detail");
      if (!text) text = text_member(object, "message");
      if (!text) text = reply->body;
      promise.complete(std::unexpected(
          RelayCallError{reply->status, std::to_string(reply->status) + " " + *text + " (" + url + ")"}));
    });
  });
  return promise.future();
}

// Gathers the token, device key, public key, auth key and group id in that order, then posts them
// as one registration without the two secret keys themselves. The first failure ends the chain.
Task<void> RelayService::register_device() {
  std::weak_ptr<bool> alive = alive_;
  auto registering = token().then(nullptr, [this, alive](Task<base::SecretString>::Result bearer) -> Task<void> {
    if (!bearer) return done();  // no account token: nothing to register with
    return device_key().then(nullptr, [this](Task<base::SecretString>::Result key) -> Task<void> {
      if (!key) return Task<void>::failed(key.error());
      return across<void>(
          deps_.api.relay_device_pubkey(*key), [this](bridge::Future<std::string>::Result pubkey) -> Task<void> {
            if (!pubkey) return failed<void>(pubkey.error().message());
            return auth_key().then(
                nullptr, [this, pubkey = *pubkey](Task<std::optional<base::SecretString>>::Result auth) -> Task<void> {
                  if (!auth) return Task<void>::failed(auth.error());
                  json::Object body;
                  body["pubkey"] = json::Value(std::string_view(pubkey));
                  body["os"] = json::Value("linux");
                  body["app_version"] = json::Value(std::string_view(deps_.app_version));
                  // Without an auth key the device registers with no `vault_group`.
                  // remember_auth_key registers it again once a key has been saved.
                  if (!*auth) {
                    return across<void>(call("/devices/register", std::move(body)),
                                        [](CallTask::Result r) -> std::expected<void, ServiceError> {
                                          if (!r) return std::unexpected(service_error_of(r.error()));
                                          return {};
                                        });
                  }
                  return across<void>(deps_.api.relay_group_id(**auth),
                                      [this, body](bridge::Future<std::string>::Result group) mutable -> Task<void> {
                                        if (!group) return failed<void>(group.error().message());
                                        body["vault_group"] = json::Value(std::string_view(*group));
                                        return across<void>(
                                            call("/devices/register", std::move(body)),
                                            [](CallTask::Result r) -> std::expected<void, ServiceError> {
                                              if (!r) return std::unexpected(service_error_of(r.error()));
                                              return {};
                                            });
                                      });
                });
          });
    });
  });
  // Failures end here: they are logged and the task succeeds, so callers cannot tell from the
  // result whether the device was registered.
  return registering.then(nullptr, [](Task<void>::Result result) -> std::expected<void, ServiceError> {
    if (!result) base::log_line("[Orbalen] relay register skipped: " + result.error().message);
    return {};
  });
}

// Copies the core's auth key into the store and registers again, because the group id sent at
// registration is derived from that key. If the stored key is already the same, nothing is written
// or sent.
Task<void> RelayService::remember_auth_key() {
  auto remembering =
      across<void>(deps_.api.relay_auth_key(), [this](bridge::Future<base::SecretString>::Result key) -> Task<void> {
        if (!key) return failed<void>(key.error().message());
        return auth_key().then(
            nullptr, [this, key = *key](Task<std::optional<base::SecretString>>::Result stored) -> Task<void> {
              if (!stored) return Task<void>::failed(stored.error());
              if (*stored && **stored == key) return done();
              return deps_.store.write(core::relay_auth_key_entry(), key)
                  .then(nullptr, [this](Task<void>::Result written) -> Task<void> {
                    if (!written) return Task<void>::failed(written.error());
                    return register_device();
                  });
            });
      });
  // A failure of register_device does not arrive here, as that method has already turned it into a
  // success. What is logged is a failure to get, read or save the key.
  return remembering.then(nullptr, [](Task<void>::Result result) -> std::expected<void, ServiceError> {
    if (!result) base::log_line("[Orbalen] relay auth key not saved: " + result.error().message);
    return {};
  });
}

void RelayService::set_status(std::optional<core::RemoteApprovalStatus> status) {
  deps_.scope.set(core::remote_approval_status_provider, std::move(status));
}

// The polls of one followed wake, on the scheduler's timers.
struct RelayService::Follow {
  std::string request_id;
  // Taken from the boot clock, so setting the wall clock neither shortens nor stretches the
  // follow.
  base::BootTime deadline;
  app_core::time::Timer timer;
  // Completing this ends the follow; a callback that completes it returns without starting another
  // step.
  app_core::async::Promise<void, ServiceError> done;
  Follow(std::string id, base::BootTime until, app_core::time::TimerScheduler& timers)
      : request_id(std::move(id)), deadline(until), timer(timers) {}
};

// A wake for which the bridge has no pending request is dropped. The id must be in followed_
// before follow() starts, because follow() counts that set, and it is taken out again on success
// and failure alike.
Task<void> RelayService::handle_wake(const std::string& request_id) {
  return across<void>(
      deps_.api.relay_pending(request_id),
      [this, request_id](bridge::Future<std::optional<bridge::RelayPendingDto>>::Result pending) -> Task<void> {
        if (!pending) return failed<void>(pending.error().message());
        if (!*pending) return done();
        followed_.insert(request_id);
        std::weak_ptr<bool> alive = alive_;
        return follow(request_id).then(nullptr, [this, alive, request_id](Task<void>::Result followed) {
          if (!alive.expired()) followed_.erase(request_id);
          return followed;
        });
      });
}

Task<void> RelayService::follow(const std::string& request_id) {
  // Evaluated at each use and not once, as other wakes may start or end between polls. The set
  // holds this id too, so a size of 1 means no other request is followed. Only then may this
  // follow show a failure or a final phase, or clear the status.
  const auto alone = [this] { return followed_.size() <= 1; };
  auto started = token().then(nullptr, [this, request_id](Task<base::SecretString>::Result bearer) -> Task<void> {
    if (!bearer) return Task<void>::failed(bearer.error());
    return auth_key().then(
        nullptr,
        [this, request_id, bearer = *bearer](Task<std::optional<base::SecretString>>::Result auth) -> Task<void> {
          if (!auth) return Task<void>::failed(auth.error());
          // Unlike registration, a wake cannot go on without the auth key. The error names its own
          // cause, which ends up in the Failed status below.
          if (!*auth)
            return Task<void>::failed(
                ServiceError{"relay_auth_key_missing", core::ErrorKind::Text, core::ErrorCause::RelayAuthKeyMissing});
          return device_key().then(
              nullptr, [this, request_id, bearer, auth = **auth](Task<base::SecretString>::Result key) -> Task<void> {
                if (!key) return Task<void>::failed(key.error());
                return passed(deps_.api.relay_desktop_start(deps_.base_url, bearer, *key, auth, request_id));
              });
        });
  });
  // A failed start becomes a Failed status and the task still succeeds, whereas a failed status
  // poll further down fails the task.
  return started.then(nullptr, [this, request_id, alone](Task<void>::Result start) -> Task<void> {
    if (!start) {
      base::log_line("[Orbalen] relay wake failed: " + start.error().message);
      if (alone())
        set_status(
            core::RemoteApprovalStatus{core::RemoteApprovalPhase::Failed, start.error().message, start.error().cause});
      return done();
    }
    // Shared, because the timer and bridge callbacks run after this function has returned. With a
    // limit of 610 seconds and a pause of 400 ms there are at most about 1525 polls, and fewer in
    // practice because each reply takes time too.
    auto polls =
        std::make_shared<Follow>(request_id, deps_.timers.clock().boot_now() + relay_follow_limit, deps_.timers);
    auto step = std::make_shared<std::function<void()>>();
    // The function reaches itself through a weak pointer. Capturing `step` strongly would make a
    // reference cycle, and neither the function nor its Follow would be freed.
    std::weak_ptr<std::function<void()>> weak_step = step;
    std::weak_ptr<bool> alive = alive_;
    *step = [this, polls, alone, weak_step, alive] {
      // Running out of time ends the follow as a success and leaves the last shown status in
      // place.
      if (deps_.timers.clock().boot_now() >= polls->deadline) return polls->done.complete({});
      polls->timer.start_once(relay_poll_interval, [this, polls, alone, weak_step, alive] {
        // Tested after the pause and again after the reply, since the service may be destroyed
        // during either one and deps_ would be gone with it.
        if (alive.expired()) return polls->done.complete({});
        deps_.api.relay_desktop_status(polls->request_id)
            .then(nullptr, [this, polls, alone, weak_step,
                            alive](bridge::Future<std::optional<bridge::RelayDesktopStatusDto>>::Result status) {
              if (alive.expired()) return polls->done.complete({});
              if (!status) return polls->done.complete(std::unexpected(ServiceError{status.error().message()}));
              // An empty reply ends the follow as a success and clears the status, unless another
              // request is being followed.
              if (!*status) {
                if (alone()) set_status(std::nullopt);
                return polls->done.complete({});
              }
              const auto phase = core::remote_approval_phase_of((*status)->state);
              // A state that maps to no phase is neither shown nor taken as final, so polling
              // simply goes on.
              if (phase) {
                const core::RemoteApprovalStatus shown{*phase, (*status)->detail,
                                                       relay_failure_cause((*status)->cause)};
                const bool final = core::is_settled(*phase) || *phase == core::RemoteApprovalPhase::Failed;
                // Phases in progress are shown even while other requests are followed. A final one
                // is shown only when alone, so that it does not cover the progress of another
                // request.
                if (!final || alone()) set_status(shown);
                if (final) return polls->done.complete({});
              }
              // The next pause starts only after this reply was handled, so the polls of one
              // follow do not overlap.
              if (auto next = weak_step.lock()) (*next)();
            });
      });
    };
    (*step)();
    // The step keeps itself alive through the follow's lifetime.
    return polls->done.future().then(nullptr, [step](Task<void>::Result r) { return r; });
  });
}

// Posts the sealed envelope for one request. `answer` is a short text form such as "deny" or
// "grant:15" that stays in this process and serves to work out which answer took effect.
Task<void> RelayService::post_answer(const Request& request, Task<std::string> envelope, const std::string& answer) {
  if (!is_path_safe_id(request.id)) return failed<void>("relay: request id refused");
  // try_emplace leaves an existing entry alone, so `first` is the earlier answer for this id if
  // there was one. An entry outlives a post that failed with anything but 409 or 410, because the
  // service may have taken that answer even though its reply was lost.
  auto [slot, fresh] = in_flight_.try_emplace(request.id, answer);
  const std::string first = slot->second;
  std::weak_ptr<bool> alive = alive_;
  return envelope.then(nullptr, [this, alive, request, answer, first](Task<std::string>::Result sealed) -> Task<void> {
    if (!sealed) {
      if (!alive.expired()) in_flight_.erase(request.id);
      return Task<void>::failed(sealed.error());
    }
    json::Object body;
    body["envelope"] = json::Value(std::string_view(*sealed));
    return across<void>(
        call("/relay/requests/" + request.id + "/answer", std::move(body)),
        [this, alive, request, answer, first](CallTask::Result reply) -> std::expected<void, ServiceError> {
          if (alive.expired()) return std::unexpected(ServiceError{"relay: service ended"});
          if (!reply) {
            if (answered_settled(reply.error())) {
              in_flight_.erase(request.id);
              // The request leaves the providers although the caller gets an error, as no later
              // answer can succeed. After other failures it stays there and can be answered again.
              settled(request);
            }
            return std::unexpected(service_error_of(reply.error()));
          }
          in_flight_.erase(request.id);
          settled(request);
          const auto* repeat = reply->find("repeat");
          // A true "repeat" means the service already held an answer, so the first one counts. Say
          // "grant:15" was posted, its reply was lost, and "deny" is tried next: `effective` is
          // "grant:15", a grant of 15 minutes from now is set, and the caller gets
          // RemoteAnsweredEarlier because the two texts differ.
          const bool repeated = repeat != nullptr && repeat->if_bool() != nullptr && *repeat->if_bool();
          const std::string& effective = repeated ? first : answer;
          const auto minutes = granted_minutes(effective);
          if (minutes > 0) {
            deps_.scope.set(core::active_remote_grant_provider,
                            std::optional<core::RemoteGrant>(
                                core::RemoteGrant{request.id, request.client, now_ms() + minutes * 60'000}));
          }
          if (effective != answer)
            return std::unexpected(ServiceError{std::string(core::remote_answered_earlier), core::ErrorKind::Text,
                                                core::ErrorCause::RemoteAnsweredEarlier});
          return {};
        });
  });
}

// Takes the request off the pending list, closes it if it is the incoming one, and lines up the
// next pending request.
void RelayService::settled(const Request& request) {
  auto& scope = deps_.scope;
  auto pending = scope.read(core::pending_remote_requests_provider);
  const auto was = std::find_if(pending.begin(), pending.end(), [&](const Request& r) { return r.id == request.id; });
  if (was != pending.end()) {
    pending.erase(was);
    scope.set(core::pending_remote_requests_provider, pending);
  }
  const auto incoming = scope.read(core::incoming_remote_request_provider);
  if (incoming && incoming->id == request.id)
    scope.set(core::incoming_remote_request_provider, std::optional<Request>{});
  // Push delivery has no per-id step on this platform.
  const auto now = now_ms();
  // Works on the local copy only, to pick a next request that has not expired; the provider was
  // set above and is not changed by this.
  std::erase_if(pending, [now](const Request& r) { return r.expired(now); });
  if (pending.empty()) return;
  auto timer = std::make_unique<app_core::time::Timer>(deps_.timers);
  // Leaves 450 ms between closing one request and opening the next. `next` may have been answered
  // in the meantime, so the list is read again and the request is shown only if it is still there.
  timer->start_once(std::chrono::milliseconds(450), [this, next = pending.front()] {
    const auto still = deps_.scope.read(core::pending_remote_requests_provider);
    if (std::any_of(still.begin(), still.end(), [&](const Request& r) { return r.id == next.id; }))
      deps_.scope.set(core::incoming_remote_request_provider, std::optional<Request>(next));
  });
  // timers_ keeps the timer past this call. Left to the local pointer, it would be destroyed on
  // return, before it could fire.
  timers_.push_back(std::move(timer));
}

namespace {

Task<std::string> sealed(bridge::Future<std::string> call) { return passed(std::move(call)); }

}  // namespace

// The text "item" is not sent; post_answer compares it with an earlier answer to the same request.
Task<void> RelayService::answer_item(const Request& request) {
  return post_answer(request, sealed(deps_.api.relay_answer_allow(relay_request_dto(request))), "item");
}

Task<void> RelayService::answer_ai(const Request& request, const std::string& choice,
                                   const std::vector<std::string>& chosen_ids, bool option) {
  // Only the choice enters the compared text; the chosen ids and `option` travel in the envelope
  // alone.
  return post_answer(request, sealed(deps_.api.relay_answer_ai(relay_request_dto(request), choice, chosen_ids, option)),
                     "ai:" + choice);
}

Task<void> RelayService::grant(const Request& request, std::int64_t minutes) {
  // The bridge takes an unsigned 32-bit number, so the value is clamped before the cast: -5
  // becomes 0 and does not wrap to over four billion.
  const auto wire_minutes =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(minutes, 0, std::numeric_limits<std::uint32_t>::max()));
  return post_answer(request, sealed(deps_.api.relay_answer_grant(relay_request_dto(request), wire_minutes)),
                     "grant:" + std::to_string(minutes));
}

Task<void> RelayService::deny(const Request& request) {
  return post_answer(request, sealed(deps_.api.relay_answer_deny(relay_request_dto(request))), "deny");
}

Task<void> RelayService::revoke(const std::string& request_id) {
  // The id goes into the path, so it has to pass the same test as in post_answer.
  if (!is_path_safe_id(request_id)) return failed<void>("relay: request id refused");
  return across<void>(call("/relay/requests/" + request_id + "/revoke", std::nullopt),
                      [this, request_id](CallTask::Result reply) -> std::expected<void, ServiceError> {
                        if (!reply) return std::unexpected(service_error_of(reply.error()));
                        const auto grant = deps_.scope.read(core::active_remote_grant_provider);
                        // The provider holds one grant, which may by now belong to another
                        // request; that one must stay.
                        if (grant && grant->request_id == request_id)
                          deps_.scope.set(core::active_remote_grant_provider, std::optional<core::RemoteGrant>{});
                        return {};
                      });
}

Task<core::RemoteApprovalPreview> RelayService::preview(const Request& request) {
  return across<core::RemoteApprovalPreview>(deps_.api.relay_preview(request.selector, request.field),
                                             [](bridge::Future<bridge::RelayPreviewDto>::Result r)
                                                 -> std::expected<core::RemoteApprovalPreview, ServiceError> {
                                               if (!r) return std::unexpected(ServiceError{r.error().message()});
                                               return core::RemoteApprovalPreview{r->item_id, r->title};
                                             });
}

// Turns the bridge's log into records, in the order of the log.
Task<std::vector<core::RemoteApprovalRecord>> RelayService::history() {
  return across<std::vector<core::RemoteApprovalRecord>>(
      deps_.api.relay_desktop_history(),
      [](bridge::Future<std::vector<bridge::RelayLogDto>>::Result log)
          -> std::expected<std::vector<core::RemoteApprovalRecord>, ServiceError> {
        if (!log) return std::unexpected(ServiceError{log.error().message()});
        std::vector<core::RemoteApprovalRecord> records;
        for (const auto& entry : *log) {
          core::RemoteApprovalRecord record;
          // An answer given on this device gets the prefix "mine:" on its result, so a text
          // "denied" would become "mine:denied".
          record.answered_here = entry.side == "phone";
          // The log's ninth field is the result text (the bridge table names it `request_id`).
          record.result = (record.answered_here ? "mine:" : "") + entry.request_id;
          record.delivered = entry.delivered;
          record.at_ms = entry.at;
          // The entry's time, written as text, serves as the request's id. The values are given by
          // position, so they must keep the order of Request's fields.
          record.request = Request{std::to_string(entry.at),
                                   entry.client,
                                   entry.verified,
                                   entry.project,
                                   entry.kind,
                                   entry.detail,
                                   2,
                                   entry.selector,
                                   entry.field,
                                   "",
                                   entry.at,
                                   std::nullopt};
          // Only an entry with `reads` gets a summary; a missing `ended` becomes an empty text.
          if (entry.reads)
            record.summary = core::RemoteApprovalSummary{entry.client, *entry.reads, entry.ended.value_or("")};
          records.push_back(std::move(record));
        }
        return records;
      });
}

Task<std::optional<core::RemoteGrant>> RelayService::active_grant_here() {
  return across<std::optional<core::RemoteGrant>>(
      deps_.api.relay_active_grant(),
      [this](bridge::Future<std::optional<bridge::RelayGrantDto>>::Result grant)
          -> std::expected<std::optional<core::RemoteGrant>, ServiceError> {
        if (!grant) return std::unexpected(ServiceError{grant.error().message()});
        if (!*grant) return std::optional<core::RemoteGrant>{};
        // The seconds left become an end on the wall clock: 90 seconds give now plus 90,000 ms.
        // The cast comes before the multiplication so that it is done in 64 bits.
        return core::RemoteGrant{"", (*grant)->client,
                                 now_ms() + static_cast<std::int64_t>((*grant)->remaining_seconds) * 1000};
      });
}

Task<void> RelayService::end_grant_here() {
  return across<void>(deps_.api.relay_end_grant_here(),
                      [this](bridge::Future<bool>::Result ended) -> std::expected<void, ServiceError> {
                        if (!ended) return std::unexpected(ServiceError{ended.error().message()});
                        // The reply's bool is not looked at: a call that succeeds clears the
                        // status whichever value it has.
                        set_status(std::nullopt);
                        return {};
                      });
}

}  // namespace apps::orbalen::services
