// Remote approval through the maker's relay service: the models the
// approval screens read, the contract, the default that does nothing, and
// the providers. The relay client (RelayService) implements the contract.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/time.hpp"

namespace app_core::services {

// A request as the approval screens and the service calls pass it around. It is a plain value:
// copies are independent, and equality compares every field, the expiry included.
struct RemoteApprovalRequest {
  std::string id;
  std::string client;
  bool verified = false;
  std::optional<std::string> client_note{};
  std::string kind;
  std::optional<std::string> detail{};
  std::int64_t version = 0;
  std::string selector;
  std::optional<std::string> field{};
  std::string requester_key;
  // An absolute time on the same millisecond scale as the now_ms given to expired(). Left at 0,
  // the request is expired at any positive time.
  std::int64_t expires_at_ms = 0;
  std::optional<std::string> auth{};
  // The expiry instant itself still counts as valid: with an expiry of 1000, the request is open
  // at 1000 and expired at 1001.
  bool expired(std::int64_t now_ms) const noexcept { return now_ms > expires_at_ms; }
  friend bool operator==(const RemoteApprovalRequest&, const RemoteApprovalRequest&) = default;
};

// The values run from 0 without gaps and serve as indexes into remote_approval_phase_texts, so a
// new phase needs its text at the same position.
enum class RemoteApprovalPhase : std::uint8_t {
  Sent,
  NotDelivered,
  NoPeers,
  Answered,
  Granted,
  Denied,
  Expired,
  UnlockedHere,
  Failed
};
// The size is written out by hand. With fewer texts than 9 the array still compiles and its tail
// holds empty views, which an empty input would then match; with more it does not compile.
inline constexpr std::array<std::string_view, 9> remote_approval_phase_texts = {
    "sent", "not_delivered", "no_peers", "answered", "granted", "denied", "expired", "unlocked_here", "failed"};
// Gives nullopt for a text outside the table, so the caller decides how to treat an unknown phase.
std::optional<RemoteApprovalPhase> remote_approval_phase_of(std::string_view text) noexcept;
bool is_settled(RemoteApprovalPhase phase) noexcept;

// The phase together with its explanation; cause stays None unless a failure names one.
struct RemoteApprovalStatus {
  RemoteApprovalPhase phase = RemoteApprovalPhase::Sent;
  std::optional<std::string> detail{};
  ErrorCause cause = ErrorCause::None;  // Failed: what the failure names (a relay refusal)
  friend bool operator==(const RemoteApprovalStatus&, const RemoteApprovalStatus&) = default;
};

// Tied to its request by request_id. The end is stored as a time, not as a remaining duration, so
// nothing has to count it down.
struct RemoteGrant {
  std::string request_id;
  std::string client;
  std::int64_t expires_at_ms = 0;
  // The expiry instant is already outside the grant: with an expiry of 1000 it is active at 999
  // and not at 1000. RemoteApprovalRequest::expired treats that instant the other way.
  bool active(std::int64_t now_ms) const noexcept { return now_ms < expires_at_ms; }
  friend bool operator==(const RemoteGrant&, const RemoteGrant&) = default;
};

struct RemoteApprovalPreview {
  std::string item_id;
  std::string title;
  // False unless set, so a preview that was not filled in does not claim that the value may be
  // shared.
  bool value_visible = false;  // the item's value may enter the AI conversation
  friend bool operator==(const RemoteApprovalPreview&, const RemoteApprovalPreview&) = default;
};

struct RemoteApprovalSummary {
  std::string client;
  std::vector<std::string> reads;
  std::string ended;
  friend bool operator==(const RemoteApprovalSummary&, const RemoteApprovalSummary&) = default;
};

// Holds its own copy of the request, so a history entry can be shown without looking the request
// up. The summary is absent when there is none to show.
struct RemoteApprovalRecord {
  std::string result;
  bool delivered = false;
  bool answered_here = false;
  std::int64_t at_ms = 0;  // shown in local time
  RemoteApprovalRequest request;
  std::optional<RemoteApprovalSummary> summary{};
  friend bool operator==(const RemoteApprovalRecord&, const RemoteApprovalRecord&) = default;
};

// The log text of the failure (cause RemoteAnsweredEarlier) when another
// answer from this device won.
inline constexpr std::string_view remote_answered_earlier = "RemoteAnsweredEarlier";

// Every operation returns a task, so results and errors arrive through it and not from the call
// itself. Arguments come by reference and are sure to live only during the call: an implementation
// that continues afterwards must copy what it needs.
class RemoteApprovalService {
 public:
  virtual ~RemoteApprovalService() = default;

  virtual Task<void> register_device() = 0;
  virtual Task<void> remember_auth_key() = 0;
  virtual Task<void> handle_wake(const std::string& request_id) = 0;
  virtual Task<void> answer_item(const RemoteApprovalRequest& request) = 0;
  virtual Task<void> answer_ai(const RemoteApprovalRequest& request, const std::string& choice,
                               const std::vector<std::string>& chosen_ids, bool option) = 0;
  // Takes a length in minutes, while RemoteGrant stores an end time in milliseconds; the
  // implementation has to convert between them.
  virtual Task<void> grant(const RemoteApprovalRequest& request, std::int64_t minutes) = 0;
  virtual Task<void> deny(const RemoteApprovalRequest& request) = 0;
  virtual Task<void> revoke(const std::string& request_id) = 0;
  virtual Task<RemoteApprovalPreview> preview(const RemoteApprovalRequest& request) = 0;
  virtual Task<std::vector<RemoteApprovalRecord>> history() = 0;
  // Three outcomes are possible: an error, success without a grant, and success with one.
  virtual Task<std::optional<RemoteGrant>> active_grant_here() = 0;
  virtual Task<void> end_grant_here() = 0;
};

// The default until the relay client is bound: empty answers, and the two
// operations a screen could act on refuse.
class NoopRemoteApprovalService : public RemoteApprovalService {
 public:
  Task<void> register_device() override;
  Task<void> remember_auth_key() override;
  Task<void> handle_wake(const std::string& request_id) override;
  Task<void> answer_item(const RemoteApprovalRequest& request) override;
  Task<void> answer_ai(const RemoteApprovalRequest& request, const std::string& choice,
                       const std::vector<std::string>& chosen_ids, bool option) override;
  Task<void> grant(const RemoteApprovalRequest& request, std::int64_t minutes) override;
  Task<void> deny(const RemoteApprovalRequest& request) override;
  Task<void> revoke(const std::string& request_id) override;
  Task<RemoteApprovalPreview> preview(const RemoteApprovalRequest& request) override;
  Task<std::vector<RemoteApprovalRecord>> history() override;
  Task<std::optional<RemoteGrant>> active_grant_here() override;
  Task<void> end_grant_here() override;
};

// Declared extern and defined once in remote_approval.cpp, so every includer refers to the same
// provider object.
extern const state::StateProvider<std::optional<RemoteApprovalStatus>> remote_approval_status_provider;
extern const state::StateProvider<std::vector<RemoteApprovalRequest>> pending_remote_requests_provider;
extern const state::StateProvider<std::optional<RemoteApprovalRequest>> incoming_remote_request_provider;
extern const state::StateProvider<std::optional<RemoteApprovalSummary>> incoming_remote_summary_provider;
extern const state::StateProvider<std::optional<RemoteGrant>> active_remote_grant_provider;

}  // namespace app_core::services
