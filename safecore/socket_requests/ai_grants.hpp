// The two kinds of temporary AI access, both gone when the vault locks:
// timed grants, one per (item or project, trimmed lower-cased scope text),
// each ending at a wall time; and the grants of this unlock, items opened
// to one AI client by the user's answer to an open request.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"

namespace safecore::socket_requests {

struct TimedGrant {
  base::Uuid item_id;
  std::string scope_key;  // trimmed, lower-cased
  std::int64_t expires_at_ms = 0;
};

inline constexpr std::uint64_t shortest_grant_seconds = 60;
inline constexpr std::uint64_t longest_grant_seconds = 86'400;

// White space trimmed at both ends, ASCII letters lower-cased.
std::string grant_scope_key(std::string_view scope);

class TimedGrants {
 public:
  explicit TimedGrants(const base::Clock& clock);

  // Replaces the grant for the key; `seconds` is clamped to 60..86400. The end, Unix ms.
  std::expected<std::int64_t, Aborted> grant(const base::Uuid& item, std::string_view scope, std::uint64_t seconds);
  // Drops ended grants, then the end of the key's one.
  std::expected<std::optional<std::int64_t>, Aborted> probe(const base::Uuid& item, std::string_view scope);
  std::expected<void, Aborted> revoke(const base::Uuid& item, std::string_view scope);
  std::expected<std::vector<TimedGrant>, Aborted> entries();
  // Empties the list even behind a poisoned lock (locking).
  void clear() noexcept;

 private:
  const base::Clock& clock_;
  lock::Guarded<std::vector<TimedGrant>> grants_;
};

struct TempGrant {
  std::string client;  // exactly as the request gave it
  base::Uuid item_id;
  std::int64_t granted_at_ms = 0;
  bool use_only = false;
};

class TempGrants {
 public:
  TempGrants();
  // One grant per (item, client): a repeated one keeps the first's time and
  // merges to the restrictive answer.
  void add(TempGrant grant);
  std::vector<TempGrant> entries();  // empty behind a poisoned lock
  void revoke(const base::Uuid& item, std::string_view client) noexcept;
  void clear() noexcept;  // also behind a poisoned lock

 private:
  lock::Guarded<std::vector<TempGrant>> grants_;
};

}  // namespace safecore::socket_requests
