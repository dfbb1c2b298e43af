// Passphrases drawn from a word list.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "safecore/generator/generator_error.hpp"
#include "safecore/generator/password.hpp"

namespace safecore::generator {

inline constexpr std::uint32_t max_passphrase_words = 12;

struct PassphraseRequest {
  std::uint32_t word_count = 4;
  std::string_view separator = "-";
  bool capitalize = false;
  bool include_number = false;
};

// Words are drawn uniformly with repetition; with include_number one digit is
// appended to one word (position drawn first, then the digit).
std::expected<DrawnSecret, GeneratorError> draw_passphrase(const PassphraseRequest& request,
                                                           std::span<const std::string_view> words);

}  // namespace safecore::generator
