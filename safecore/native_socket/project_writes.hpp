// Variable and environment writes of pipe clients: one variable's value for
// an environment or for all of them (a literal, or a copy of another item's
// field), a variable or one environment's value of it removed, and an
// environment created or given a base URL.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/native_socket/cli_write_reply.hpp"
#include "safecore/native_socket/project_write_course.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::native_socket {

std::expected<CliWriteReply, std::string> handle_project_set_var(const ProjectWriteServices& services,
                                                                 const pipe_records::ProjectSetVar& request,
                                                                 bool is_ai);
std::expected<CliWriteReply, std::string> handle_project_remove_var(const ProjectWriteServices& services,
                                                                    const pipe_records::ProjectRemoveVar& request,
                                                                    bool is_ai);
std::expected<CliWriteReply, std::string> handle_project_set_env(const ProjectWriteServices& services,
                                                                 const pipe_records::ProjectSetEnv& request,
                                                                 bool is_ai);

// Whether the project has a value for the key (compared byte for byte) in
// the environment (stages compared as everywhere else), or a shared one
// when no stage is given. False for an unreadable item or one that is no project.
bool project_variable_exists(const session::Session& session, const base::Uuid& project_id, std::string_view key,
                             const std::optional<std::string>& stage);

}  // namespace safecore::native_socket
