// The client operations' and the dispatcher's collaborators of the kinds the
// process wires in, for the pipe fixtures and the socket benchmarks.
#pragma once

#include <atomic>
#include <utility>

#include "base/time.hpp"
#include "safecore/ai_inbox/vouch.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/ai_open_request/relay_route.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/client_operations.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/native_socket/remote_approvals.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"

namespace safecore::test {

// What the client operations work on, of the kinds the process wires in,
// over a fixture's state and clock.
struct ClientParts {
  ClientParts(session::CoreState& state, const base::Clock& clock,
              ai_open_request::AiRequestRegistry::ExpiredSink on_expired = {})
      : confirmations(clock),
        approvals(clock, confirmations),
        ai_requests(clock, std::move(on_expired)),
        timed_grants(clock),
        relay_registry(clock),
        phone(state.gate(), relay_registry),
        relay(relay_registry, state),
        state_(state) {}

  // The required services; a fixture adds its own program check and fills.
  native_socket::ClientServices client_services(const ai_inbox::VouchKey& vouching) {
    return native_socket::ClientServices{.state = state_,
                                         .temp_grants = temp_grants,
                                         .read_approvals = approvals,
                                         .confirmations = confirmations,
                                         .ssh_keys_remembered = ssh_remembered,
                                         .ai_requests = ai_requests,
                                         .phone = phone,
                                         .inbox_vouch = vouching,
                                         .relay = relay_registry,
                                         .timed_grants = timed_grants};
  }

  socket_requests::TempGrants temp_grants;
  cli_confirm::ConfirmRegistry confirmations;
  native_socket::ReadApprovals approvals;
  std::atomic<bool> ssh_remembered{false};
  ai_open_request::AiRequestRegistry ai_requests;
  socket_requests::TimedGrants timed_grants;
  relay::RelayRegistry relay_registry;
  ai_open_request::RelayPhoneRoute phone;
  // What the dispatcher hands locked AI reads to, as the process's does.
  native_socket::RegistryRelay relay;
  ai_inbox::VouchKey vouch;

 private:
  session::CoreState& state_;
};

}  // namespace safecore::test
