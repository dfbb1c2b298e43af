// The 20 tools offered to AI assistants, as "tools/list" shows them.
#pragma once

#include <cstdint>

#include "base/json/value.hpp"
#include "cli/ipc/language.hpp"

namespace cli::mcp {

// The tool objects in catalogue order, every text in `lang`; the top-level
// "title" is added by `list_tools`.
base::json::Array tool_catalogue(ipc::Lang lang);

// One item of a listing, as vault_list, vault_search and
// vault_request_access return it.
base::json::Object item_summary_schema(ipc::Lang lang);

namespace catalogue {
// The items of one vault_list or vault_search result without `limit`, and
// the most `limit` may ask for: a result stays small in an assistant's
// context however large the vault.
inline constexpr std::uint32_t listing_default_limit = 50;
inline constexpr std::uint32_t listing_max_limit = 100;
}  // namespace catalogue

}  // namespace cli::mcp
