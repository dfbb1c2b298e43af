#include "safecore/native_socket/remote_approvals.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <variant>

#include "base/log.hpp"
#include "safecore/native_socket/client_operations.hpp"
#include "safecore/relay/registry.hpp"

namespace safecore::native_socket {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::expected<socket_requests::RelayLookup, std::string> RegistryRelay::lookup_answer(
    const socket_requests::RelayRequest& request) {
  auto opened = registry_.open_or_reuse(relay::RelayRequestSpec{.kind = request.kind,
                                                                .selector = request.selector,
                                                                .client = request.client,
                                                                .field = request.field,
                                                                .detail = request.detail,
                                                                .project = request.project,
                                                                .host = std::nullopt,
                                                                .verified = request.verified});
  if (!opened) return std::unexpected(socket_requests::failure_reply("open_request", opened.error()));
  return socket_requests::RelayLookup{std::move(opened->id), opened->is_new};
}

void RegistryRelay::end_grant_by_id(std::string_view grant_id, std::string_view reason) {
  // The request already ran; a broken lock here only loses the record of its end.
  if (auto ended = registry_.end_grant_by_id(state_, grant_id, reason); !ended)
    base::log_line("[native-pipe] ending the remote grant failed: " + ended.error().message);
}

socket_requests::RemoteAnswer remote_answer(relay::RelayRegistry& registry, std::string_view wake_id) {
  auto outcome = registry.answer_for_request(wake_id);
  if (!outcome) return {socket_requests::RemoteAnswer::State::ended, base::SecretString(outcome.error().message)};
  if (!*outcome) return {};
  return std::visit(
      Overloaded{
          [](relay::RelayOutcome::Answered& a) {
            return socket_requests::RemoteAnswer{socket_requests::RemoteAnswer::State::granted, std::move(a.content)};
          },
          [](relay::RelayOutcome::Denied&) {
            return socket_requests::RemoteAnswer{socket_requests::RemoteAnswer::State::denied, std::nullopt};
          },
          [](relay::RelayOutcome::Failed& f) {
            return socket_requests::RemoteAnswer{socket_requests::RemoteAnswer::State::ended,
                                                 base::SecretString(f.reason)};
          },
          [](relay::RelayOutcome::Granted&) {
            return socket_requests::RemoteAnswer{socket_requests::RemoteAnswer::State::granted, std::nullopt};
          },
      },
      (*outcome)->value);
}

bool remote_still_pending(relay::RelayRegistry& registry, std::string_view wake_id) {
  auto pending = registry.is_pending(wake_id);
  return pending && *pending;
}

socket_requests::RemoteAnswer ClientOperations::answer_for_request(std::string_view wake_id) {
  return remote_answer(s_.relay, wake_id);
}

bool ClientOperations::count_live_pending(std::string_view wake_id) { return remote_still_pending(s_.relay, wake_id); }

}  // namespace safecore::native_socket
