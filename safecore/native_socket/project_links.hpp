// Linking items to project environments for pipe clients, and unlinking
// them: a terminal caller's change is confirmed by the desktop user (with
// no lock held while asking), an AI caller's passes the AI link rules.
#pragma once

#include <expected>
#include <string>

#include "safecore/native_socket/cli_write_reply.hpp"
#include "safecore/native_socket/project_write_course.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::native_socket {

std::expected<CliWriteReply, std::string> handle_project_link(const ProjectWriteServices& services,
                                                              const socket_requests::ProjectLink& request, bool is_ai);
std::expected<CliWriteReply, std::string> handle_project_unlink(const ProjectWriteServices& services,
                                                                const pipe_records::ProjectUnlink& request, bool is_ai);

}  // namespace safecore::native_socket
