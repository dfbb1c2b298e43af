// Matching loosely written stage names ("prod", "Pre-Release", "生产环境")
// onto one of a project's own environments, and guessing a stage from
// environment-variable style key/value pairs. Pure functions over texts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vault_core/types/text.hpp"

namespace vault_core::resolve {

// Trimmed of Unicode white space, lower-cased (full Unicode mapping), and
// stripped of every space, "-", "_" and tab inside.
std::string normalize_name(std::string_view text);

// The canonical group ("production", "staging", "test", "development") one of
// whose synonyms has the same normalised form as the text.
std::optional<std::string_view> stage_group(std::string_view text);

struct StageNoMatch {
  friend bool operator==(const StageNoMatch&, const StageNoMatch&) = default;
};

struct StageFound {
  Text stage;         // the project's own stage name, trimmed
  std::size_t index;  // its position in the list that was searched
  friend bool operator==(const StageFound&, const StageFound&) = default;
};

struct StageAmbiguous {
  TextList candidates;  // trimmed, in list order
  friend bool operator==(const StageAmbiguous&, const StageAmbiguous&) = default;
};

using StageMatch = std::variant<StageNoMatch, StageFound, StageAmbiguous>;

// Exact pass (ASCII case ignored), then normalised pass, then group pass;
// only the group pass can be ambiguous. A blank request matches nothing.
StageMatch resolve_stage(std::span<const Text> stages, std::string_view requested);

// How stage texts are compared wherever two of them meet (a value's stage
// against an environment's, a caller's against a stored one): white space at
// both ends does not count, ASCII letters compare case-insensitively.
bool same_stage(std::string_view a, std::string_view b) noexcept;

using KeyValue = std::pair<std::string_view, std::string_view>;

// An explicit "NODE_ENV"-style variable first, then stage words at the front
// of keys ("PROD_URL"), then local addresses in values; none when the clues
// disagree or there are none.
std::optional<std::string_view> infer_stage(std::span<const KeyValue> pairs);

}  // namespace vault_core::resolve
