// Provider time stamps ("2024-01-15T10:30:00Z", fractions and zones after the
// seconds ignored, the time taken as UTC) as Unix milliseconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace safecore::net {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept;

// 0 for a text shorter than 19 bytes or a field that is not a decimal number
// (an optional sign allowed); field ranges are not checked.
std::int64_t parse_utc_millis(std::string_view text) noexcept;

}  // namespace safecore::net
