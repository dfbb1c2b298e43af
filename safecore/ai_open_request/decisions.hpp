// The user's answer to a parked AI request, from the desktop or the phone:
// parsed, applied to the vaults (grants for this unlock, permanent AI
// access, the stored save run again), logged, and stored for the waiting
// client. A failed answer leaves the request to be decided again.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "safecore/ai_open_request/phone_route.hpp"
#include "safecore/ai_open_request/registry.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::socket_requests {
class TempGrants;
}

namespace safecore::ai_open_request {

enum class DecisionKind : std::uint8_t { allow_unlock, allow_always, deny, use_existing, save_new, cancel };

struct DecisionChoice {
  DecisionKind kind = DecisionKind::deny;
  bool show_secret = false;
  std::vector<std::optional<base::Uuid>> picks;  // one per need; allow kinds only
};

enum class ReplayMode : std::uint8_t { use_existing, save_new };

// Runs a duplicate request's stored save again in the process; the reply
// envelope's text.
using SaveReplay =
    std::function<base::SecretString(const AiRequestRecord& record, ReplayMode mode, const base::Uuid& existing)>;

// What a decision works on; every reference outlives it.
struct DecisionServices {
  session::CoreState& state;
  socket_requests::TempGrants& grants;
  AiRequestRegistry& registry;
  const base::Clock& clock;
  PhoneRoute* phone = nullptr;
  std::function<void()> mark_changed;  // the UI reloads its lists
  SaveReplay replay;                   // none: saves fail with "Failed"
  // Deletes an inbox entry's sealed file once its request is settled.
  std::function<void(std::string_view stash_key)> drop_stashed;
};

std::expected<std::optional<base::Uuid>, std::string> parse_pick(std::string_view pick);
std::expected<DecisionChoice, std::string> parse_decision(std::string_view word, const std::vector<std::string>& picks,
                                                          bool show_secret);

// Applies the choice to the request with that id; the error is the text the
// user is shown.
std::expected<void, std::string> resolve(const DecisionServices& services, std::uint64_t id, DecisionChoice choice);

// Whether the project of that name (in the first unlocked vault holding
// one) lets AI clients see its values.
bool project_open_with_secrets(session::CoreState& state, std::string_view name);

// The item open to AI clients for good; a shown secret clears use-only, a
// newly opened item without it becomes use-only.
std::expected<void, std::string> open_item_always(session::CoreState& state, const base::Uuid& item, bool show_secret);

}  // namespace safecore::ai_open_request
