// The 20 tools offered to AI assistants, as "tools/list" shows them.
#pragma once

#include "base/json/value.hpp"
#include "cli/ipc/language.hpp"

namespace cli::mcp {

// The tool objects in catalogue order, every text in `lang`; the top-level
// "title" is added by `list_tools`.
base::json::Array tool_catalogue(ipc::Lang lang);

// One item of a listing, as vault_list, vault_search and
// vault_request_access return it.
base::json::Object item_summary_schema(ipc::Lang lang);

}  // namespace cli::mcp
