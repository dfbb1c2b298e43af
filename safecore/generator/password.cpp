/*
 * Turns a request into a random password and the entropy of the way it was drawn. A custom set
 * becomes one pool from which all places are filled; otherwise class_pools builds the pools,
 * plan_class_counts fixes how many characters each one gives, and the drawn characters are
 * shuffled. The counts are settled before drawing, and class_entropy_bits reads the same counts
 * and pools, so drawing and entropy must be changed together. One UniformDraw serves a whole
 * password, and its failure is passed on as random_failed instead of a shorter text.
 */
#include "safecore/generator/password.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "safecore/generator/character_classes.hpp"
#include "safecore/generator/uniform_draw.hpp"
#include "safecore/text/unicode_trim.hpp"

namespace safecore::generator {

namespace {

// round(length * 0.15), halves away from zero: 10 gives 2, 20 gives 3, 30 gives 5.
std::uint32_t class_target(std::uint32_t length) {
  return static_cast<std::uint32_t>(std::round(static_cast<double>(length) * 0.15));
}

// Summed in logarithms because the factorial itself would overflow a double for lengths the
// generator accepts (256! is beyond its range). For n of 0 or 1 the loop does not run and the
// result is 0, the log of 1.
double log2_factorial(std::uint32_t n) {
  double sum = 0;
  for (std::uint32_t k = 2; k <= n; ++k) sum += std::log2(static_cast<double>(k));
  return sum;
}

double draws_bits(std::uint32_t count, std::size_t pool_size) {
  // An unused pool is empty, and 0 * log2(0) would be NaN and spoil the whole sum, so a count of
  // zero is answered first.
  return count == 0 ? 0.0 : count * std::log2(static_cast<double>(pool_size));
}

// Appends count characters, each drawn independently, so repeats are possible. The pool must not
// be empty unless count is 0, since below(0) yields index 0.
std::expected<void, GeneratorError> append_draws(base::SecretString& out, std::string_view pool, std::uint32_t count,
                                                 UniformDraw& draw) {
  for (std::uint32_t i = 0; i < count; ++i) {
    auto index = draw.below(static_cast<std::uint32_t>(pool.size()));
    if (!index) return std::unexpected(GeneratorError::random_failed);
    out.push_back(pool[*index]);
  }
  return {};
}

std::expected<void, GeneratorError> shuffle(base::SecretString& text, UniformDraw& draw) {
  // A Fisher-Yates shuffle from the end: for 3 characters, i is 2 and then 1. The bound i + 1 lets
  // a character stay where it is; with i alone, some orders could not come up. Texts of 0 or 1
  // characters need no draw.
  for (std::size_t i = text.size(); i-- > 1;) {
    auto j = draw.below(static_cast<std::uint32_t>(i + 1));
    if (!j) return std::unexpected(GeneratorError::random_failed);
    std::swap(text[i], text[*j]);
  }
  return {};
}

std::expected<DrawnSecret, GeneratorError> draw_from_custom(std::uint32_t length, std::string_view charset) {
  auto pool = custom_pool(charset);
  if (!pool) return std::unexpected(pool.error());
  UniformDraw draw;
  DrawnSecret out;
  out.text.reserve(length);
  // No shuffle follows, because all places are drawn from the same pool and are already in random
  // order.
  if (auto drawn = append_draws(out.text, *pool, length, draw); !drawn) return std::unexpected(drawn.error());
  out.entropy_bits = draws_bits(length, pool->size());
  return out;
}

std::expected<DrawnSecret, GeneratorError> draw_from_classes(const PasswordRequest& request) {
  const ClassPools pools = class_pools(request);
  // A requested class that the ambiguity filter left with nothing is an error rather than silently
  // missing from the password. The two letter cases share a pool, so they fail only when both
  // together give no letter.
  const bool class_emptied = (request.digits && pools.digits.empty()) || (request.symbols && pools.symbols.empty()) ||
                             ((request.lowercase || request.uppercase) && pools.letters.empty());
  if (class_emptied || (pools.letters.empty() && pools.digits.empty() && pools.symbols.empty())) {
    return std::unexpected(GeneratorError::no_character_class);
  }
  const ClassCounts counts = plan_class_counts(request.length, pools);
  UniformDraw draw;
  DrawnSecret out;
  out.text.reserve(request.length);
  for (auto [pool, count] : std::array<std::pair<std::string_view, std::uint32_t>, 3>{
           {{pools.letters, counts.letters}, {pools.digits, counts.digits}, {pools.symbols, counts.symbols}}}) {
    if (auto drawn = append_draws(out.text, pool, count, draw); !drawn) return std::unexpected(drawn.error());
  }
  // Up to here the text is letters, then digits, then symbols. The shuffle hides that layout, and
  // the factorial terms in class_entropy_bits count the orders it can produce.
  if (auto shuffled = shuffle(out.text, draw); !shuffled) return std::unexpected(shuffled.error());
  out.entropy_bits = class_entropy_bits(counts, pools);
  return out;
}

}  // namespace

ClassPools class_pools(const PasswordRequest& request) {
  ClassPools pools;
  // Letters are appended because both cases go into one pool. Classes not requested stay empty,
  // which plan_class_counts takes as not in use.
  if (request.lowercase) pools.letters += filter_ambiguous(lowercase_class, request.exclude_ambiguous);
  if (request.uppercase) pools.letters += filter_ambiguous(uppercase_class, request.exclude_ambiguous);
  if (request.digits) pools.digits = filter_ambiguous(digit_class, request.exclude_ambiguous);
  if (request.symbols) pools.symbols = filter_ambiguous(symbol_class, request.exclude_ambiguous);
  return pools;
}

ClassCounts plan_class_counts(std::uint32_t length, const ClassPools& pools) {
  // At length 1 the rounded share is 0 and is raised to 1. The min matters at length 0, where it
  // keeps the counts at zero so that the subtractions below do not wrap.
  const std::uint32_t target = std::min(length, std::max<std::uint32_t>(1, class_target(length)));
  std::uint32_t symbols = pools.symbols.empty() ? 0 : target;
  std::uint32_t digits = pools.digits.empty() ? 0 : target;
  const bool letters_used = !pools.letters.empty();
  const std::uint32_t room = letters_used ? length - 1 : length;
  // Runs only for very short passwords. On a tie the digit goes first: length 2 with all pools
  // starts at 1 digit and 1 symbol with room for 1, and ends as 1 letter and 1 symbol.
  while (digits + symbols > room) {
    if (symbols > digits) {
      --symbols;
    } else {
      --digits;
    }
  }
  // The letters take what is left: length 20 gives 14 letters, 3 digits and 3 symbols. Without
  // letters the digits take the rest, 17 and 3, and symbols alone fill the whole length.
  if (letters_used) return {length - digits - symbols, digits, symbols};
  if (!pools.digits.empty()) return {0, length - symbols, symbols};
  return {0, 0, length};
}

double class_entropy_bits(const ClassCounts& counts, const ClassPools& pools) {
  const std::uint32_t length = counts.letters + counts.digits + counts.symbols;
  // Adds the choices within the pools to the number of ways to arrange the classes. One letter of
  // 26 and one digit of 10 give 26 * 10 * 2 = 520 passwords, about 9.02 bits. This holds while no
  // character is repeated within a pool or shared between pools.
  return draws_bits(counts.letters, pools.letters.size()) + draws_bits(counts.digits, pools.digits.size()) +
         draws_bits(counts.symbols, pools.symbols.size()) + log2_factorial(length) - log2_factorial(counts.letters) -
         log2_factorial(counts.digits) - log2_factorial(counts.symbols);
}

std::expected<std::string, GeneratorError> custom_pool(std::string_view charset) {
  const std::string_view trimmed = text::trim_unicode_white_space(charset);
  if (trimmed.empty()) return std::unexpected(GeneratorError::custom_charset_empty);
  // The drawing works byte by byte and would tear a multi-byte UTF-8 character apart. The cast is
  // needed because char may be signed, and such bytes would then compare as negative.
  if (std::ranges::any_of(trimmed, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::unexpected(GeneratorError::custom_charset_not_ascii);
  }
  std::string pool;
  for (char c : trimmed) {
    // A repeated character would be drawn more often than the others and would inflate the pool
    // size that the entropy is computed from: "aab" becomes "ab".
    if (pool.find(c) == std::string::npos) pool.push_back(c);
  }
  // With a single character there is just one possible password of a given length, and log2(1)
  // gives 0 bits.
  if (pool.size() < 2) return std::unexpected(GeneratorError::custom_charset_too_small);
  return pool;
}

std::expected<DrawnSecret, GeneratorError> draw_password(const PasswordRequest& request) {
  if (request.length == 0 || request.length > max_password_length) {
    return std::unexpected(GeneratorError::length_out_of_range);
  }
  // A custom set takes precedence: the class flags and exclude_ambiguous are then not looked at.
  if (request.custom_charset) return draw_from_custom(request.length, *request.custom_charset);
  return draw_from_classes(request);
}

}  // namespace safecore::generator
