/*
 * Keeps the one optional AI grant behind a single lock and answers access checks against it. A
 * failed lock is handed back as the Aborted error. Each method tests and changes the grant within
 * one hold of the lock, so no other thread can swap it between the test and the change. Callers
 * are matched through the thread's own identity, deadlines through the injected clock.
 */
#include "safecore/session/access.hpp"

#include <algorithm>
#include <utility>

#include "safecore/session/caller.hpp"

namespace safecore::session {

namespace {

constexpr lock::LockInfo ai_grant_lock{"ai grant", "ai grant mutex poisoned", lock::Rank::solitary};

}  // namespace

AccessGate::AccessGate(const Clock& clock) noexcept : clock_(clock), grant_(ai_grant_lock) {}

std::expected<bool, Aborted> AccessGate::access_allowed() {
  // Answered before the lock is taken, so such a thread passes even when its caller name or the
  // deadlines would refuse it.
  if (acting_for_grant()) return true;
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  const std::optional<AiAccessGrant>& in_force = **grant;
  if (!in_force) return true;
  return in_force->in_time(clock_) && grant_matches_caller(*in_force);
}

std::expected<std::optional<AiAccessGrant>, Aborted> AccessGate::current_ai_grant() {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  return **grant;
}

std::expected<bool, Aborted> AccessGate::grant_in_force() {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  return (*grant)->has_value();
}

std::expected<std::optional<AiAccessGrant>, Aborted> AccessGate::exchange_ai_grant(
    std::optional<AiAccessGrant> replacement) {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  return std::exchange(**grant, std::move(replacement));
}

std::expected<std::optional<AiAccessGrant>, Aborted> AccessGate::take_ai_grant_with_id(std::string_view grant_id) {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  std::optional<AiAccessGrant>& in_force = **grant;
  // No grant and a different id give the same empty result, so taking one id twice yields the
  // grant only once.
  if (!in_force || in_force->grant_id != grant_id) return std::optional<AiAccessGrant>();
  return std::exchange(in_force, std::nullopt);
}

std::expected<std::optional<std::string>, Aborted> AccessGate::use_up_approved_requests(
    const std::function<bool(const ApprovedRequest&)>& covered) {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  std::optional<AiAccessGrant>& in_force = **grant;
  if (!in_force || !in_force->in_time(clock_)) return std::optional<std::string>();
  auto& scope = in_force->approved_requests;
  const bool was_empty = scope.empty();
  const auto removed = std::erase_if(scope, covered);
  // With two requests listed, covering the first returns nothing; covering the second later
  // empties the list and returns the id.
  if (was_empty || (removed > 0 && scope.empty())) return std::optional<std::string>(in_force->grant_id);
  return std::optional<std::string>();
}

std::expected<void, Aborted> AccessGate::note_grant_item_use(std::string_view item) {
  auto grant = grant_.lock();
  if (!grant) return std::unexpected(std::move(grant.error()));
  std::optional<AiAccessGrant>& in_force = **grant;
  // Only the caller is compared here, not the deadlines.
  if (!in_force || !grant_matches_caller(*in_force)) return {};
  auto& used = in_force->used_items;
  if (std::find(used.begin(), used.end(), item) == used.end()) used.emplace_back(item);
  return {};
}

}  // namespace safecore::session
