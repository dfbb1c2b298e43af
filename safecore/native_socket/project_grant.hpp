// One project environment opened to AI clients for a while, after the
// desktop user agreed: the grant is kept per (project, environment) until it
// ends or the vault locks, and the project reads honour it while it runs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/native_socket/project_write_course.hpp"
#include "safecore/socket_requests/ai_grants.hpp"

namespace base::json {
class Writer;
}

namespace safecore::native_socket {

struct ProjectGrantReply {
  std::string project_id;
  std::string project;
  std::string stage;  // the environment's own name
  std::int64_t until = 0;
};

std::expected<ProjectGrantReply, std::string> handle_project_grant(const ProjectWriteServices& services,
                                                                   socket_requests::TimedGrants& grants,
                                                                   std::string_view name, std::string_view stage,
                                                                   std::uint64_t seconds);

void write_project_grant(base::json::Writer& writer, const ProjectGrantReply& reply);

// The grants that have not ended at `now_ms`.
std::vector<socket_requests::TimedGrant> running_grants(socket_requests::TimedGrants& grants, std::int64_t now_ms);

// When the running grant on the project's environment ends.
std::optional<std::int64_t> grant_end(const std::vector<socket_requests::TimedGrant>& running,
                                      const base::Uuid& project, std::string_view stage);
bool any_grant_on(const std::vector<socket_requests::TimedGrant>& running, const base::Uuid& project);

}  // namespace safecore::native_socket
