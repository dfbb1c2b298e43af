// What an AI client may write into projects: nothing that widens its own
// access (a this-unlock opening made permanent by a link, a second way to
// an item reached through another project) or exposes a value the user
// marked "Use, hidden". Each rule gives nothing when the write may go
// ahead, else the refusal text in the request's language.
#pragma once

#include <optional>
#include <string>

#include "base/uuid.hpp"
#include "safecore/native_socket/visibility.hpp"
#include "safecore/session/session.hpp"

namespace safecore::native_socket {

// May a project variable refer to the item.
std::optional<std::string> reject_use_only_ref(const AiOpenMap& open, const base::Uuid& item_id);

// May the item be linked into a project; `project_visible`: the project is
// open to the caller with its values shown; `allow_via_project`: the project
// already links the item in one of its environments.
std::optional<std::string> check_linkable(const AiOpenMap& open, bool project_visible, bool allow_via_project,
                                          const base::Uuid& item_id);

// check_linkable with its inputs read from the session for the caller holding `grants`.
std::optional<std::string> ai_link_check(const session::Session& session, const GrantedItems& grants,
                                         const base::Uuid& project_id, const base::Uuid& item_id);

}  // namespace safecore::native_socket
