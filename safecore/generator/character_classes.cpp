/*
 * Copies a character class, leaving out look-alikes on request: digit_class becomes "23456789",
 * while symbol_class, which contains none, stays whole.
 */
#include "safecore/generator/character_classes.hpp"

namespace safecore::generator {

std::string filter_ambiguous(std::string_view class_text, bool exclude_ambiguous) {
  if (!exclude_ambiguous) return std::string(class_text);
  std::string kept;
  kept.reserve(class_text.size());
  for (char c : class_text) {
    if (ambiguous_characters.find(c) == std::string_view::npos) kept.push_back(c);
  }
  return kept;
}

}  // namespace safecore::generator
