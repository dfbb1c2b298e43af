// What an AI client may write into projects: nothing that widens its own
// access (a this-unlock opening made permanent by a link, a second way to
// an item reached through another project) or exposes a value the user
// marked "Use, hidden". Each rule gives nothing when the write may go
// ahead, else the refusal text in the request's language.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/session/session.hpp"
#include "safecore/socket_requests/visibility.hpp"

namespace safecore::native_socket {

// May a project variable refer to the item.
std::optional<std::string> reject_use_only_ref(const socket_requests::AiOpenMap& open, const base::Uuid& item_id);

// May the item be linked into a project; `project_visible`: the project is
// open to the caller with its values shown; `allow_via_project`: the project
// already links the item in one of its environments.
std::optional<std::string> check_linkable(const socket_requests::AiOpenMap& open, bool project_visible,
                                          bool allow_via_project, const base::Uuid& item_id);

// check_linkable with its inputs read from the session for the caller holding `grants`.
std::optional<std::string> ai_link_check(const session::Session& session, const socket_requests::GrantedItems& grants,
                                         const base::Uuid& project_id, const base::Uuid& item_id);

// The notice for items holding the same secret under another host or key
// id, each a title and the text that tells it apart; none for an empty list.
std::optional<std::string> near_duplicate_warning(const std::vector<std::pair<std::string, std::string>>& items);

// The item a project body replaces: its id and stored body.
struct StoredProject {
  base::Uuid id;
  const vault_core::ItemBody& body;
};

// May an AI caller store this body: its new links pass check_linkable, its
// item references reject_use_only_ref. Other kinds always pass. `existing`
// is none for a create (the new project counts as shown to the caller).
std::optional<std::string> check_ai_project_body(const session::Session& session,
                                                 const socket_requests::GrantedItems& grants,
                                                 const std::optional<StoredProject>& existing,
                                                 const vault_core::ItemBody& body);

// What storing the body copies out of other items: "title · field" for each
// item reference, in order (never a value); an unreadable item by its id.
std::vector<std::string> project_reference_sources(const session::Session& session, const vault_core::ItemBody& body);

}  // namespace safecore::native_socket
