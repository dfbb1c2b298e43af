/*
 * Rates a password by running zxcvbn-c once and re-pricing the parts it found. estimate_strength
 * drives the rest: log10_guesses_of turns the match list into a guess count,
 * score_for_log10_guesses maps that to 0-4, and matches_of copies the list into plain values from
 * which feedback_for picks its advice. Offsets and lengths are in bytes of the text the estimator
 * read, while guesses are counted in characters. The native list is owned by a unique_ptr for the
 * length of the call.
 */
#include "safecore/generator/strength.hpp"

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace safecore::generator {

namespace {

constexpr const char* add_words = "Add another word or two. Uncommon words are better.";
constexpr const char* avoid_repeats = "Avoid repeated words and characters";

MatchKind kind_of(int type) {
  // The remainder strips the flag that matches_of tests with &. The two agree because
  // MULTIPLE_MATCH is a single bit above the plain types. Types without a case here become other.
  switch (type % MULTIPLE_MATCH) {
    case BRUTE_MATCH: return MatchKind::brute_force;
    case DICTIONARY_MATCH:
    case USER_MATCH: return MatchKind::dictionary;
    case DICT_LEET_MATCH:
    case USER_LEET_MATCH: return MatchKind::dictionary_leet;
    case REPEATS_MATCH: return MatchKind::repeat;
    case SEQUENCE_MATCH: return MatchKind::sequence;
    case SPATIAL_MATCH: return MatchKind::spatial;
    case DATE_MATCH: return MatchKind::date;
    case YEAR_MATCH: return MatchKind::year;
    default: return MatchKind::other;
  }
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

void add_word_suggestions(std::string_view text, MatchKind kind, StrengthFeedback& out) {
  const bool has_lower = std::ranges::any_of(text, is_lower);
  const bool has_upper = std::ranges::any_of(text, is_upper);
  // The two hints exclude each other: "Password" gets the first and "PASSWORD" the second, while a
  // lone "A" gets neither. The substitution hint below can come in addition.
  if (!text.empty() && is_upper(text[0]) && has_lower) {
    out.suggestions.emplace_back("Capitalization doesn't help very much");
  } else if (text.size() > 1 && has_upper && !has_lower) {
    out.suggestions.emplace_back("All-uppercase is almost as easy to guess as all-lowercase");
  }
  if (kind == MatchKind::dictionary_leet) {
    out.suggestions.emplace_back("Predictable substitutions like '@' instead of 'a' don't help very much");
  }
}

void add_repeat_feedback(std::string_view text, StrengthFeedback& out) {
  // The text need not be a repeat in itself: it also comes here when it repeats an earlier part of
  // the password, and then usually gets the second wording.
  const bool one_character = !text.empty() && std::ranges::all_of(text, [&](char c) { return c == text[0]; });
  out.warning = one_character ? "Repeats like \"aaa\" are easy to guess"
                              : "Repeats like \"abcabcabc\" are only slightly harder to guess than \"abc\"";
  out.suggestions.emplace_back(avoid_repeats);
}

void add_match_feedback(std::string_view text, const EstimatorMatch& match, bool sole_match, StrengthFeedback& out) {
  // Tested before the kind, so a dictionary word used twice gets the advice about repeats and not
  // the advice about words.
  if (match.repeats_earlier_part || match.kind == MatchKind::repeat) {
    add_repeat_feedback(text, out);
    return;
  }
  switch (match.kind) {
    case MatchKind::dictionary:
    case MatchKind::dictionary_leet:
      // Said only when this match is the whole reading; a common word among other parts does not
      // make the password itself a common one.
      if (sole_match) out.warning = "This is similar to a commonly used password";
      add_word_suggestions(text, match.kind, out);
      break;
    case MatchKind::sequence:
      out.warning = "Sequences like abc or 6543 are easy to guess";
      out.suggestions.emplace_back("Avoid sequences");
      break;
    case MatchKind::spatial:
      out.warning = "Short keyboard patterns are easy to guess";
      out.suggestions.emplace_back("Use a longer keyboard pattern with more turns");
      break;
    case MatchKind::date:
      out.warning = "Dates are often easy to guess";
      out.suggestions.emplace_back("Avoid dates and years that are associated with you");
      break;
    case MatchKind::year:
      out.warning = "Recent years are easy to guess";
      out.suggestions.emplace_back("Avoid recent years");
      out.suggestions.emplace_back("Avoid years that are associated with you");
      break;
    // Unmatched stretches and other kinds add nothing, which leaves the general suggestion from
    // feedback_for.
    default: break;
  }
}

// Lets unique_ptr release the whole match list through the library's own function, also when an
// exception leaves estimate_strength.
struct InfoDeleter {
  void operator()(ZxcMatch_t* info) const noexcept { ZxcvbnFreeInfo(info); }
};

std::vector<EstimatorMatch> matches_of(const ZxcMatch_t* info) {
  std::vector<EstimatorMatch> matches;
  for (const ZxcMatch_t* m = info; m != nullptr; m = m->Next) {
    // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
    // sizes.
    matches.push_back({static_cast<std::size_t>(std::max(0, m->Begin)),
                       static_cast<std::size_t>(std::max(0, m->Length)), kind_of(static_cast<int>(m->Type)),
                       (static_cast<int>(m->Type) & MULTIPLE_MATCH) != 0});
  }
  return matches;
}

constexpr double log10_of_2 = 0.30102999566398120;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
std::size_t scalars_in(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The guesses of zxcvbn itself for the reading zxcvbn-c found. zxcvbn-c
// prices a stretch that matches no pattern at the size of its character
// classes (26 a letter), zxcvbn at ten guesses a character (at least 11 or
// 51 for a stretch shorter than the password): a word missing from the
// dictionary would otherwise pass for a random string and rate "very
// strong". Every matched pattern keeps zxcvbn-c's own count; as in zxcvbn
// the reading's parts may come in any order (the factorial of their
// number), and no reading costs more than taking the whole password as
// unmatched characters.
double log10_guesses_of(std::string_view password, const ZxcMatch_t* info, double bits) {
  // Without a match list, the estimator's total is all there is; its bits are converted to powers
  // of ten, so 10 bits become about 3.01.
  if (info == nullptr) return std::max(0.0, bits) * log10_of_2;
  const std::size_t characters = scalars_in(password);
  double log10_guesses = 0;
  int parts = 0;
  for (const ZxcMatch_t* m = info; m != nullptr; m = m->Next) {
    ++parts;
    // The running sum builds the log of the factorial: three parts add log10 of 1, 2 and 3,
    // together log10 of 6.
    log10_guesses += std::log10(static_cast<double>(parts));
    if (m->Type != BRUTE_MATCH) {
      log10_guesses += std::max(0.0, m->Entrpy) * log10_of_2;
      continue;
    }
    // Clamping begin first keeps substr from throwing and the subtraction for the length from
    // wrapping.
    const std::size_t begin = std::min(static_cast<std::size_t>(std::max(0, m->Begin)), password.size());
    const std::size_t length = std::min(static_cast<std::size_t>(std::max(0, m->Length)), password.size() - begin);
    const std::size_t stretch = scalars_in(password.substr(begin, length));
    // Ten guesses a character make the log equal to the character count. A single unmatched
    // character beside other parts is raised from 1 to log10 of 11, about 1.04.
    double guesses = static_cast<double>(stretch);
    if (stretch < characters) guesses = std::max(guesses, std::log10(stretch == 1 ? 11.0 : 51.0));
    log10_guesses += guesses;
  }
  // The cap is ten guesses a character for the whole text. Eight unmatched characters come to 10^8
  // guesses, which is below 10^8 + 5 and so scores 2; eleven are needed for a 4.
  return std::min(log10_guesses, static_cast<double>(characters));
}

}  // namespace

std::uint8_t score_for_log10_guesses(double log10_guesses) noexcept {
  // zxcvbn's thresholds: a count just at a power of ten still scores below it.
  constexpr double delta = 5;
  // For very large logs pow returns infinity, which fails all the comparisons and scores 4.
  const double guesses = std::pow(10.0, log10_guesses);
  if (guesses < 1e3 + delta) return 0;
  if (guesses < 1e6 + delta) return 1;
  if (guesses < 1e8 + delta) return 2;
  if (guesses < 1e10 + delta) return 3;
  return 4;
}

std::optional<StrengthFeedback> feedback_for(std::string_view password, std::uint8_t score,
                                             std::span<const EstimatorMatch> matches) {
  // Comes before the score test, so an empty password gets starting advice whatever score is
  // passed in.
  if (password.empty() || matches.empty()) {
    return StrengthFeedback{
        std::nullopt, {"Use a few words, avoid common phrases", "No need for symbols, digits, or uppercase letters"}};
  }
  if (score > 2) return std::nullopt;
  // The longest part of the reading says most about why the password is weak.
  const auto longest = std::ranges::max_element(
      matches, [](const EstimatorMatch& a, const EstimatorMatch& b) { return a.length < b.length; });
  // The matches come from the caller, so their offsets are clamped to the text before substr,
  // which throws for a start past the end. Among equally long parts max_element returns the first.
  const std::size_t begin = std::min(longest->begin, password.size());
  const std::string_view text = password.substr(begin, std::min(longest->length, password.size() - begin));
  StrengthFeedback out;
  out.suggestions.emplace_back(add_words);
  add_match_feedback(text, *longest, matches.size() == 1, out);
  return out;
}

StrengthEstimate estimate_strength(const base::SecretString& password) {
  ZxcMatch_t* raw_info = nullptr;
  const double bits = ZxcvbnMatch(password.c_str(), nullptr, &raw_info);
  // Takes ownership straight after the call, before anything that can throw, such as filling the
  // vectors.
  const std::unique_ptr<ZxcMatch_t, InfoDeleter> info(raw_info);
  StrengthEstimate estimate;
  // Built from the C string so that it ends at the same NUL where the estimator stopped; the match
  // offsets then refer to this very text.
  const std::string_view read_text(password.c_str());
  estimate.log10_guesses = log10_guesses_of(read_text, info.get(), bits);
  estimate.score = score_for_log10_guesses(estimate.log10_guesses);
  const std::vector<EstimatorMatch> matches = matches_of(info.get());
  estimate.feedback = feedback_for(read_text, estimate.score, matches);
  return estimate;
}

}  // namespace safecore::generator
