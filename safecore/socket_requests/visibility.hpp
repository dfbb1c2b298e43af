// What an AI caller may see: the open map of one vault session (the items
// open to the caller, how, and whether their secret values may be shown),
// built afresh on every call from the items' own AI settings, the projects
// open to AI and the caller's grants of this unlock. Nothing here is stored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/session.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::socket_requests {

class TempGrants;

// Higher wins when several reasons open one item.
enum class AiAccessLevel : std::uint8_t { this_unlock = 0, via_project = 1, permanent = 2 };

// "this_unlock", "via_project", "permanent".
std::string_view access_label(AiAccessLevel level) noexcept;

struct AiOpenEntry {
  bool show_secret = false;
  AiAccessLevel level = AiAccessLevel::this_unlock;
  friend bool operator==(const AiOpenEntry&, const AiOpenEntry&) = default;
};

using AiOpenMap = std::map<base::Uuid, AiOpenEntry>;
// Item id to show_secret, as the caller's grants of this unlock give it.
using GrantedItems = std::map<base::Uuid, bool>;

// A new id takes the entry; a present one or-s show_secret and keeps the higher level.
AiOpenEntry merge_ai_open_entry(AiOpenMap& map, const base::Uuid& id, bool show_secret, AiAccessLevel level);

// The grants of this unlock held by the calling thread's caller, only when
// the core vouches for its name: a name read from the socket opens nothing.
GrantedItems verified_caller_grants(TempGrants& grants);

// The open map of one session for a caller holding `grants`. A failed
// listing gives an empty map; a project that cannot be read adds nothing.
AiOpenMap ai_open_item_ids(const session::Session& session, const GrantedItems& grants);
// ai_open_item_ids(session, grants) at `id` alone, without the map of every item.
std::optional<AiOpenEntry> ai_open_entry_of(const session::Session& session, const base::Uuid& id,
                                            const GrantedItems& grants);
// Of one session's `entries`, in their order, those ai_open_item_ids(session,
// grants) holds, the projects read at most once for them all.
std::vector<vault_core::ItemMetadata> ai_open_among(const session::Session& session,
                                                    std::vector<vault_core::ItemMetadata> entries,
                                                    const GrantedItems& grants);

// Item id to level, over every open session in ascending vault-id order
// (a later vault's level replaces an earlier one's). Empty when the access
// gate refuses or no vault is unlocked.
std::expected<std::map<base::Uuid, AiAccessLevel>, Aborted> open_levels_everywhere(session::CoreState& state,
                                                                                   TempGrants& grants);

}  // namespace safecore::socket_requests
