#include "safecore/oauth/pending_sign_in.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "base/utf8.hpp"

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/oauth/sign_in.hpp"

namespace safecore::oauth {

CallbackAnswer authorized_page() {
  const auto& texts = l10n::desktop_texts();
  return {200, callback_page(std::string(texts.sign_in_authorized()), std::string(texts.sign_in_authorized_hint()))};
}

CallbackAnswer declined_page() {
  const auto& texts = l10n::desktop_texts();
  return {400, callback_page(std::string(texts.sign_in_declined()), std::string(texts.sign_in_declined_hint()))};
}

CallbackAnswer invalid_callback_page() {
  return {400, callback_page(std::string(l10n::desktop_texts().sign_in_invalid_callback()), "")};
}

std::unique_ptr<CallbackListener> PendingSignIn::take_listener() {
  const lock::MutexLock lock(mutex_);
  return std::move(listener_);
}

sync_core::SyncResult<void> PendingSignIn::begin(PendingOAuth flow, std::optional<ListenerOptions> listener) {
  // The earlier flow's listener holds the port: it is closed (outside the
  // lock, since its thread takes the lock) before the new one binds.
  std::unique_ptr<CallbackListener> earlier;
  std::uint64_t generation = 0;
  {
    const lock::MutexLock lock(mutex_);
    earlier = std::move(listener_);
    pending_ = std::move(flow);
    generation = ++generation_;
  }
  earlier.reset();
  if (!listener) return {};
  auto opened = CallbackListener::open(
      listener->port, [this, generation](std::string_view line) { return answer(generation, line); },
      listener->lifetime);
  std::unique_ptr<CallbackListener> stale;
  const lock::MutexLock lock(mutex_);
  if (!opened) {
    if (generation_ == generation) pending_.reset();
    return std::unexpected(sync_core::SyncError::Unavailable{opened.error()});
  }
  // A start or cancel that came in meanwhile owns the slot now.
  if (generation_ == generation)
    listener_ = std::move(*opened);
  else
    stale = std::move(*opened);
  return {};
}

void PendingSignIn::cancel() {
  std::unique_ptr<CallbackListener> listener;
  {
    const lock::MutexLock lock(mutex_);
    listener = std::move(listener_);
    pending_.reset();
    ++generation_;
  }
}

std::optional<PendingOAuth> PendingSignIn::current() const {
  const lock::MutexLock lock(mutex_);
  return pending_;
}

CallbackAnswer PendingSignIn::answer(std::uint64_t generation, std::string_view request_line) {
  std::optional<base::SecretString> code = query_param(request_line, "code");
  std::optional<base::SecretString> error = query_param(request_line, "error");
  if (code && checks_state_) {
    const std::optional<base::SecretString> given = query_param(request_line, "state");
    bool matches = false;
    {
      const lock::MutexLock lock(mutex_);
      matches = pending_ && pending_->state && given && same_text(given->view(), *pending_->state);
    }
    if (!matches) {
      code.reset();
      error = base::SecretString("state mismatch");
    }
  }
  OAuthOutcome outcome;
  CallbackAnswer page;
  if (code) {
    outcome.value = OAuthOutcome::Code{std::move(*code)};
    page = authorized_page();
  } else if (error && error->view() == "access_denied") {
    outcome.value = OAuthOutcome::Failed{std::string(oauth_declined_code) + ": access_denied", true};
    page = declined_page();
  } else if (error) {
    outcome.value = OAuthOutcome::Failed{"oauth error: " + std::string(error->view())};
    page = declined_page();
  } else {
    outcome.value = OAuthOutcome::Failed{"missing code"};
    page = invalid_callback_page();
  }
  const lock::MutexLock lock(mutex_);
  if (pending_ && generation_ == generation) pending_->outcome = std::move(outcome);
  return page;
}

}  // namespace safecore::oauth

namespace safecore::oauth {

sync_core::SyncResult<ReceivedCode> wait_for_code(const PendingSignIn& pending, std::chrono::milliseconds limit) {
  using sync_core::SyncError;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::optional<PendingOAuth> flow = pending.current();
    if (!flow) return std::unexpected(SyncError::InvalidInput{"oauth not started"});
    if (const auto* failed = std::get_if<OAuthOutcome::Failed>(&flow->outcome.value))
      return std::unexpected(SyncError(SyncError::Unavailable{"oauth: " + failed->text})
                                 .with_cause(failed->declined ? base::ErrorCause::Cancelled : base::ErrorCause::None));
    if (auto* code = std::get_if<OAuthOutcome::Code>(&flow->outcome.value)) {
      base::SecretString received = std::move(code->code);
      return ReceivedCode{std::move(received), std::move(*flow)};
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(SyncError::Unavailable{"oauth timeout"});
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(200),
        std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                      std::chrono::milliseconds(1))));
  }
}

std::optional<std::string> client_id_from(const char* variable, std::string_view built_in) {
  const char* value = std::getenv(variable);
  std::string id = value != nullptr && base::is_valid_utf8(value) ? std::string(value) : std::string(built_in);
  if (id.empty()) return std::nullopt;
  return id;
}

sync_core::SyncResult<void> begin_flow(PendingSignIn& pending, PendingOAuth flow, bool listen,
                                       std::chrono::milliseconds listener_lifetime) {
  std::optional<ListenerOptions> listener;
  if (listen) listener = ListenerOptions{net::cloud_endpoints().oauth_port, listener_lifetime};
  return pending.begin(std::move(flow), listener);
}

std::string loopback_redirect_uri() {
  return fmt::format("http://localhost:{}/callback", net::cloud_endpoints().oauth_port);
}

}  // namespace safecore::oauth
