// Where AI clients' requests wait for the user's decision: requests to open
// items, and saves that look like an item the client cannot see. One
// registry per core process; ids are shared by both kinds and never reused
// while the process runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::ai_open_request {

inline constexpr std::int64_t request_lifetime_ms = 600'000;
inline constexpr std::int64_t purge_age_ms = 2 * request_lifetime_ms;
inline constexpr std::size_t max_waiting_total = 20;
inline constexpr std::size_t max_waiting_per_client = 3;

struct AiCandidate {
  std::string title;
  std::string kind;  // the item kind's snake_case name
  std::string subtitle;
  base::Uuid item_id{};
  friend bool operator==(const AiCandidate&, const AiCandidate&) = default;
};

struct AiRequestNeed {
  std::string query;                    // display form of what was asked for
  std::vector<AiCandidate> candidates;  // best first
  std::optional<std::string> reason;
};

struct AiLinkTarget {
  std::string project;
  std::string stage;
  std::string display;  // "project / stage"
  std::optional<std::string> label;
};

struct OpenPayload {
  std::vector<AiRequestNeed> needs;
  std::optional<AiLinkTarget> link_to;
};

struct DuplicatePayload {
  std::string new_title;
  AiCandidate existing;
  std::vector<std::string> same;  // reason codes of the match
  std::string body_json;          // the caller's request, run again on "save_new"
  std::optional<std::string> project;
  std::optional<std::string> stash_key;  // the inbox entry it came from
  bool capture = false;                  // "project_capture", else "vault_create"
};

using AiRequestPayload = std::variant<OpenPayload, DuplicatePayload>;

struct AllowedOutcome {
  std::vector<std::optional<base::Uuid>> picks;  // one per need
  bool always = false;
  bool link_skipped = false;
};
struct DeniedOutcome {};
// What the waiting save answers: the item it made, updated or chose.
struct SavedOutcome {
  base::Uuid item_id{};
  std::string title;
  std::optional<std::string> address;
  std::optional<std::string> warning;
  std::string action = "created";  // or "updated", "linked_existing"
};
struct CancelledOutcome {};
using AiRequestOutcome = std::variant<AllowedOutcome, DeniedOutcome, SavedOutcome, CancelledOutcome>;

enum class AiRequestState : std::uint8_t { pending, resolving, decided, expired };

struct AiRequestRecord {
  std::uint64_t id = 0;
  std::uint64_t fingerprint = 0;
  std::string client;
  bool verified = false;
  std::optional<std::string> term;
  AiRequestPayload payload;
  AiRequestState state = AiRequestState::pending;
  std::optional<AiRequestOutcome> outcome;  // set when decided
  std::string channel = "desktop";          // or "phone"
  std::optional<std::string> relay_id;
  bool claimed = false;
  // Kept from the UI until its admission is logged and routed, so no
  // decision can reach the access log before the request's "ask".
  bool held = false;
  bool expires = true;
  std::int64_t created_at = 0;  // Unix ms
  std::int64_t expires_at = 0;

  bool waiting() const noexcept { return state == AiRequestState::pending || state == AiRequestState::resolving; }
  bool is_open() const noexcept { return std::holds_alternative<OpenPayload>(payload); }
};

struct Admission {
  bool refused = false;
  std::uint64_t id = 0;
};

struct DuplicateAdmission {
  DuplicatePayload payload;
  std::string client;
  bool verified = false;
  std::optional<std::string> term;
  std::uint64_t fingerprint = 0;
  bool from_inbox = false;
};

class AiRequestRegistry {
 public:
  // Receives the records a sweep expired, after the lock is released (the
  // access log's "expire" entries).
  using ExpiredSink = std::function<void(const std::vector<AiRequestRecord>&)>;

  explicit AiRequestRegistry(const base::Clock& clock, ExpiredSink on_expired = {});
  AiRequestRegistry(const AiRequestRegistry&) = delete;
  AiRequestRegistry& operator=(const AiRequestRegistry&) = delete;

  std::optional<AiRequestRecord> find_by_fingerprint(std::uint64_t fingerprint);
  std::optional<AiRequestRecord> find_by_id(std::uint64_t id);
  // The request handed to the phone under this relay id.
  std::optional<AiRequestRecord> find_by_relay_id(std::string_view relay_id);
  std::optional<AiRequestRecord> latest_waiting_for_client(std::string_view client, bool verified);

  Admission admit_open_request(std::uint64_t fingerprint, std::string client, bool verified,
                               std::optional<std::string> term, OpenPayload payload);
  Admission admit_duplicate_request(DuplicateAdmission input);
  // Ends the hold an open request is admitted under.
  void release(std::uint64_t id);

  void mark_routed_to_phone(std::uint64_t id, std::string relay_id);
  void return_to_desktop(std::string_view relay_id);

  // The UI's poll: the first unclaimed record that is pending, or an expired
  // duplicate, now claimed.
  std::optional<AiRequestRecord> claim_next_for_ui();

  // A decision: pending or expired → resolving. False when the record is
  // gone or already being decided.
  bool begin_resolving(std::uint64_t id);
  void finish_decided(std::uint64_t id, AiRequestOutcome outcome);
  // Applying failed: back to pending (expired when its time has passed), unclaimed.
  void put_back(std::uint64_t id);

  void remove(std::uint64_t id);
  // The vault locked: every record goes, waiters wake.
  void clear();

  // Blocks until the record leaves the waiting states, is gone, or the
  // boot-clock deadline passes; looks again at least every 500 ms.
  std::optional<AiRequestRecord> await(std::uint64_t id, base::BootTime deadline);

 private:
  std::vector<AiRequestRecord> sweep_locked(std::int64_t now) REQUIRES(mutex_);
  bool too_many_waiting_locked(std::string_view client, bool verified) const REQUIRES(mutex_);
  AiRequestRecord& append_locked(AiRequestRecord record) REQUIRES(mutex_);
  AiRequestRecord* record_locked(std::uint64_t id) REQUIRES(mutex_);
  void report_expired(std::vector<AiRequestRecord> expired);
  template <class Body>
  auto with_sweep(Body&& body);

  const base::Clock& clock_;
  ExpiredSink on_expired_;
  lock::Mutex mutex_;
  std::condition_variable changed_;
  std::vector<AiRequestRecord> records_ GUARDED_BY(mutex_);
  std::uint64_t next_id_ GUARDED_BY(mutex_) = 0;
};

// SipHash-1-3 (zero key) of the caller key and the texts, each followed by 0xFF.
std::uint64_t request_fingerprint(std::string_view caller_key, const std::vector<std::string>& texts);
// The client's name when verified; otherwise marked so that a claimed name
// never meets a verified client's requests.
std::string caller_key(std::string_view client, bool verified);

std::string request_id_text(const AiRequestRecord& record);

}  // namespace safecore::ai_open_request
