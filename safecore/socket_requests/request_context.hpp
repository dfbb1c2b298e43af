// What the running request is, per thread: its language, its caller and the
// connected process it came from. Set for one request by RequestScope and
// empty between requests, so nothing of one request reaches the next one on
// the same thread, and concurrent requests never see each other's state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/l10n/message_source.hpp"
#include "base/secret.hpp"
#include "platform/process_identity.hpp"

namespace safecore::socket_requests {

enum class RequestLanguage : std::uint8_t { english = 0, chinese = 1, unset = 2 };

// "zh" and "en" exactly; anything else, or none, leaves the language unset.
RequestLanguage language_from(const std::optional<std::string>& lang) noexcept;
RequestLanguage request_language() noexcept;

// Chinese when the request asked for Chinese, English when it asked for
// English, else the process's reply language.
base::l10n::Language reply_language();

// A decision already taken on an AI save request, carried through unchanged.
struct PriorDecision {
  static constexpr std::uint8_t none = 2;
  std::uint8_t kind = none;
  std::array<std::uint8_t, 16> value{};

  friend bool operator==(const PriorDecision&, const PriorDecision&) = default;
};

// Filled only while an AI caller's request runs.
struct CallerContext {
  std::string name;
  base::SecretString request;  // the request text as received (without a client-sent "_peer")
  std::optional<std::string> inbox_entry_id;
  PriorDecision prior_decision;
  std::optional<std::string> project;  // its first 64 characters
  bool verified = false;               // a peer vouched for the name
  bool in_process = false;
};

// Given to one in-process request by whoever replays it.
struct InProcessContext {
  std::optional<std::string> inbox_entry_id;
  PriorDecision prior_decision;
};

std::optional<CallerContext> current_caller();
// The process on the other end of the socket connection the running request
// came over; none for in-process requests and between requests.
std::optional<platform::ProcessIdentity> current_connection_peer();

// The one-shot cell for the next in-process request on this thread.
void put_in_process_context(InProcessContext context);
std::optional<InProcessContext> take_in_process_context() noexcept;

// Installs one request's state for its lifetime and restores what was there
// before when it ends, on every path. The thread's caller name and verified
// flag (the AI grant checks read them) are set and cleared along.
class RequestScope {
 public:
  struct State {
    RequestLanguage language = RequestLanguage::unset;
    std::optional<std::string> caller_name;
    bool caller_verified = false;
    std::optional<CallerContext> caller;
    std::optional<platform::ProcessIdentity> connection_peer;
  };

  explicit RequestScope(State state);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  State previous_;
};

}  // namespace safecore::socket_requests
