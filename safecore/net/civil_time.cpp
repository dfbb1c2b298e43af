/*
 * Turns fixed-position time stamps into Unix milliseconds with plain integer arithmetic,
 * independent of the system's time zone.
 */
#include "safecore/net/civil_time.hpp"

#include <charconv>
#include <optional>

namespace safecore::net {

namespace {

std::optional<std::int64_t> signed_field(std::string_view text) noexcept {
  bool negative = false;
  // from_chars takes no leading plus, so the sign is removed here and applied at the end.
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

// Years start in March, which puts the leap day last. For 1970-01-01: y = 1969, era = 4, yoe =
// 369, mp = 10, giving 584388 + 134685 + 92 - 3 + 306 + 1 - 719469 = 0.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + day - 719469;
}

std::int64_t parse_utc_millis(std::string_view text) noexcept {
  if (text.size() < 19) return 0;
  const auto year = signed_field(text.substr(0, 4));
  const auto month = signed_field(text.substr(5, 2));
  const auto day = signed_field(text.substr(8, 2));
  const auto hour = signed_field(text.substr(11, 2));
  const auto minute = signed_field(text.substr(14, 2));
  const auto second = signed_field(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return 0;
  const std::int64_t days = days_from_civil(*year, *month, *day);
  // "2024-01-15T10:30:00Z" is day 19737 plus 37800 seconds: 1705314600000.
  return (*hour * 3600 + *minute * 60 + *second + days * 86400) * 1000;
}

}  // namespace safecore::net
