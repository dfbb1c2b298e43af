/*
 * Holds two lists of temporary AI grants, each behind its own lock. Timed grants are matched by
 * item and normalised scope and end at a set time; the others are matched by item and exact client
 * name and last until revoked or cleared. Apart from clearing, TimedGrants reports a poisoned lock
 * to its caller, while TempGrants carries on as if it held nothing.
 */
#include "safecore/socket_requests/ai_grants.hpp"

#include <algorithm>

namespace safecore::socket_requests {

namespace {

constexpr lock::LockInfo timed_grants_lock{"ai grants", "ai grants mutex poisoned", lock::Rank::solitary};
constexpr lock::LockInfo temp_grants_lock{"ai temp grants", "ai temp grants mutex poisoned", lock::Rank::solitary};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// grant, probe and revoke all pass the scope through here, so " Deploy Prod\n" and "deploy prod"
// name the same grant. Inner spaces and letters outside ASCII stay as they are.
std::string grant_scope_key(std::string_view scope) {
  while (!scope.empty() && is_space(scope.front())) scope.remove_prefix(1);
  while (!scope.empty() && is_space(scope.back())) scope.remove_suffix(1);
  std::string key(scope);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

TimedGrants::TimedGrants(const base::Clock& clock) : clock_(clock), grants_(timed_grants_lock) {}

std::expected<std::int64_t, Aborted> TimedGrants::grant(const base::Uuid& item, std::string_view scope,
                                                        std::uint64_t seconds) {
  // 10 seconds become 60 and 100'000 become 86'400. Clamping first also keeps the cast and the
  // multiplication below from overflowing, whatever number the request gave.
  const std::uint64_t clamped = std::clamp(seconds, shortest_grant_seconds, longest_grant_seconds);
  const std::int64_t end = clock_.unix_ms() + static_cast<std::int64_t>(clamped) * 1000;
  std::string key = grant_scope_key(scope);
  auto grants = grants_.lock();
  if (!grants) return std::unexpected(std::move(grants.error()));
  // Removing before adding keeps one grant per item and scope, and lets a shorter grant replace a
  // longer one. The comparison has to come before the key is moved into the new entry.
  std::erase_if(**grants, [&](const TimedGrant& g) { return g.item_id == item && g.scope_key == key; });
  (*grants)->push_back(TimedGrant{item, std::move(key), end});
  return end;
}

// An error means a poisoned lock, an empty optional means no running grant, and a value is the
// grant's end.
std::expected<std::optional<std::int64_t>, Aborted> TimedGrants::probe(const base::Uuid& item, std::string_view scope) {
  const std::int64_t now = clock_.unix_ms();
  const std::string key = grant_scope_key(scope);
  auto grants = grants_.lock();
  if (!grants) return std::unexpected(std::move(grants.error()));
  // A grant is over at its very end time: one ending at 1'060'000 is gone when the clock reads
  // 1'060'000. Ended grants of other items are dropped as well.
  std::erase_if(**grants, [now](const TimedGrant& g) { return g.expires_at_ms <= now; });
  for (const TimedGrant& g : **grants)
    if (g.item_id == item && g.scope_key == key) return std::optional<std::int64_t>(g.expires_at_ms);
  return std::optional<std::int64_t>();
}

// Revoking a grant that does not exist succeeds.
std::expected<void, Aborted> TimedGrants::revoke(const base::Uuid& item, std::string_view scope) {
  const std::string key = grant_scope_key(scope);
  auto grants = grants_.lock();
  if (!grants) return std::unexpected(std::move(grants.error()));
  std::erase_if(**grants, [&](const TimedGrant& g) { return g.item_id == item && g.scope_key == key; });
  return {};
}

std::expected<std::vector<TimedGrant>, Aborted> TimedGrants::entries() {
  auto grants = grants_.lock();
  if (!grants) return std::unexpected(std::move(grants.error()));
  // A copy made under the lock. Ended grants are still in it until a probe drops them.
  return **grants;
}

void TimedGrants::clear() noexcept { grants_.lock_for_clearing()->clear(); }

TempGrants::TempGrants() : grants_(temp_grants_lock) {}

void TempGrants::add(TempGrant grant) {
  auto grants = grants_.lock();
  // The grant is lost behind a poisoned lock, which leaves the item closed to the client.
  if (!grants) return;
  for (TempGrant& held : **grants)
    if (held.item_id == grant.item_id && held.client == grant.client) {
      // A second answer never widens the first: a use-only grant stays use-only.
      held.use_only = held.use_only || grant.use_only;
      return;
    }
  (*grants)->push_back(std::move(grant));
}

std::vector<TempGrant> TempGrants::entries() {
  auto grants = grants_.lock();
  if (!grants) return {};
  return **grants;
}

// The client must match to the letter; it is not trimmed or lower-cased as a scope is.
void TempGrants::revoke(const base::Uuid& item, std::string_view client) noexcept {
  if (auto grants = grants_.lock())
    std::erase_if(**grants, [&](const TempGrant& g) { return g.item_id == item && g.client == client; });
}

void TempGrants::clear() noexcept { grants_.lock_for_clearing()->clear(); }

}  // namespace safecore::socket_requests
