// The phone route over the approval relay's registry: a request goes to the
// phone only while a remote AI grant is in force and the relay has a
// connection for it.
#pragma once

#include <string>

#include "safecore/ai_open_request/phone_route.hpp"

namespace safecore::session {
class AccessGate;
}
namespace safecore::relay {
class RelayRegistry;
}

namespace safecore::ai_open_request {

// The relay's text of a request: what the phone shows and the detail JSON.
struct RelayText {
  std::string kind;  // "ai_open" or "ai_dup"
  std::string selector;
  std::string detail;
};
RelayText relay_text(const AiRequestRecord& record);

class RelayPhoneRoute final : public PhoneRoute {
 public:
  RelayPhoneRoute(session::AccessGate& gate, relay::RelayRegistry& relay) : gate_(gate), relay_(relay) {}

  std::optional<RelayHandoff> submit(const AiRequestRecord& record,
                                     const std::optional<std::string>& requester) override;
  // Starts the relay thread of a new entry over the running grant's connection.
  void start_worker(std::string_view relay_id) override;
  void withdraw(std::string_view relay_id) override;

 private:
  session::AccessGate& gate_;
  relay::RelayRegistry& relay_;
};

// This process's route, over the core's gate and the relay's registry;
// made at first use and never destroyed, like the relay registry itself.
PhoneRoute& process_phone_route() noexcept;

}  // namespace safecore::ai_open_request
