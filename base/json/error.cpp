/*
 * Formats an error for display, adding the position only when line is nonzero.
 */
#include "base/json/error.hpp"

#include <fmt/format.h>

namespace base::json {

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace base::json
