/*
 * Maps freely written stage names onto a project's own stages and guesses a stage from key/value
 * pairs. resolve_stage runs three passes from strict to loose and stops at the first hit, so a
 * synonym cannot overrule a literal match. The loose passes and infer_stage rely on
 * normalize_name, whose output is compared with the synonym table. same_stage stands apart: it
 * uses neither normalisation nor synonyms, so "prod" and "production" are different stages to it.
 */
#include "vault_core/resolve/stage.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace vault_core::resolve {

namespace {

struct StageGroup {
  std::string_view name;
  std::initializer_list<std::string_view> synonyms;  // already normalised
};

// Tried in this order; within a group, synonyms in listed order.
const std::array<StageGroup, 4>& stage_groups() {
  // A new synonym must be written as normalize_name would return it, or it cannot match: "preprod"
  // works, "pre-prod" would not. A word listed in two groups would count for the earlier one.
  static const std::array<StageGroup, 4> groups = {{
      {"production",
       {"production", "prod", "prd", "live", "online", "release", "生产", "生产环境", "线上", "线上环境", "正式",
        "正式环境", "正式服", "真实", "真实环境", "现网"}},
      {"staging", {"staging", "stage", "stg", "pre", "preprod", "prerelease", "uat", "预发", "预发布", "灰度", "验收"}},
      {"test", {"test", "testing", "qa", "sit", "测试", "测试环境", "联调", "联调环境"}},
      {"development", {"development", "develop", "dev", "local", "localhost", "开发", "开发环境", "本地"}},
  }};
  return groups;
}

// Keys of variables that name the stage outright.
constexpr std::array<std::string_view, 7> explicit_stage_keys = {"ENV",       "APP_ENV",    "NODE_ENV",   "RAILS_ENV",
                                                                 "FLASK_ENV", "DJANGO_ENV", "ENVIRONMENT"};

// ICU takes a 32-bit length, so callers compare the size with INT32_MAX before they get to this
// cast.
icu::UnicodeString unicode_of(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view text) {
  // An oversized key becomes empty text, which equals no explicit key and contains no underscore,
  // so infer_stage passes over it.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  auto unicode = unicode_of(text);
  // The root locale keeps the result independent of the user's language. Under Turkish rules the
  // "i" in "rails_env" would become a dotted capital I, and the key would not be recognised.
  return utf8_of(unicode.toUpper(icu::Locale::getRoot()));
}

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the Kelvin sign and the dotted capital I lower-case into ASCII, and
// neither occurs in these needles, so an ASCII comparison finds the same as a
// full lower-casing would, without copying a possibly secret value.
bool contains_ignoring_ascii_case(std::string_view haystack, std::string_view needle) noexcept {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    std::size_t i = 0;
    while (i < needle.size() && ascii_lower(haystack[start + i]) == ascii_lower(needle[i])) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

std::optional<std::string_view> group_of_normalised(std::string_view normalised) {
  // Text made of separators alone, such as "--", normalises to nothing and belongs to no group.
  if (normalised.empty()) return std::nullopt;
  for (const auto& group : stage_groups())
    for (auto synonym : group.synonyms)
      if (synonym == normalised) return group.name;
  return std::nullopt;
}

std::optional<StageFound> exact_pass(std::span<const Text> stages, std::string_view wanted) {
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const auto stage = trim_white_space(stages[i].view());
    // The name is returned trimmed, but the index is the position in the list as passed in. Of
    // several equal stages the first wins.
    if (equals_ignoring_ascii_case(stage, wanted)) return StageFound{Text(stage), i};
  }
  return std::nullopt;
}

// Finds a stage "Pre-Release" for the request "pre release", since both normalise to "prerelease".
std::optional<StageFound> normalised_pass(std::span<const Text> stages, std::string_view wanted) {
  const auto normalised = normalize_name(wanted);
  for (std::size_t i = 0; i < stages.size(); ++i)
    if (normalize_name(stages[i].view()) == normalised) return StageFound{Text(trim_white_space(stages[i].view())), i};
  return std::nullopt;
}

// With stages "prod" and "live", a request for "production" gets as far as this pass and matches
// both, which gives StageAmbiguous with the two names. With "prod" alone it gives StageFound.
StageMatch group_pass(std::span<const Text> stages, std::string_view wanted) {
  const auto group = stage_group(wanted);
  if (!group) return StageNoMatch{};
  std::optional<std::size_t> first;
  TextList candidates;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (stage_group(stages[i].view()) != group) continue;
    if (!first) first = i;
    candidates.emplace_back(trim_white_space(stages[i].view()));
  }
  if (candidates.empty()) return StageNoMatch{};
  if (candidates.size() == 1) return StageFound{std::move(candidates.front()), *first};
  return StageAmbiguous{std::move(candidates)};
}

}  // namespace

std::string normalize_name(std::string_view text) {
  const auto trimmed = trim_white_space(text);
  if (trimmed.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  auto unicode = unicode_of(trimmed);
  const auto lower = utf8_of(unicode.toLower(icu::Locale::getRoot()));
  std::string out;
  out.reserve(lower.size());
  // Dropping single bytes keeps the UTF-8 intact: these four are ASCII and do not occur inside a
  // multi-byte character.
  for (char c : lower)
    if (c != ' ' && c != '-' && c != '_' && c != '\t') out.push_back(c);
  return out;
}

std::optional<std::string_view> stage_group(std::string_view text) { return group_of_normalised(normalize_name(text)); }

StageMatch resolve_stage(std::span<const Text> stages, std::string_view requested) {
  const auto wanted = trim_white_space(requested);
  if (wanted.empty()) return StageNoMatch{};
  if (auto found = exact_pass(stages, wanted)) return std::move(*found);
  if (auto found = normalised_pass(stages, wanted)) return std::move(*found);
  return group_pass(stages, wanted);
}

bool same_stage(std::string_view a, std::string_view b) noexcept {
  return equals_ignoring_ascii_case(trim_white_space(a), trim_white_space(b));
}

std::optional<std::string_view> infer_stage(std::span<const KeyValue> pairs) {
  for (const auto& [key, value] : pairs) {
    const auto upper = to_upper(key);
    bool is_explicit = false;
    for (auto name : explicit_stage_keys) is_explicit = is_explicit || upper == name;
    if (!is_explicit) continue;
    // An explicit key whose value fits no group, such as ENV=foo, is passed over and the search
    // goes on. The order of the pairs decides between several explicit keys, not the order of
    // explicit_stage_keys.
    if (auto group = stage_group(value)) return group;
  }

  std::optional<std::string_view> collected;
  bool disagree = false;
  bool any = false;
  auto collect = [&](std::string_view group) {
    // Once two clues differ, disagree stays set, even if later clues agree again.
    if (any && collected != group) disagree = true;
    collected = group;
    any = true;
  };
  for (const auto& [key, value] : pairs) {
    const auto upper = to_upper(key);
    const auto underscore = upper.find('_');
    if (underscore == std::string::npos) continue;
    // "PROD_URL" gives "PROD", which counts for production. A key that starts with an underscore
    // gives an empty front, which has no group.
    if (auto group = stage_group(std::string_view(upper).substr(0, underscore))) collect(*group);
  }
  // Values are looked at only when no key gave a clue, so PROD_HOST=localhost counts as
  // production.
  if (!any)
    for (const auto& [key, value] : pairs)
      if (contains_ignoring_ascii_case(value, "localhost") || contains_ignoring_ascii_case(value, "127.0.0.1"))
        collect("development");
  if (!any || disagree) return std::nullopt;
  return collected;
}

}  // namespace vault_core::resolve
