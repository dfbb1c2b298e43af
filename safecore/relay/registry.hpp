// The process-wide registry of the approval relay: the requests that wait
// for the phone, what became of them, what the UI shows of each relay
// thread, the AI access grants that ended and the connection of the grant
// running now. Five maps, each behind its own lock, never two held at once;
// every operation hands out copies. Memory only: nothing survives the
// process, and released item contents are wiped when their entry goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "base/secret.hpp"
#include "generated/base/error_table.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"
#include "safecore/relay/records.hpp"
#include "safecore/session/ai_grant.hpp"
#include "safecore/session/clock.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::relay {

struct RelayOutcome {
  struct Answered {
    base::SecretString content;  // what the phone sent
    friend bool operator==(const Answered&, const Answered&) = default;
  };
  struct Denied {
    friend bool operator==(const Denied&, const Denied&) = default;
  };
  struct Failed {
    std::string reason;  // "expired" when the phone never answered
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Granted {
    friend bool operator==(const Granted&, const Granted&) = default;
  };
  std::variant<Answered, Denied, Failed, Granted> value;

  friend bool operator==(const RelayOutcome&, const RelayOutcome&) = default;
};

struct DesktopRelayState {
  enum class Kind {
    starting,
    sent,
    not_delivered,
    no_peers,
    answered,
    granted,
    denied,
    expired,
    unlocked_here,
    failed
  };
  Kind kind = Kind::starting;
  std::optional<std::string> detail;                // not_delivered: the reason; granted: minutes; failed: the failure
  base::ErrorCause cause = base::ErrorCause::None;  // failed: what the failure names, for the UI to decide by

  // "starting", "sent", "not_delivered", ...
  std::string_view text() const noexcept;
  friend bool operator==(const DesktopRelayState&, const DesktopRelayState&) = default;
};

struct EndedGrant {
  session::AiAccessGrant grant;
  std::string reason;  // "expired", "revoked", "locked_here", "unlocked_here", "replaced", "merged", "once"
  friend bool operator==(const EndedGrant&, const EndedGrant&) = default;
};

// The five texts a relay thread starts with.
struct RelayConnection {
  std::string base_url;
  base::SecretString bearer_token;
  base::SecretString device_secret;  // hexadecimal
  base::SecretString auth_key;       // hexadecimal
  std::string request_id;
  friend bool operator==(const RelayConnection&, const RelayConnection&) = default;
};

struct OpenedRequest {
  std::string id;
  bool is_new = false;
  friend bool operator==(const OpenedRequest&, const OpenedRequest&) = default;
};

// Kind, selector, client, verified, field and detail equal; project and
// host do not count.
bool same_request(const RelayPending& pending, const RelayRequestSpec& spec) noexcept;
bool is_ai_open_kind(std::string_view kind) noexcept;

inline constexpr std::chrono::seconds pending_lifetime{600};
inline constexpr std::chrono::seconds answer_lifetime{600};
inline constexpr std::chrono::seconds answer_kept_after_delivery{60};

class RelayRegistry {
 public:
  explicit RelayRegistry(const session::Clock& clock);
  RelayRegistry(const RelayRegistry&) = delete;
  RelayRegistry& operator=(const RelayRegistry&) = delete;

  // An undelivered answer or denial of the same request, else the same
  // pending request, else a new one. Fails only on a poisoned lock or a
  // random source that gives nothing for the new id.
  CoreResult<OpenedRequest> open_or_reuse(const RelayRequestSpec& spec);
  std::expected<std::optional<RelayPending>, Aborted> get_pending(std::string_view id);
  std::expected<bool, Aborted> is_pending(std::string_view id);
  std::expected<void, Aborted> remove_pending(std::string_view id);

  // Takes the request out of the pending map and stores the outcome with
  // it (replacing an earlier outcome of the id).
  std::expected<void, Aborted> record_answer(std::string_view id, RelayOutcome outcome);
  // The outcome, the same on every call until 60 s after the first.
  std::expected<std::optional<RelayOutcome>, Aborted> answer_for_request(std::string_view id);

  std::expected<void, Aborted> set_desktop_state(std::string_view id, DesktopRelayState state);
  // "starting" for an id without an entry; false (nothing changed) otherwise.
  std::expected<bool, Aborted> start_desktop_state(std::string_view id);
  std::expected<void, Aborted> clear_desktop_state(std::string_view id);
  std::expected<std::optional<DesktopRelayState>, Aborted> desktop_state(std::string_view id);

  std::expected<void, Aborted> note_grant_ended(session::AiAccessGrant grant, std::string_view reason);
  // The grant watch of a request collects its ended grant once.
  std::expected<std::optional<EndedGrant>, Aborted> take_ended_grant(std::string_view id);
  // Ends the grant in force when it belongs to `id` (locking the vault) and
  // records it with the reason; nothing otherwise.
  std::expected<void, Aborted> end_grant_by_id(session::CoreState& state, std::string_view id, std::string_view reason);

  // Answers Granted to the other pending requests of the granted request's
  // client and verified flag, except the AI pick and timed-access kinds.
  std::expected<void, Aborted> grant_similar_pending(const RelayPending& granted);

  std::expected<void, Aborted> set_grant_run(std::optional<RelayConnection> connection);
  std::expected<std::optional<RelayConnection>, Aborted> grant_run();

 private:
  struct Answer {
    RelayOutcome outcome;
    std::optional<RelayPending> request;
    session::BootTime recorded;
    std::optional<session::BootTime> delivered;
  };
  using PendingMap = std::unordered_map<std::string, RelayPending>;
  using AnswerMap = std::unordered_map<std::string, Answer>;

  std::int64_t age_seconds(session::BootTime since) const noexcept;
  void prune_pending(PendingMap& pending) const;
  void prune_answers(AnswerMap& answers) const;
  std::expected<std::optional<std::string>, Aborted> reusable_answer(const RelayRequestSpec& spec);

  const session::Clock& clock_;
  lock::Guarded<PendingMap> pending_;
  lock::Guarded<AnswerMap> answers_;
  lock::Guarded<std::unordered_map<std::string, DesktopRelayState>> desktop_;
  lock::Guarded<std::unordered_map<std::string, EndedGrant>> ended_;
  lock::Guarded<std::optional<RelayConnection>> grant_run_;
};

// The registry of this process, on the core's clock; made at first use and
// never destroyed, like the core's other process state.
RelayRegistry& registry() noexcept;

}  // namespace safecore::relay
