// What the generator panel asks for and when: its settings with the
// defaults every new panel starts from, how they map to the generator
// service's requests, which changes regenerate, and the request counter
// that lets only the newest answer through. Plain logic; the panel only
// presents it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/services/account_tools.hpp"
#include "base/secret.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::generator {

enum class GeneratorMode { random, passphrase, pin };
enum class CharClass { symbols, digits, uppercase, lowercase };

inline constexpr int password_length_min = 8;
inline constexpr int password_length_max = 64;
inline constexpr int word_count_min = 3;
inline constexpr int word_count_max = 8;
inline constexpr int pin_length_min = 4;
inline constexpr int pin_length_max = 10;

// Never stored: each panel starts from these.
struct GeneratorSettings {
  int password_length = 20;
  bool symbols = true;
  bool digits = true;
  bool uppercase = true;
  bool lowercase = true;
  bool avoid_ambiguous = false;
  bool custom_charset_on = false;
  std::string custom_charset;  // as typed, UTF-8
  int word_count = 5;
  std::string separator = ".";
  bool capitalize = false;
  bool include_number = true;
  int pin_length = 6;
  friend bool operator==(const GeneratorSettings&, const GeneratorSettings&) = default;
};

using GeneratorRequest = std::variant<app_core::services::PasswordGenOptions, app_core::services::PassphraseGenOptions>;

// The service request of a mode: random and PIN ask for a password,
// passphrase for a passphrase. PIN is digits only, whatever the random
// switches say.
GeneratorRequest generator_request(GeneratorMode mode, const GeneratorSettings& settings);

// The trimmed charset's length in characters.
std::size_t trimmed_charset_length(std::string_view charset) noexcept;

// The five separator chips, in order: value and chip text ("none" comes
// from the caller's language).
struct SeparatorChip {
  std::string value;
  std::string text;
};
std::vector<SeparatorChip> separator_chips(const app_core::l10n::AppLocalizations& table);

std::string_view mode_label(const app_core::l10n::AppLocalizations& table, GeneratorMode mode);
int clamp_score(int score) noexcept;

// The panel's state machine. Every change returns whether a value is to be
// generated now; a change that returns false changed nothing worth asking for.
class GeneratorModel {
 public:
  GeneratorModel(std::vector<GeneratorMode> modes, GeneratorMode initial_mode,
                 std::optional<base::SecretString> initial_value = std::nullopt);

  const std::vector<GeneratorMode>& modes() const noexcept { return modes_; }
  GeneratorMode mode() const noexcept { return mode_; }
  const GeneratorSettings& settings() const noexcept { return settings_; }
  const base::SecretString& shown_value() const noexcept { return shown_; }
  int score() const noexcept { return score_; }
  std::uint64_t request_count() const noexcept { return counter_; }

  // What the first frame does: score the initial value, or generate one.
  bool starts_with_initial_value() const noexcept { return has_initial_; }

  bool set_mode(GeneratorMode mode);  // also for the mode already shown
  // Slider values, rounded; true only when the integer changed.
  bool slide_password_length(double value);
  bool slide_word_count(double value);
  bool slide_pin_length(double value);
  // Switching the last class on stays off-limits: flipping it off is ignored.
  bool toggle_char_class(CharClass which);
  bool toggle_avoid_ambiguous();
  bool toggle_custom_charset();
  bool edit_custom_charset(std::string text);
  bool choose_separator(std::string separator);  // also for the chip already chosen
  bool toggle_capitalize();
  bool toggle_include_number();

  bool class_on(CharClass which) const noexcept;

  // One generation: the counter moves on and the request for the current
  // mode goes with its number.
  struct Ticket {
    std::uint64_t number;
    GeneratorRequest request;
  };
  Ticket begin_request();
  // An answer: applied (and true) only for the newest request.
  bool accept(std::uint64_t number, const app_core::services::GeneratedPassword& result);
  void accept_initial_score(int score);

 private:
  bool regenerating_slide(int& setting, double value, int min, int max);

  std::vector<GeneratorMode> modes_;
  GeneratorMode mode_;
  GeneratorSettings settings_;
  base::SecretString shown_;
  bool has_initial_ = false;
  int score_ = 0;
  std::uint64_t counter_ = 0;
};

// The generator page's "Recently copied": newest first, no repeats, five at most.
inline constexpr std::size_t history_limit = 5;
void remember_copied(std::vector<base::SecretString>& history, const base::SecretString& value);

}  // namespace vault_ui::generator
