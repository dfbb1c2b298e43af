// api::crypto::generate_password and generate_passphrase.
#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/api/crypto/helpers.hpp"
#include "safecore/generator/passphrase.hpp"
#include "safecore/generator/password.hpp"
#include "safecore/generator/wordlist.hpp"

namespace safecore::api::crypto {

namespace {

// Errors the caller can mend by changing the options become InvalidInput; an empty word list or a
// failed random source becomes Internal.
FfiError to_ffi_error(generator::GeneratorError error) {
  using generator::GeneratorError;
  switch (error) {
    case GeneratorError::length_out_of_range: return FfiError::InvalidInput{"length must be between 1 and 256"};
    case GeneratorError::no_character_class:
      return FfiError::InvalidInput{"at least one non-empty character category must be enabled"};
    case GeneratorError::custom_charset_empty: return FfiError::InvalidInput{"custom_charset is empty after trim"};
    case GeneratorError::custom_charset_not_ascii: return FfiError::InvalidInput{"custom_charset must be ASCII only"};
    case GeneratorError::custom_charset_too_small:
      return FfiError::InvalidInput{"custom_charset must contain at least 2 unique chars"};
    case GeneratorError::word_count_out_of_range: return FfiError::InvalidInput{"word_count must be between 1 and 12"};
    case GeneratorError::wordlist_empty: return FfiError::Internal{"EFF wordlist is empty (build broken)"};
    // Leaves the switch for the return below it, which also gives a result for a value outside the
    // enumerators. With no default label, a compiler can still warn about an enumerator that is
    // not handled.
    case GeneratorError::random_failed: break;
  }
  return FfiError::Internal{"system rng failed"};
}

// The common end of both generators: a failed draw is translated, a successful one gets its score.
std::expected<GeneratedPassword, FfiError> scored(
    std::expected<generator::DrawnSecret, generator::GeneratorError> drawn) {
  if (!drawn) return std::unexpected(to_ffi_error(drawn.error()));
  GeneratedPassword out;
  // The score must be taken before the next line moves the text away. The entropy is the one
  // reported by the draw, not an estimate from the finished text.
  out.score = strength_score(drawn->text);
  out.password = std::move(drawn->text);
  out.entropy_bits = drawn->entropy_bits;
  return out;
}

}  // namespace

std::expected<GeneratedPassword, FfiError> generate_password(PasswordGeneratorOptions options) {
  generator::PasswordRequest request{
      .length = options.length,
      .lowercase = options.lowercase,
      .uppercase = options.uppercase,
      .digits = options.digits,
      .symbols = options.symbols,
      .exclude_ambiguous = options.exclude_ambiguous,
      .custom_charset = std::nullopt,
  };
  // Set only when the caller gave one, so a set that is given but empty stays distinct from no set
  // at all.
  if (options.custom_charset) request.custom_charset = *options.custom_charset;
  return scored(generator::draw_password(request));
}

std::expected<GeneratedPassword, FfiError> generate_passphrase(PassphraseOptions options) {
  const generator::PassphraseRequest request{
      .word_count = options.word_count,
      .separator = options.separator,
      .capitalize = options.capitalize,
      .include_number = options.include_number,
  };
  // The count is checked before the list is touched, so a bad count never
  // pays for building the list.
  if (request.word_count == 0 || request.word_count > generator::max_passphrase_words) {
    // Covers zero and counts above the maximum, with the same message the generator's own range
    // error would get.
    return std::unexpected(to_ffi_error(generator::GeneratorError::word_count_out_of_range));
  }
  return scored(generator::draw_passphrase(request, generator::eff_long_words()));
}

}  // namespace safecore::api::crypto
