/*
 * Reads the engagement history out of the preferences and, when the gate allows an ask, writes the
 * new ask back to them. The caller passes in the version and the time, so one call judges and
 * records with the same values.
 */
#include "app_core/services/rate_gate.hpp"

namespace app_core::services {

EngagementInputs engagement_inputs(const PreferencesService& preferences, std::string_view running_version,
                                   std::int64_t now_ms) {
  EngagementInputs inputs;
  inputs.last_asked_at = preferences.enjoy_asked_at();
  inputs.asked_version = preferences.enjoy_asked_major();
  // Reduced to the feature version, the form that record_enjoy_ask_if_due also stores.
  inputs.current_version = engagement_gate::feature_version_of(running_version);
  inputs.first_launch_at = preferences.first_launch_at();
  inputs.never = preferences.enjoy_never();
  inputs.now = now_ms;
  inputs.unlock_count = preferences.unlock_count();
  return inputs;
}

Task<bool> record_enjoy_ask_if_due(PreferencesService& preferences, std::string_view running_version,
                                   std::int64_t now_ms) {
  const auto inputs = engagement_inputs(preferences, running_version, now_ms);
  // Not due: completes at once with false and writes nothing.
  if (!engagement_gate::should_ask(inputs)) return Task<bool>::ready(false);
  return preferences.set_enjoy_asked(inputs.current_version, now_ms)
      .then(nullptr, [](std::expected<void, ServiceError> written) -> std::expected<bool, ServiceError> {
        // A failed write passes on as an error, so false means only that no ask was due.
        if (!written) return std::unexpected(written.error());
        return true;
      });
}

}  // namespace app_core::services
