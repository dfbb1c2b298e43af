// Password strength: zxcvbn's guess count for the reading zxcvbn-c finds, a
// 0-4 score on zxcvbn's thresholds, and feedback written from the kind of
// its matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace safecore::generator {

enum class MatchKind { brute_force, dictionary, dictionary_leet, repeat, sequence, spatial, date, year, other };

// One part of the estimator's cheapest reading of the password; begin and
// length in bytes.
struct EstimatorMatch {
  std::size_t begin = 0;
  std::size_t length = 0;
  MatchKind kind = MatchKind::other;
  bool repeats_earlier_part = false;
};

struct StrengthFeedback {
  std::optional<std::string> warning;
  std::vector<std::string> suggestions;
  friend bool operator==(const StrengthFeedback&, const StrengthFeedback&) = default;
};

struct StrengthEstimate {
  std::uint8_t score = 0;  // 0-4
  double log10_guesses = 0;
  std::optional<StrengthFeedback> feedback;  // none for strong passwords
};

// zxcvbn's score: 0 below 10^3 + 5 guesses, 1 below 10^6 + 5, 2 below
// 10^8 + 5, 3 below 10^10 + 5, else 4.
std::uint8_t score_for_log10_guesses(double log10_guesses) noexcept;

// Feedback for a password the estimator scored; none from score 3 up.
std::optional<StrengthFeedback> feedback_for(std::string_view password, std::uint8_t score,
                                             std::span<const EstimatorMatch> matches);

// Asks the estimator, with no user-specific words. The text ends at its first
// NUL character, as the estimator reads C strings.
StrengthEstimate estimate_strength(const base::SecretString& password);

}  // namespace safecore::generator
