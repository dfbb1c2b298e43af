// The desktop relay loop: one detached thread per relayed request carries
// it to the user's phones through the relay service, long-polls for the
// answer and turns it into an outcome (an item, a denial, an AI decision
// applied to the waiting AI request, a failure, an expiry, or a phone-given
// AI access grant that the same thread then watches until it ends).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "safecore/relay/client.hpp"
#include "safecore/relay/registry.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::relay {

// Every wait of the relay path; tests shorten them.
struct RelayTiming {
  std::chrono::milliseconds request_lifetime{600'000};  // a request's life at the service, and the wait for it
  std::chrono::seconds service_hold{25};                // how long the service holds one long poll
  std::chrono::milliseconds long_poll_limit{40'000};    // the long poll's own time limit
  std::chrono::milliseconds retry{3'000};               // after a passing wait failure
  std::chrono::milliseconds grant_check{10'000};        // between two looks at a running grant
};

// The AI requests that wait for a decision (kinds "ai_open" and "ai_dup").
// What a phone's answer means is theirs: the relay only carries it.
struct AiRequestPort {
  std::function<void(std::string_view relay_id)> hand_to_desktop;
  // The answer (none: a denial) applied to the request relayed under the
  // id; the error is the text logged.
  std::function<std::expected<void, std::string>(std::string_view relay_id, const base::json::Value* answer)>
      apply_answer;
};

// What a relay thread works on; every reference outlives the thread.
struct RelayServices {
  session::CoreState& state;
  RelayRegistry& registry;
  AiRequestPort ai_requests;
  RelayTiming timing{};
  std::optional<std::filesystem::path> ca_file{};  // trusted in place of the system's roots
};

// The services of this process, over the core's own state (assembled above
// the socket and the API, in safecore/api/relay/process_services.cpp).
const RelayServices& process_relay_services() noexcept;

// Once per request id for the life of the process: a later call for an id
// that has (or had) a desktop state does nothing. Returns at once.
void start_desktop(const RelayServices& services, RelayConnection connection);
// The thread's body; blocks until the request's outcome (and its grant's end).
void run_desktop_request(const RelayServices& services, const RelayConnection& connection);
// The failure outcome: logged, reported and, for AI requests, handed back
// to the desktop.
void phone_path_failed(const RelayServices& services, std::string_view request_id, std::string_view text,
                       base::ErrorCause cause = base::ErrorCause::None);
// An answer (or a denial, without one) applied to the AI request relayed under the id.
void apply_phone_answer(const RelayServices& services, const RelayPending& request, std::string_view request_id,
                        const base::json::Value* answer, bool delivered);

// The minutes of a grant answer: 0 for "once", else the given minutes (10
// when none) held between 1 and 30.
std::uint32_t grant_minutes(const AnswerPlain& answer) noexcept;

// A relay thread for a request opened while a phone grant runs, over the
// grant's connection. Nothing when no grant runs.
void start_from_grant_run(std::string_view request_id);

}  // namespace safecore::relay
