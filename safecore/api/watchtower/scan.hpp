// The security scan: the unlocked active vault turned into audited entries,
// the exposures of the last history scan, the checks and the report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/watchtower/records.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "watchtower_core/checks/checks.hpp"

namespace safecore::api::watchtower {

inline constexpr std::int64_t day_ms = 86'400'000;

// Day number from 1970-01-01 (day 0), proleptic Gregorian; none for a month
// outside 1-12 or day 0.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) noexcept;

// "2026-3-5", "2026/03/05", "2026.03.05" (years 1900-9999, days 1-31 not
// held to the month): the day's last millisecond in UTC.
std::optional<std::int64_t> parse_date(std::string_view text) noexcept;

struct ScanRequest {
  std::optional<std::int64_t> now_ms;
  bool check_breaches = true;
  std::int32_t tz_offset_min = 0;
};

// zxcvbn's score of the password.
std::uint8_t estimated_score(const base::SecretString& password);
// The version of the rules estimated_score rates by. Ratings sealed at a
// lock, and beside the vault's files for the next start, name it and stand
// again only under the same: bump it whenever a password would be rated
// otherwise (another zxcvbn, another mapping to its score).
inline constexpr std::uint32_t estimated_score_rules = 1;

// The whole scan on a core state; the estimator rates passwords 0-4 and is
// called from several threads at once. A plain function's ratings are kept
// in `audit` for the next scan, by item id and version; with the version of
// its rules (`estimator_rules`, not 0) they are also sealed at a lock and
// beside the vault's files, for the first scan after an unlock or a start.
CoreResult<WatchtowerReportDto> security_scan(session::CoreState& state, AuditState& audit, ScanRequest request,
                                              const watchtower_core::checks::StrengthEstimator& estimate,
                                              std::uint32_t estimator_rules = 0);

}  // namespace safecore::api::watchtower
