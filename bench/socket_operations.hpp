// The socket operations the process serves (BrowserOperations over the
// collaborators of its own kinds), over a benchmark's unlocked state and clock.
#pragma once

#include <utility>

#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/tests/client_parts.hpp"

namespace bench {

struct SocketOperations : safecore::test::ClientParts {
  SocketOperations(safecore::session::CoreState& state, const base::Clock& clock,
                   safecore::native_socket::ProgramCheck is_cli_program = {})
      : ClientParts(state, clock), operations(services(std::move(is_cli_program)), {popup, nullptr}) {}

  safecore::native_socket::popup::PopupState popup;
  safecore::native_socket::BrowserOperations operations;

 private:
  safecore::native_socket::ClientServices services(safecore::native_socket::ProgramCheck is_cli_program) {
    safecore::native_socket::ClientServices client = client_services(vouch);
    client.is_cli_program = std::move(is_cli_program);
    return client;
  }
};

}  // namespace bench
