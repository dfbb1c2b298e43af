// Project reads for pipe clients: every project with its environments and
// variable names, and one environment in full with its values (masked for
// an AI caller that may use but not see them), its references and links.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "pipe_records/project_replies.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/visibility.hpp"

namespace base::json {
class Writer;
}
namespace safecore::session {
class CoreState;
}

namespace safecore::socket_requests {
class TempGrants;
}
namespace safecore::native_socket {

// Shared with the command-line client, which reads them.
using pipe_records::ProjectGetReply;
using pipe_records::ProjectLinkReply;
using pipe_records::ProjectListReply;
using pipe_records::ProjectStageSummary;
using pipe_records::ProjectSummary;
using pipe_records::ProjectVariableReply;

// What a project read asks for and who asks; `for_run` is already the
// server's judgement of the run flag, never the client's word alone.
struct ProjectRead {
  std::string_view name;
  std::string_view stage;
  bool with_values = false;
  const std::optional<std::vector<std::string>>* keys = nullptr;
  bool is_ai = false;
  bool for_run = false;
  // The running timed grants: a granted environment reads as open to AI
  // callers with its values for injection only, and reports its end.
  const std::vector<socket_requests::TimedGrant>* timed = nullptr;
};

// The tail of a missing-environment error: the existing environments, or
// that there are none yet, in the request's language.
std::string project_hint_text(const std::vector<std::string>& stages);

// Every project of the unlocked vaults an AI caller may see (all of them
// for other callers), vault by vault in ascending id order. A project open
// to an AI caller only by timed grants lists only its granted environments.
std::expected<std::vector<ProjectSummary>, std::string> handle_project_list(
    session::CoreState& state, socket_requests::TempGrants& grants, bool is_ai,
    const std::vector<socket_requests::TimedGrant>& timed = {});

std::expected<ProjectGetReply, std::string> handle_project_get(session::CoreState& state,
                                                               socket_requests::TempGrants& grants,
                                                               const ProjectRead& read);

// The unlocked vault holding a project of that name the caller may see;
// "default" when none does.
std::string vault_of_visible_project(session::CoreState& state, std::string_view name, bool is_ai,
                                     const socket_requests::GrantedItems& grants);

void write_project_listing(base::json::Writer& writer, const ProjectListReply& listing);
void write_project_get(base::json::Writer& writer, const ProjectGetReply& reply);

}  // namespace safecore::native_socket
