// The check pipeline of the security report: weak, reused, breached,
// insecure-website, missing-second-factor, expiring and old passwords over
// the flat entries, in that order, and the score. Only the breach pass
// touches the network.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "watchtower_core/checks/breached.hpp"
#include "watchtower_core/checks/records.hpp"
#include "watchtower_core/checks/watchtower_error.hpp"

namespace watchtower_core::checks {

// Code points of UTF-8 text: the length the weak check holds a password to.
std::uint32_t code_points(std::string_view text) noexcept;

// Rates a password 0 (weakest) to 4 (strongest), with no words about the user.
using StrengthEstimator = std::function<std::uint8_t(const base::SecretString& password)>;

inline constexpr std::uint8_t max_weak_score = 1;
inline constexpr std::int64_t day_ms = 86'400'000;
inline constexpr std::int64_t default_expiry_window_ms = 30 * day_ms;
inline constexpr std::int64_t old_password_age_ms = 365 * day_ms;

std::vector<Finding> check_weak(const StrengthEstimator& estimate, std::uint8_t max_score,
                                std::span<const ScanItem> items);
std::vector<Finding> check_reused(std::span<const ScanItem> items);
std::vector<Finding> check_insecure_websites(std::span<const ScanItem> items);
std::vector<Finding> check_missing_totp(std::span<const ScanItem> items);
std::vector<Finding> check_expiring(std::int64_t now_ms, std::int64_t default_window_ms,
                                    std::span<const ScanItem> items);
std::vector<Finding> check_old_passwords(std::int64_t now_ms, std::int64_t min_age_ms, std::span<const ScanItem> items);

// An http URL whose host is not local; text that is no absolute URL is not.
bool is_insecure_url(std::string_view url);

// 100 minus the saturating sum of the weights (halved for info, doubled for
// critical), never below 0.
std::uint32_t score_of(std::span<const Finding> findings) noexcept;

ScanReport build_report(std::uint32_t score, std::vector<Finding> findings, std::int64_t now_ms);

struct CheckInputs {
  std::span<const ScanItem> items;
  const breached::RangeFetcher& breach_fetcher;
  breached::BreachCache* breach_cache = nullptr;
  std::vector<Finding> initial_findings{};
  std::int64_t now_ms = 0;
  StrengthEstimator estimate;
  std::chrono::nanoseconds breach_budget = std::chrono::seconds(20);
  // Asked between breach ranges: true ends the breach pass (see BreachConfig).
  std::function<bool()> stopped{};
};

std::expected<ScanReport, WatchtowerError> run_checks(CheckInputs inputs);

}  // namespace watchtower_core::checks
