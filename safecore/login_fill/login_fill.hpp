// What a login of the current vault offers for filling: its user name, its
// password and its current one-time code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::login_fill {

// Reads the item, makes its code at `unix_seconds` (now when absent) and
// records the use, all under the sessions lock. A one-time secret that
// cannot be read gives a fill without a code; another kind than login is
// InvalidInput "not a login item".
CoreResult<api::vault::LoginFillDto> fill_for_item(session::CoreState& state, std::string_view item_id,
                                                   std::optional<std::int64_t> unix_seconds = std::nullopt);

}  // namespace safecore::login_fill
