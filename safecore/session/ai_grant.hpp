// The AI access grant: while one is in force, the vault is open only to the
// one AI client whose request the user approved on the phone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/session/clock.hpp"

namespace safecore::session {

// One item request the phone approved, as the relay records it.
struct ApprovedRequest {
  std::string kind;
  std::string selector;
  std::optional<std::string> field;
  std::optional<std::string> detail;

  friend bool operator==(const ApprovedRequest&, const ApprovedRequest&) = default;
};

struct AiAccessGrant {
  std::string grant_client;                        // the AI client the grant is for
  std::vector<ApprovedRequest> approved_requests;  // empty for a timed grant
  std::string grant_id;                            // the relay request that made it
  std::vector<std::string> used_items;             // recorded uses, each once, in first-use order
  BootTime expires_at_monotonic;
  WallTime expires_at_wall;
  bool single_request = false;
  bool caller_verified = false;  // what the client's calls must carry

  // Both deadlines from one duration, counted from now.
  void expire_after(const Clock& clock, std::chrono::seconds duration);
  // Strictly before both deadlines.
  bool in_time(const Clock& clock) const noexcept;

  friend bool operator==(const AiAccessGrant&, const AiAccessGrant&) = default;
};

// The calling thread has a caller name equal to the grant's client (exact
// text) and the same caller-verified flag.
bool grant_matches_caller(const AiAccessGrant& grant) noexcept;

}  // namespace safecore::session
