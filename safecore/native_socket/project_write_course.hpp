// The course every project write of a pipe client follows: the lookups
// under the sessions lock, the desktop user's confirmation for a terminal
// caller with no lock held, then the change under the lock again with the
// project version read before the question, so that a change made
// meanwhile fails instead of being overwritten.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "safecore/cli_confirm/summary.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "safecore/socket_requests/internal_error.hpp"

namespace safecore::cli_confirm {
class ConfirmRegistry;
}

namespace safecore::socket_requests {
class TempGrants;
}
namespace safecore::native_socket {

struct ProjectWriteServices {
  session::CoreState& state;
  socket_requests::TempGrants& temp_grants;
  cli_confirm::ConfirmRegistry& confirmations;
};

// The refusal of a terminal caller's change, in the request's language.
std::string user_declined_text();

// Asks the user ("update"); the registry's error or the refusal text.
std::expected<void, std::string> confirm_change(const ProjectWriteServices& s, std::string_view headline,
                                                std::span<const cli_confirm::SummaryLine> lines);

// `lookup(Session&)` under the lock of the vault: its error text comes back
// as an internal error, a missing session as "vault_locked".
template <class Lookup>
auto in_vault(session::CoreState& state, const std::string& vault_id, Lookup&& lookup)
    -> std::expected<typename std::invoke_result_t<Lookup, session::Session&>::value_type, std::string> {
  using Value = typename std::invoke_result_t<Lookup, session::Session&>::value_type;
  std::optional<std::string> failed;
  auto result = state.with_session(vault_id, [&](session::Session& session) -> std::expected<Value, FfiError> {
    auto done = lookup(session);
    if (done) return std::move(*done);
    failed = socket_requests::internal_error(std::move(done.error()));
    return std::unexpected(FfiError(FfiError::Internal{}));
  });
  if (failed) return std::unexpected(std::move(*failed));
  if (!result) return std::unexpected(socket_requests::failure_reply("open_vault", result.error()));
  return std::move(*result);
}

}  // namespace safecore::native_socket
