// The socket operations the process serves (BrowserOperations over the
// collaborators of its own kinds) and the inbox and relay its dispatcher
// routes locked AI requests to, over a benchmark's unlocked state and clock.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "safecore/ai_inbox/service.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/tests/client_parts.hpp"

namespace bench {

struct SocketOperations : safecore::test::ClientParts {
  SocketOperations(safecore::session::CoreState& state, const base::Clock& clock,
                   safecore::native_socket::ProgramCheck is_cli_program = {})
      : ClientParts(state, clock),
        inbox(state,
              [this](std::string_view request, std::optional<std::string_view> peer,
                     safecore::socket_requests::InProcessContext context) {
                return safecore::native_socket::dispatch_in_process(request, peer, std::move(context), dispatcher);
              }),
        operations(services(std::move(is_cli_program)), {popup, nullptr}) {}

  // The dispatcher the benchmark serves with; the inbox runs its entries through it.
  safecore::native_socket::Dispatcher dispatcher;
  safecore::ai_inbox::InboxService inbox;
  safecore::native_socket::popup::PopupState popup;
  safecore::native_socket::BrowserOperations operations;

 private:
  safecore::native_socket::ClientServices services(safecore::native_socket::ProgramCheck is_cli_program) {
    safecore::native_socket::ClientServices client = client_services(inbox.vouch());
    client.is_cli_program = std::move(is_cli_program);
    return client;
  }
};

}  // namespace bench
