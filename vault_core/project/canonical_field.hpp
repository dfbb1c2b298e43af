// Field-name synonyms: maps what users and AI clients call a field ("user",
// "pwd", "主机") to one of the canonical body field names.
#pragma once

#include <optional>
#include <string_view>

namespace vault_core::project {

// Normalises the name (trimmed, lower-cased, without blanks, "-", "_" and
// tabs) and returns the first canonical field one of whose synonyms matches.
std::optional<std::string_view> canonical_field(std::string_view name);

}  // namespace vault_core::project
