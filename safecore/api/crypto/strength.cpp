// api::crypto::evaluate_password, the warm-up of the estimator and the helpers.
#include <algorithm>
#include <system_error>
#include <thread>

#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/api/crypto/helpers.hpp"
#include "safecore/generator/character_classes.hpp"
#include "safecore/generator/strength.hpp"

namespace safecore::api::crypto {

namespace {

// Texts shorter than this are weak whatever their pattern.
constexpr std::size_t short_password_scalars = 8;
// An upper limit, not a fixed score: a short text rated 3 drops to 1, while one rated 0 stays at
// 0.
constexpr std::uint8_t short_password_score_cap = 1;
// Turns a decimal logarithm into bits: 10^10 guesses are about 33.2 bits.
constexpr double log2_of_10 = 3.321928094887362;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts, A9
// does not, so it is one scalar.
std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string filter_ambiguous(std::string_view class_text, bool exclude_ambiguous) {
  // The namespace is needed: without it the call would find this function again and never end.
  return generator::filter_ambiguous(class_text, exclude_ambiguous);
}

std::uint8_t strength_score(const base::SecretString& text) { return generator::estimate_strength(text).score; }

std::expected<PasswordStrengthResult, FfiError> evaluate_password(::base::SecretString password) {
  generator::StrengthEstimate estimate = generator::estimate_strength(password);
  PasswordStrengthResult result;
  result.score = estimate.score;
  if (scalar_count(password.view()) < short_password_scalars) {
    result.score = std::min(result.score, short_password_score_cap);
  }
  // Not capped for short texts, so a low score can stand beside the estimator's full entropy.
  result.entropy_bits = estimate.log10_guesses * log2_of_10;
  if (estimate.feedback) {
    result.warning = std::move(estimate.feedback->warning);
    result.suggestions = std::move(estimate.feedback->suggestions);
  }
  return result;
}

// Runs one throwaway estimate on a detached thread, so the caller does not wait and nothing
// reports when it is done.
void warm_password_scorer() {
  try {
    std::thread([] { static_cast<void>(strength_score(base::SecretString("warm-up"))); }).detach();
  } catch (const std::system_error&) {
    // No thread: the first evaluation prepares the estimator itself.
  }
}

}  // namespace safecore::api::crypto
