#include "safecore/relay/registry.hpp"

#include <utility>
#include <vector>

#include "base/encoding.hpp"
#include "base/uuid.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"

namespace safecore::relay {

namespace {

constexpr lock::LockInfo pending_lock{"relay pending", "relay pending poisoned", lock::Rank::solitary};
constexpr lock::LockInfo answers_lock{"relay answers", "relay answers poisoned", lock::Rank::solitary};
constexpr lock::LockInfo desktop_lock{"relay desktop", "relay desktop poisoned", lock::Rank::solitary};
constexpr lock::LockInfo ended_lock{"relay ended", "relay ended poisoned", lock::Rank::solitary};
constexpr lock::LockInfo grant_run_lock{"relay grant run", "relay grant run poisoned", lock::Rank::solitary};

template <class Map, class Predicate>
void erase_where(Map& map, Predicate drop) {
  for (auto it = map.begin(); it != map.end();) {
    if (drop(it->second))
      it = map.erase(it);
    else
      ++it;
  }
}

bool reusable_outcome(const RelayOutcome& outcome) noexcept {
  return std::holds_alternative<RelayOutcome::Answered>(outcome.value) ||
         std::holds_alternative<RelayOutcome::Denied>(outcome.value);
}

CoreResult<std::string> new_request_id() {
  auto uuid = base::generate_uuid_v7();
  if (!uuid) return std::unexpected(FfiError::Internal{"relay: cannot make a request id"});
  return base::hex_encode(uuid->bytes);
}

}  // namespace

std::string_view DesktopRelayState::text() const noexcept {
  switch (kind) {
    case Kind::starting: return "starting";
    case Kind::sent: return "sent";
    case Kind::not_delivered: return "not_delivered";
    case Kind::no_peers: return "no_peers";
    case Kind::answered: return "answered";
    case Kind::granted: return "granted";
    case Kind::denied: return "denied";
    case Kind::expired: return "expired";
    case Kind::unlocked_here: return "unlocked_here";
    case Kind::failed: return "failed";
  }
  return "failed";
}

bool same_request(const RelayPending& pending, const RelayRequestSpec& spec) noexcept {
  return pending.kind == spec.kind && pending.selector == spec.selector && pending.client == spec.client &&
         pending.verified == spec.verified && pending.field == spec.field && pending.detail == spec.detail;
}

bool is_ai_open_kind(std::string_view kind) noexcept { return kind == "ai_dup" || kind == "ai_open"; }

RelayRegistry::RelayRegistry(const session::Clock& clock)
    : clock_(clock),
      pending_(pending_lock),
      answers_(answers_lock),
      desktop_(desktop_lock),
      ended_(ended_lock),
      grant_run_(grant_run_lock) {}

std::int64_t RelayRegistry::age_seconds(session::BootTime since) const noexcept {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.boot_now().since_boot - since.since_boot).count();
}

void RelayRegistry::prune_pending(PendingMap& pending) const {
  erase_where(pending, [&](const RelayPending& p) { return age_seconds(p.created) >= pending_lifetime.count(); });
}

void RelayRegistry::prune_answers(AnswerMap& answers) const {
  erase_where(answers, [&](const Answer& a) {
    if (age_seconds(a.recorded) >= answer_lifetime.count()) return true;
    return a.delivered && age_seconds(*a.delivered) >= answer_kept_after_delivery.count();
  });
}

std::expected<std::optional<std::string>, Aborted> RelayRegistry::reusable_answer(const RelayRequestSpec& spec) {
  auto answers = answers_.lock();
  if (!answers) return std::unexpected(std::move(answers.error()));
  prune_answers(**answers);
  for (const auto& [id, answer] : **answers) {
    if (answer.delivered || !answer.request || !reusable_outcome(answer.outcome)) continue;
    if (same_request(*answer.request, spec)) return id;
  }
  return std::nullopt;
}

CoreResult<OpenedRequest> RelayRegistry::open_or_reuse(const RelayRequestSpec& spec) {
  auto answered = reusable_answer(spec);
  if (!answered) return std::unexpected(std::move(answered.error()));
  if (*answered) return OpenedRequest{std::move(**answered), false};

  auto pending = pending_.lock();
  if (!pending) return std::unexpected(std::move(pending.error()));
  prune_pending(**pending);
  for (const auto& [id, waiting] : **pending)
    if (same_request(waiting, spec)) return OpenedRequest{id, false};
  auto id = new_request_id();
  if (!id) return std::unexpected(std::move(id.error()));
  (*pending)->emplace(*id, RelayPending{.id = *id,
                                        .kind = spec.kind,
                                        .selector = spec.selector,
                                        .client = spec.client,
                                        .field = spec.field,
                                        .detail = spec.detail,
                                        .project = spec.project,
                                        .host = spec.host,
                                        .created = clock_.boot_now(),
                                        .verified = spec.verified});
  return OpenedRequest{std::move(*id), true};
}

std::expected<std::optional<RelayPending>, Aborted> RelayRegistry::get_pending(std::string_view id) {
  auto pending = pending_.lock();
  if (!pending) return std::unexpected(std::move(pending.error()));
  prune_pending(**pending);
  auto found = (*pending)->find(std::string(id));
  if (found == (*pending)->end()) return std::nullopt;
  return found->second;
}

std::expected<bool, Aborted> RelayRegistry::is_pending(std::string_view id) {
  auto found = get_pending(id);
  if (!found) return std::unexpected(std::move(found.error()));
  return found->has_value();
}

std::expected<void, Aborted> RelayRegistry::remove_pending(std::string_view id) {
  auto pending = pending_.lock();
  if (!pending) return std::unexpected(std::move(pending.error()));
  prune_pending(**pending);
  (*pending)->erase(std::string(id));
  return {};
}

std::expected<void, Aborted> RelayRegistry::record_answer(std::string_view id, RelayOutcome outcome) {
  std::optional<RelayPending> request;
  {
    auto pending = pending_.lock();
    if (!pending) return std::unexpected(std::move(pending.error()));
    prune_pending(**pending);
    if (auto found = (*pending)->find(std::string(id)); found != (*pending)->end()) {
      request = std::move(found->second);
      (*pending)->erase(found);
    }
  }
  auto answers = answers_.lock();
  if (!answers) return std::unexpected(std::move(answers.error()));
  prune_answers(**answers);
  (**answers).insert_or_assign(std::string(id), Answer{std::move(outcome), std::move(request), clock_.boot_now(), {}});
  return {};
}

std::expected<std::optional<RelayOutcome>, Aborted> RelayRegistry::answer_for_request(std::string_view id) {
  auto answers = answers_.lock();
  if (!answers) return std::unexpected(std::move(answers.error()));
  prune_answers(**answers);
  auto found = (*answers)->find(std::string(id));
  if (found == (*answers)->end()) return std::nullopt;
  if (!found->second.delivered) found->second.delivered = clock_.boot_now();
  return found->second.outcome;
}

std::expected<void, Aborted> RelayRegistry::set_desktop_state(std::string_view id, DesktopRelayState state) {
  auto desktop = desktop_.lock();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  (**desktop).insert_or_assign(std::string(id), std::move(state));
  return {};
}

std::expected<bool, Aborted> RelayRegistry::start_desktop_state(std::string_view id) {
  auto desktop = desktop_.lock();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  return (*desktop)->try_emplace(std::string(id), DesktopRelayState{}).second;
}

std::expected<void, Aborted> RelayRegistry::clear_desktop_state(std::string_view id) {
  auto desktop = desktop_.lock();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  (*desktop)->erase(std::string(id));
  return {};
}

std::expected<std::optional<DesktopRelayState>, Aborted> RelayRegistry::desktop_state(std::string_view id) {
  auto desktop = desktop_.lock();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  auto found = (*desktop)->find(std::string(id));
  if (found == (*desktop)->end()) return std::nullopt;
  return found->second;
}

std::expected<void, Aborted> RelayRegistry::note_grant_ended(session::AiAccessGrant grant, std::string_view reason) {
  auto ended = ended_.lock();
  if (!ended) return std::unexpected(std::move(ended.error()));
  std::string id = grant.grant_id;
  (**ended).insert_or_assign(std::move(id), EndedGrant{std::move(grant), std::string(reason)});
  return {};
}

std::expected<std::optional<EndedGrant>, Aborted> RelayRegistry::take_ended_grant(std::string_view id) {
  auto ended = ended_.lock();
  if (!ended) return std::unexpected(std::move(ended.error()));
  auto found = (*ended)->find(std::string(id));
  if (found == (*ended)->end()) return std::nullopt;
  EndedGrant taken = std::move(found->second);
  (*ended)->erase(found);
  return taken;
}

std::expected<void, Aborted> RelayRegistry::end_grant_by_id(session::CoreState& state, std::string_view id,
                                                            std::string_view reason) {
  auto ended = session::lock_from_relay(state, id);
  if (!ended) return std::unexpected(std::move(ended.error()));
  if (!*ended) return {};
  return note_grant_ended(std::move(**ended), reason);
}

std::expected<void, Aborted> RelayRegistry::grant_similar_pending(const RelayPending& granted) {
  std::vector<std::string> similar;
  {
    auto pending = pending_.lock();
    if (!pending) return std::unexpected(std::move(pending.error()));
    prune_pending(**pending);
    for (const auto& [id, waiting] : **pending) {
      if (id == granted.id || waiting.client != granted.client || waiting.verified != granted.verified) continue;
      if (is_ai_pick_or_access_kind(waiting.kind)) continue;
      similar.push_back(id);
    }
  }
  for (const std::string& id : similar)
    if (auto recorded = record_answer(id, RelayOutcome{RelayOutcome::Granted{}}); !recorded) return recorded;
  return {};
}

std::expected<void, Aborted> RelayRegistry::set_grant_run(std::optional<RelayConnection> connection) {
  auto run = grant_run_.lock();
  if (!run) return std::unexpected(std::move(run.error()));
  **run = std::move(connection);
  // The window's grant badge follows the grant.
  attention::user_attention().raise();
  return {};
}

std::expected<std::optional<RelayConnection>, Aborted> RelayRegistry::grant_run() {
  auto run = grant_run_.lock();
  if (!run) return std::unexpected(std::move(run.error()));
  return **run;
}

RelayRegistry& registry() noexcept {
  static RelayRegistry* const process_registry = new RelayRegistry(session::core_state().clock());
  return *process_registry;
}

}  // namespace safecore::relay
