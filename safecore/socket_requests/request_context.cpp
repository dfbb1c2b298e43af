/*
 * Keeps the running request's language, caller and peer in thread-local storage, which the free
 * functions read and RequestScope writes. A scope swaps its state in, keeps the old one in
 * previous_ and puts it back at its end, so scopes can nest. It must therefore end on the thread
 * that built it, inner scopes before outer ones. The one-shot in-process cell is separate, and no
 * scope touches it.
 */
#include "safecore/socket_requests/request_context.hpp"

#include <utility>

#include "safecore/l10n/request_language.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"

namespace safecore::socket_requests {

namespace {

struct ThreadRequest {
  RequestLanguage language = RequestLanguage::unset;
  std::optional<CallerContext> caller;
  std::optional<platform::ProcessIdentity> connection_peer;
};

thread_local ThreadRequest this_request;
thread_local std::optional<InProcessContext> next_in_process_context;

}  // namespace

RequestLanguage language_from(const std::optional<std::string>& lang) noexcept {
  // An absent lang equals neither text, and case counts: "ZH" gives unset.
  if (lang == "zh") return RequestLanguage::chinese;
  if (lang == "en") return RequestLanguage::english;
  return RequestLanguage::unset;
}

RequestLanguage request_language() noexcept { return this_request.language; }

base::l10n::Language reply_language() {
  switch (this_request.language) {
    case RequestLanguage::chinese: return base::l10n::Language::Zh;
    case RequestLanguage::english: return base::l10n::Language::En;
    case RequestLanguage::unset: break;
  }
  return session::core_state().reply_language().chinese() ? base::l10n::Language::Zh : base::l10n::Language::En;
}

std::optional<CallerContext> current_caller() { return this_request.caller; }

std::optional<platform::ProcessIdentity> current_connection_peer() { return this_request.connection_peer; }

// A second put before a take replaces the first context.
void put_in_process_context(InProcessContext context) { next_in_process_context = std::move(context); }

std::optional<InProcessContext> take_in_process_context() noexcept {
  // The exchange empties the cell, so a second take without a new put gives none.
  return std::exchange(next_in_process_context, std::nullopt);
}

namespace {

// Texts composed below this layer (a confirmation's time-out) follow it too.
void set_requester_language(RequestLanguage language) noexcept {
  // Unset and English differ here: unset passes no value, English passes false.
  l10n::set_thread_request_chinese(
      language == RequestLanguage::unset ? std::nullopt : std::optional<bool>(language == RequestLanguage::chinese));
}

}  // namespace

RequestScope::RequestScope(State state) {
  const auto& thread_caller = session::thread_caller();
  // The old caller name is saved before set_thread_caller below replaces it; saved later, the
  // destructor would restore this request's own name.
  previous_ = State{this_request.language, thread_caller.name, thread_caller.verified,
                    std::exchange(this_request.caller, std::move(state.caller)),
                    std::exchange(this_request.connection_peer, std::move(state.connection_peer))};
  this_request.language = state.language;
  set_requester_language(state.language);
  session::set_thread_caller(state.caller_name, state.caller_verified);
}

RequestScope::~RequestScope() {
  this_request.language = previous_.language;
  // The l10n value is worked out again from the saved language, since the constructor does not
  // read the earlier one.
  set_requester_language(previous_.language);
  this_request.caller = std::move(previous_.caller);
  this_request.connection_peer = std::move(previous_.connection_peer);
  session::set_thread_caller(previous_.caller_name, previous_.caller_verified);
}

}  // namespace safecore::socket_requests
