/*
 * Turns the panel's settings into requests for the generator service and decides which changes
 * call for a new value. GeneratorModel holds the mode, settings, shown value, score and request
 * counter; its change methods store the input and return whether to generate. One generation runs
 * as begin_request, the caller's service call, then accept with the ticket's number, which must
 * still equal the counter. The free functions keep no state, and remember_copied edits a list that
 * its caller owns.
 */
#include "vault_ui/generator/generator_settings.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app_core/text/ui_space.hpp"
#include "base/utf8.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::generator {

namespace core = app_core::services;

GeneratorRequest generator_request(GeneratorMode mode, const GeneratorSettings& settings) {
  switch (mode) {
    case GeneratorMode::passphrase:
      return core::PassphraseGenOptions{.word_count = settings.word_count,
                                        .separator = settings.separator,
                                        .capitalize = settings.capitalize,
                                        .include_number = settings.include_number};
    case GeneratorMode::pin:
      return core::PasswordGenOptions{.length = settings.pin_length,
                                      .lowercase = false,
                                      .uppercase = false,
                                      .digits = true,
                                      .symbols = false,
                                      .avoid_ambiguous = false,
                                      .custom_charset = std::nullopt};
    case GeneratorMode::random: break;
  }
  // A single character passes the test below, while edit_custom_charset wants two before it
  // regenerates: typing "a" asks for nothing by itself, but the next slider move sends "a" along.
  core::PasswordGenOptions options{.length = settings.password_length,
                                   .lowercase = settings.lowercase,
                                   .uppercase = settings.uppercase,
                                   .digits = settings.digits,
                                   .symbols = settings.symbols,
                                   .avoid_ambiguous = settings.avoid_ambiguous,
                                   .custom_charset = std::nullopt};
  // The set goes as typed; a blank one leaves the class switches alone.
  if (settings.custom_charset_on && trimmed_charset_length(settings.custom_charset) > 0)
    options.custom_charset = settings.custom_charset;
  return options;
}

std::size_t trimmed_charset_length(std::string_view charset) noexcept {
  return base::utf8_char_count(app_core::text::trim_ui_space(charset));
}

std::vector<SeparatorChip> separator_chips(const app_core::l10n::AppLocalizations& table) {
  // The value goes into the passphrase, the text is what the chip shows: a space would be
  // invisible, so it is drawn as "␣". The last chip's value is empty and joins the words directly.
  return {{".", "·"}, {"-", "-"}, {"_", "_"}, {" ", "␣"}, {"", std::string(table.gen_separator_none())}};
}

std::string_view mode_label(const app_core::l10n::AppLocalizations& table, GeneratorMode mode) {
  switch (mode) {
    case GeneratorMode::passphrase: return table.gen_mode_passphrase();
    case GeneratorMode::pin: return table.gen_mode_pin();
    case GeneratorMode::random: break;
  }
  return table.gen_mode_random();
}

int clamp_score(int score) noexcept { return std::clamp(score, 0, 4); }

GeneratorModel::GeneratorModel(std::vector<GeneratorMode> modes, GeneratorMode initial_mode,
                               std::optional<base::SecretString> initial_value)
    : modes_(std::move(modes)), mode_(initial_mode) {
  // Must come before the search: front() on the next line needs at least one element.
  if (modes_.empty()) modes_ = {GeneratorMode::random, GeneratorMode::passphrase, GeneratorMode::pin};
  // With modes {pin} and an initial mode of random, the model starts in pin.
  if (std::find(modes_.begin(), modes_.end(), initial_mode) == modes_.end()) mode_ = modes_.front();
  // An empty value counts as none given, so has_initial_ stays false and the panel generates one.
  if (initial_value && !initial_value->empty()) {
    shown_ = std::move(*initial_value);
    has_initial_ = true;
  }
}

bool GeneratorModel::set_mode(GeneratorMode mode) {
  mode_ = mode;
  return true;
}

bool GeneratorModel::regenerating_slide(int& setting, double value, int min, int max) {
  // Rounds before comparing, so 20.4 on a setting of 20 gives 20 and no request, 20.5 gives 21,
  // and 70 with a maximum of 64 gives 64.
  const int rounded = std::clamp(static_cast<int>(std::lround(value)), min, max);
  if (rounded == setting) return false;
  setting = rounded;
  return true;
}

bool GeneratorModel::slide_password_length(double value) {
  return regenerating_slide(settings_.password_length, value, password_length_min, password_length_max);
}
bool GeneratorModel::slide_word_count(double value) {
  return regenerating_slide(settings_.word_count, value, word_count_min, word_count_max);
}
bool GeneratorModel::slide_pin_length(double value) {
  return regenerating_slide(settings_.pin_length, value, pin_length_min, pin_length_max);
}

bool GeneratorModel::class_on(CharClass which) const noexcept {
  switch (which) {
    case CharClass::symbols: return settings_.symbols;
    case CharClass::digits: return settings_.digits;
    case CharClass::uppercase: return settings_.uppercase;
    case CharClass::lowercase: return settings_.lowercase;
  }
  return false;
}

bool GeneratorModel::toggle_char_class(CharClass which) {
  bool* flag = nullptr;
  switch (which) {
    case CharClass::symbols: flag = &settings_.symbols; break;
    case CharClass::digits: flag = &settings_.digits; break;
    case CharClass::uppercase: flag = &settings_.uppercase; break;
    case CharClass::lowercase: flag = &settings_.lowercase; break;
  }
  if (*flag) {
    // The count includes the flag about to go off, so 1 means it is the last one. Switching a
    // class on skips this test.
    const int on = int(settings_.symbols) + int(settings_.digits) + int(settings_.uppercase) + int(settings_.lowercase);
    if (on <= 1) return false;
  }
  *flag = !*flag;
  return true;
}

bool GeneratorModel::toggle_avoid_ambiguous() {
  settings_.avoid_ambiguous = !settings_.avoid_ambiguous;
  return true;
}

bool GeneratorModel::toggle_custom_charset() {
  settings_.custom_charset_on = !settings_.custom_charset_on;
  // Going off brings the class switches back into force, so a new value is due whatever the set
  // holds.
  if (!settings_.custom_charset_on) return true;
  return trimmed_charset_length(settings_.custom_charset) >= 2;
}

bool GeneratorModel::edit_custom_charset(std::string text) {
  settings_.custom_charset = std::move(text);
  // The text is stored even when this returns false, so a later request with the set switched on
  // uses it.
  return trimmed_charset_length(settings_.custom_charset) >= 2;
}

bool GeneratorModel::choose_separator(std::string separator) {
  settings_.separator = std::move(separator);
  return true;
}

bool GeneratorModel::toggle_capitalize() {
  settings_.capitalize = !settings_.capitalize;
  return true;
}

bool GeneratorModel::toggle_include_number() {
  settings_.include_number = !settings_.include_number;
  return true;
}

GeneratorModel::Ticket GeneratorModel::begin_request() {
  ++counter_;
  // The request is a copy of the settings at this moment; later changes don't reach a ticket
  // already handed out. The first number is 1.
  return {counter_, generator_request(mode_, settings_)};
}

bool GeneratorModel::accept(std::uint64_t number, const core::GeneratedPassword& result) {
  // With requests 3 and 4 out, the counter is 4, so the answer to 3 is dropped even when it
  // arrives last.
  if (number != counter_) return false;
  shown_ = result.password;
  score_ = clamp_score(result.score);
  return true;
}

void GeneratorModel::accept_initial_score(int score) { score_ = clamp_score(score); }

void remember_copied(std::vector<base::SecretString>& history, const base::SecretString& value) {
  // Erasing first moves a repeat to the front: copying b with [a, b, c] gives [b, a, c]. The value
  // must not refer to an element of history, because the erase shifts elements before the insert
  // reads it.
  history.erase(std::remove(history.begin(), history.end(), value), history.end());
  history.insert(history.begin(), value);
  if (history.size() > history_limit) history.resize(history_limit);
}

}  // namespace vault_ui::generator
