// The api::watchtower functions: thin ends over the scans on the process's
// core state and audit state.
#include "generated/safecore/api/watchtower/functions.hpp"

#include <limits>

#include "safecore/api/watchtower/ai_chat_scan.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/generator/strength.hpp"

namespace safecore::api::watchtower {

namespace {

// The counters are unsigned and the transfer type is signed, so a value past the signed maximum
// stops there instead of turning negative: 2^63 comes out as 2^63 - 1.
std::int64_t capped(std::uint64_t value) noexcept {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(value > largest ? largest : value);
}

}  // namespace

// Stays a plain function because security_scan knows an estimator by its function address; a
// capturing lambda would get identity 0, and neither its scores nor the scan cache would be kept.
std::uint8_t estimated_score(const base::SecretString& password) {
  return generator::estimate_strength(password).score;
}

// The two counters are loaded one after the other, so a pair read during a scan may mix two
// moments.
AiChatProgressDto watchtower_ai_chat_progress() {
  const AuditState& audit = audit_state();
  return AiChatProgressDto{capped(audit.progress_done.load()), capped(audit.progress_total.load())};
}

std::expected<WatchtowerReportDto, FfiError> watchtower_scan(std::optional<std::int64_t> now_ms,
                                                             std::optional<bool> check_breaches,
                                                             std::optional<std::int32_t> tz_offset_min) {
  const ScanRequest request{now_ms, check_breaches.value_or(true), tz_offset_min.value_or(0)};
  auto report = security_scan(session::core_state(), audit_state(), request, &estimated_score, estimated_score_rules);
  // Runs after a failed scan as well, since the report is not looked at before.
  audit_state().release_free_memory_soon();
  return ffi_result(std::move(report));
}

std::expected<AiChatScanDto, FfiError> watchtower_scan_ai_chats() {
  return ffi_result(ai_chat_scan(session::core_state(), audit_state(), home_folder()));
}

}  // namespace safecore::api::watchtower
