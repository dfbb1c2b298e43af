#include "safecore/session/lock.hpp"

#include <utility>

namespace safecore::session {

std::expected<void, Aborted> lock_all(CoreState& state) {
  // Held to the end, so that no unlock comes before the read below starts.
  const auto hold = state.hold_lock_change();
  const auto folder = state.data_folder_lock().folder();
  auto locked = run_lock_steps(state, lock_steps());
  // Locked now: the next unlock's manifests are read while its password is typed.
  if (folder) state.manifest_prereader().start(*folder);
  return locked;
}

std::expected<void, Aborted> lock_as_asked(CoreState& state) {
  const auto hold = state.hold_lock_change();
  state.count_asked_lock();
  return lock_all(state);
}

std::expected<void, Aborted> run_lock_steps(CoreState& state, std::span<const LockStep> table) {
  const auto hold = state.hold_lock_change();
  std::optional<Aborted> first_failure;
  for (const LockStep& step : table) {
    if (step.clear == nullptr) continue;
    auto cleared = step.clear(state);
    if (!cleared && !first_failure) first_failure = std::move(cleared.error());
  }
  if (first_failure) return std::unexpected(std::move(*first_failure));
  return {};
}

std::expected<std::optional<AiAccessGrant>, Aborted> lock_from_relay(CoreState& state, std::string_view grant_id) {
  // An unlock for a newer grant never comes between the grant's end and the lock.
  const auto hold = state.hold_lock_change();
  auto removed = state.gate().take_ai_grant_with_id(grant_id);
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (!*removed) return std::optional<AiAccessGrant>();
  if (auto locked = lock_as_asked(state); !locked) return std::unexpected(std::move(locked.error()));
  return std::move(*removed);
}

}  // namespace safecore::session
