// Text matching for item search: Unicode lower-casing (the full mapping, so
// a query in capitals finds small letters across scripts) and substring tests.
#pragma once

#include <string_view>

#include "vault_core/types/text.hpp"

namespace vault_core::manager {

// The text lower-cased with the full Unicode mapping; every buffer on the way
// lives in wiping memory. Invalid UTF-8 is matched as U+FFFD.
Text lower_case(std::string_view text);

// The query as search compares it: trimmed of Unicode white space, lower-cased.
Text normalized_query(std::string_view query);

// Whether the lower-cased text contains the (already normalized) query.
bool contains_query(std::string_view text, std::string_view query);

}  // namespace vault_core::manager
