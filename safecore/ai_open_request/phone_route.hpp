// The way to the paired phone for requests the user should decide there
// while a remote AI grant is active. Without one (no relay in this build,
// or no grant) every request stays on the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "safecore/ai_open_request/registry.hpp"

namespace safecore::ai_open_request {

struct RelayHandoff {
  std::string relay_id;
  bool is_new = true;  // a relay entry was created (not met again)
};

class PhoneRoute {
 public:
  virtual ~PhoneRoute() = default;
  // Submits the record to the relay when a remote AI grant is active; none
  // when it stays on the desktop. `requester` is carried unchanged.
  virtual std::optional<RelayHandoff> submit(const AiRequestRecord& record,
                                             const std::optional<std::string>& requester) = 0;
  // The relay's desktop worker for a new entry.
  virtual void start_worker(std::string_view relay_id) = 0;
  // An expired request's relay entry is no longer answered.
  virtual void withdraw(std::string_view relay_id) = 0;
};

// True when the request is (now) decided on the phone. A request already
// handed over stays there; one that is claimed or no longer pending stays
// where it is.
bool route_to_phone(AiRequestRegistry& registry, PhoneRoute* phone, std::uint64_t id,
                    const std::optional<std::string>& requester);

}  // namespace safecore::ai_open_request
