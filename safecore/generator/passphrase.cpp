/*
 * Draws words from the caller's list with UniformDraw, joins them with the separator and reports
 * the entropy of the draws. The request is checked before the first draw. The words are collected
 * first and joined last, because the digit may go to any of them, not just the final one. A failed
 * draw ends the call with random_failed, so no partial phrase is returned.
 */
#include "safecore/generator/passphrase.hpp"

#include <cmath>
#include <vector>

#include "safecore/generator/uniform_draw.hpp"

namespace safecore::generator {

namespace {

// The entropy a digit appended to the phrase adds.
constexpr double log2_of_10 = 3.321928094887362;

base::SecretString word_form(std::string_view word, bool capitalize) {
  base::SecretString out(word);
  // Changes ASCII a to z only; a word starting with another character is left as it is.
  if (capitalize && !out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

std::expected<DrawnSecret, GeneratorError> draw_passphrase(const PassphraseRequest& request,
                                                           std::span<const std::string_view> words) {
  if (request.word_count == 0 || request.word_count > max_passphrase_words) {
    return std::unexpected(GeneratorError::word_count_out_of_range);
  }
  if (words.empty()) return std::unexpected(GeneratorError::wordlist_empty);
  UniformDraw draw;
  std::vector<base::SecretString> chosen;
  chosen.reserve(request.word_count);
  for (std::uint32_t i = 0; i < request.word_count; ++i) {
    auto index = draw.below(static_cast<std::uint32_t>(words.size()));
    if (!index) return std::unexpected(GeneratorError::random_failed);
    chosen.push_back(word_form(words[*index], request.capitalize));
  }
  if (request.include_number) {
    auto position = draw.below(request.word_count);
    if (!position) return std::unexpected(GeneratorError::random_failed);
    auto digit = draw.below(10);
    if (!digit) return std::unexpected(GeneratorError::random_failed);
    chosen[*position].push_back(static_cast<char>('0' + *digit));
  }
  DrawnSecret out;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) out.text.append(request.separator);
    out.text.append(chosen[i].view());
  }
  // The figure takes the words as distinct: 4 words from a list of 1024 give 4 * 10 = 40 bits, or
  // about 43.3 with the digit.
  out.entropy_bits = request.word_count * std::log2(static_cast<double>(words.size()));
  if (request.include_number) out.entropy_bits += log2_of_10;
  return out;
}

}  // namespace safecore::generator
