/*
 * Turns a JSON error into a short line made of its kind and position only, so no content of the
 * parsed text reaches the message.
 */
#include "safecore/json_files.hpp"

#include <string_view>

#include <fmt/format.h>

namespace safecore {

namespace {

std::string_view kind_name(base::json::ErrorKind kind) {
  using K = base::json::ErrorKind;
  switch (kind) {
    case K::syntax: return "syntax error";
    case K::end_of_input: return "unexpected end of input";
    case K::recursion_limit: return "nesting too deep";
    case K::trailing_characters: return "trailing characters";
    case K::invalid_type: return "invalid type";
    case K::invalid_value: return "invalid value";
    case K::invalid_length: return "invalid length";
    case K::missing_field: return "missing field";
    case K::duplicate_field: return "duplicate field";
    case K::unknown_variant: return "unknown variant";
  }
  // Kept outside the switch so that a kind without a case still gets a text.
  return "invalid json";
}

}  // namespace

std::string json_error_text(const base::json::JsonError& error) {
  if (error.line == 0) return std::string(kind_name(error.kind));
  return fmt::format("{} at line {} column {}", kind_name(error.kind), error.line, error.column);
}

}  // namespace safecore
