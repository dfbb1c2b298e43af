/*
 * Converts relay phase texts to the enum, tells which phases are settled, and supplies the service
 * used when no relay client is bound. That service answers at once without keeping anything: most
 * calls succeed empty, while grant and preview fail. The state providers at the end all start with
 * nothing pending, shown or active.
 */
#include "app_core/services/remote_approval.hpp"

namespace app_core::services {

namespace {

// An already completed task without an error, for operations that have nothing to do.
Task<void> nothing() { return async::ready_future<ServiceError>(); }
constexpr std::string_view not_available = "remote approval not available";

}  // namespace

// The position in the text table is cast straight to the enum, so both must keep the same order:
// "granted" is at index 4, and Granted has the value 4. The match is exact, and an unknown text
// gives nullopt.
std::optional<RemoteApprovalPhase> remote_approval_phase_of(std::string_view text) noexcept {
  for (std::size_t i = 0; i < remote_approval_phase_texts.size(); ++i)
    if (remote_approval_phase_texts[i] == text) return static_cast<RemoteApprovalPhase>(i);
  return std::nullopt;
}

// Sent, NotDelivered, NoPeers and Failed fall to the default and are not settled. A phase added to
// the enum also counts as unsettled until it is listed here.
bool is_settled(RemoteApprovalPhase phase) noexcept {
  switch (phase) {
    case RemoteApprovalPhase::Answered:
    case RemoteApprovalPhase::Granted:
    case RemoteApprovalPhase::Denied:
    case RemoteApprovalPhase::Expired:
    case RemoteApprovalPhase::UnlockedHere: return true;
    default: return false;
  }
}

Task<void> NoopRemoteApprovalService::register_device() { return nothing(); }
Task<void> NoopRemoteApprovalService::remember_auth_key() { return nothing(); }
Task<void> NoopRemoteApprovalService::handle_wake(const std::string&) { return nothing(); }
Task<void> NoopRemoteApprovalService::answer_item(const RemoteApprovalRequest&) { return nothing(); }
Task<void> NoopRemoteApprovalService::answer_ai(const RemoteApprovalRequest&, const std::string&,
                                                const std::vector<std::string>&, bool) {
  return nothing();
}
// Fails instead of completing quietly, so the caller cannot take a grant to be in force.
Task<void> NoopRemoteApprovalService::grant(const RemoteApprovalRequest&, std::int64_t) {
  return Task<void>::failed(ServiceError{std::string(not_available)});
}
Task<void> NoopRemoteApprovalService::deny(const RemoteApprovalRequest&) { return nothing(); }
Task<void> NoopRemoteApprovalService::revoke(const std::string&) { return nothing(); }
// An empty preview would look like an item without a title, so this is an error.
Task<RemoteApprovalPreview> NoopRemoteApprovalService::preview(const RemoteApprovalRequest&) {
  return Task<RemoteApprovalPreview>::failed(ServiceError{std::string(not_available)});
}
Task<std::vector<RemoteApprovalRecord>> NoopRemoteApprovalService::history() {
  return async::ready_future<std::vector<RemoteApprovalRecord>, ServiceError>({});
}
// Succeeds with nullopt: having no grant is an answer, not a failure.
Task<std::optional<RemoteGrant>> NoopRemoteApprovalService::active_grant_here() {
  return async::ready_future<std::optional<RemoteGrant>, ServiceError>(std::nullopt);
}
Task<void> NoopRemoteApprovalService::end_grant_here() { return nothing(); }

}  // namespace app_core::services

namespace app_core::services {

// Starts as nullopt because a default RemoteApprovalStatus would already read as Sent.
const state::StateProvider<std::optional<RemoteApprovalStatus>> remote_approval_status_provider(
    "remoteApprovalStatusProvider", [](state::Watch&) { return std::optional<RemoteApprovalStatus>{}; });

const state::StateProvider<std::vector<RemoteApprovalRequest>> pending_remote_requests_provider(
    "pendingRemoteRequestsProvider", [](state::Watch&) { return std::vector<RemoteApprovalRequest>{}; });

const state::StateProvider<std::optional<RemoteApprovalRequest>> incoming_remote_request_provider(
    "incomingRemoteRequestProvider", [](state::Watch&) { return std::optional<RemoteApprovalRequest>{}; });

const state::StateProvider<std::optional<RemoteApprovalSummary>> incoming_remote_summary_provider(
    "incomingRemoteSummaryProvider", [](state::Watch&) { return std::optional<RemoteApprovalSummary>{}; });

const state::StateProvider<std::optional<RemoteGrant>> active_remote_grant_provider(
    "activeRemoteGrantProvider", [](state::Watch&) { return std::optional<RemoteGrant>{}; });

}  // namespace app_core::services
