// Checks a tool's arguments against the tool's own "inputSchema" before the
// call runs, so a client that skips its own checks meets the same contract.
// Only the schema keywords the catalogue uses are read: type, properties,
// required, additionalProperties, items, enum, anyOf, minLength, maxLength,
// minItems, maxItems, minimum, maximum.
#pragma once

#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "cli/ipc/language.hpp"

namespace cli::mcp {

// The first way `value` breaks `schema`, named by its path below
// "arguments" (never quoting the value, which may be a secret); none when
// it fits.
std::optional<std::string> check_arguments(const base::json::Value& schema, const base::json::Value& value,
                                           ipc::Lang lang);

}  // namespace cli::mcp
