// Naming projects, environments and items by free text for pipe clients,
// and for AI callers hiding whatever is not open to them, so that a hidden
// project or item reads exactly like a missing one.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/session/session.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::socket_requests {

class TempGrants;

std::string ai_item_not_found_text();
std::string ai_project_not_found_text();

// Whether the item is opened to the calling thread's caller by a grant of
// this unlock; only a caller the core vouches for counts. `grants` is what
// verified_caller_grants read for the thread.
bool caller_is_ai(const GrantedItems& grants, const base::Uuid& item_id);

// One project of the session by id or name. For an AI caller the name is
// matched among the projects open to it only.
std::expected<vault_core::ItemMetadata, std::string> find_visible_project(const session::Session& session,
                                                                          std::string_view name, bool for_ai,
                                                                          const GrantedItems& grants);

struct FoundProject {
  vault_core::ItemMetadata project;
  std::optional<std::string> stage;  // the environment's own name, when one was asked for
};
std::expected<FoundProject, std::string> find_project(const session::Session& session, std::string_view name,
                                                      const std::optional<std::string>& stage, bool for_ai,
                                                      const GrantedItems& grants);

// An AI caller's selector as one open item's id: a UUID as sent, a title
// match as the lower-case hyphenated id. Takes the sessions lock itself.
std::expected<std::string, std::string> resolve_item_selector(session::CoreState& state, TempGrants& grants,
                                                              std::string_view selector);

}  // namespace safecore::socket_requests
