// Why a password or passphrase could not be made.
#pragma once

namespace safecore::generator {

enum class GeneratorError {
  length_out_of_range,
  no_character_class,
  custom_charset_empty,
  custom_charset_not_ascii,
  custom_charset_too_small,
  word_count_out_of_range,
  wordlist_empty,
  random_failed,
};

}  // namespace safecore::generator
