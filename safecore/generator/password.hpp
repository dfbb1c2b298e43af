// Random passwords drawn from character classes or from a caller's own set,
// with the exact entropy of the drawing procedure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/generator/generator_error.hpp"

namespace safecore::generator {

inline constexpr std::uint32_t max_password_length = 256;

struct PasswordRequest {
  std::uint32_t length = 20;
  bool lowercase = true;
  bool uppercase = true;
  bool digits = true;
  bool symbols = true;
  bool exclude_ambiguous = false;
  std::optional<std::string_view> custom_charset = std::nullopt;
};

struct DrawnSecret {
  base::SecretString text;
  double entropy_bits = 0;
};

// The pools the classes give: both letter cases share one pool.
struct ClassPools {
  std::string letters;
  std::string digits;
  std::string symbols;
};

struct ClassCounts {
  std::uint32_t letters = 0;
  std::uint32_t digits = 0;
  std::uint32_t symbols = 0;
  friend bool operator==(const ClassCounts&, const ClassCounts&) = default;
};

ClassPools class_pools(const PasswordRequest& request);

// How many characters each pool gives to a password of the given length:
// about 15% digits and 15% symbols, at least one of each pool in use while
// room is left, and one place kept for a letter when letters are in use.
ClassCounts plan_class_counts(std::uint32_t length, const ClassPools& pools);

// log2 of the number of distinct passwords with these counts from these pools.
double class_entropy_bits(const ClassCounts& counts, const ClassPools& pools);

// The pool of a custom set: trimmed of Unicode white space at both ends,
// ASCII only, repeats removed (first occurrence kept), at least 2 characters.
std::expected<std::string, GeneratorError> custom_pool(std::string_view charset);

std::expected<DrawnSecret, GeneratorError> draw_password(const PasswordRequest& request);

}  // namespace safecore::generator
