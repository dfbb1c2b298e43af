// The socket operations the process serves (BrowserOperations with the
// relay, phone route, AI request registry and timed grants of its own
// kinds), over a benchmark's unlocked state and clock.
#pragma once

#include <atomic>

#include "base/time.hpp"
#include "safecore/ai_inbox/vouch.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/ai_open_request/relay_route.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/ai_grants.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace bench {

struct SocketOperations {
  SocketOperations(safecore::session::CoreState& state, const base::Clock& clock,
                   safecore::native_socket::ProgramCheck is_cli_program = {})
      : confirmations(clock),
        approvals(clock, confirmations),
        ai_requests(clock),
        timed_grants(clock),
        relay(clock),
        phone(state.gate(), relay),
        operations(safecore::native_socket::ClientServices{.state = state,
                                                           .temp_grants = grants,
                                                           .read_approvals = approvals,
                                                           .confirmations = confirmations,
                                                           .ssh_keys_remembered = ssh_remembered,
                                                           .ai_requests = ai_requests,
                                                           .phone = phone,
                                                           .inbox_vouch = vouch,
                                                           .relay = relay,
                                                           .timed_grants = timed_grants,
                                                           .is_cli_program = std::move(is_cli_program)},
                   safecore::native_socket::BrowserServices{popup, nullptr}) {}

  safecore::native_socket::TempGrants grants;
  safecore::cli_confirm::ConfirmRegistry confirmations;
  safecore::native_socket::ReadApprovals approvals;
  std::atomic<bool> ssh_remembered{false};
  safecore::native_socket::popup::PopupState popup;
  safecore::ai_open_request::AiRequestRegistry ai_requests;
  safecore::native_socket::TimedGrants timed_grants;
  safecore::relay::RelayRegistry relay;
  safecore::ai_open_request::RelayPhoneRoute phone;
  const safecore::ai_inbox::VouchKey vouch;
  safecore::native_socket::BrowserOperations operations;
};

}  // namespace bench
