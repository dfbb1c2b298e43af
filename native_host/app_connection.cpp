/*
 * Opens the connection in a fixed order: endpoint paths, folder, socket, owner of the serving
 * process, and the token last. The first step that fails ends the attempt with a ConnectError,
 * whose kind error_code later turns into a reply code. Since the token is read only after the
 * owner check, a server of another user is turned away before the token is touched.
 */
#include "native_host/app_connection.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc_endpoint.hpp"

namespace native_host {

namespace endpoint = platform::ipc_endpoint;
namespace sock = platform::unix_socket;

ConnectError connect_error_from(int os_error, std::string text) {
  switch (os_error) {
    case ENOENT:
    case ECONNREFUSED: return {ConnectError::Kind::unavailable, std::move(text)};
    case EACCES:
    case EPERM: return {ConnectError::Kind::permission, std::move(text)};
    case EAGAIN:
    case ETIMEDOUT: return {ConnectError::Kind::timeout, std::move(text)};
    default: return {ConnectError::Kind::io, std::move(text)};
  }
}

std::string error_code(const ConnectError& error) {
  switch (error.kind) {
    case ConnectError::Kind::unavailable: return "vault_unavailable";
    case ConnectError::Kind::permission: return "permission_denied";
    case ConnectError::Kind::timeout: return "timeout";
    case ConnectError::Kind::io: break;
  }
  // Only this kind passes its text on: {io, "Broken pipe"} gives "io_error:Broken pipe", while the
  // other three drop theirs.
  return "io_error:" + error.text;
}

namespace {

std::expected<void, ConnectError> check_folder(const std::filesystem::path& folder) {
  // A missing folder means the desktop program has never served here.
  struct stat info {};
  // lstat does not follow a link, so a link in the folder's place is itself what is found. A
  // missing folder gives ENOENT and so ends as "vault_unavailable".
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(connect_error_from(errno, std::strerror(errno)));
  if (auto checked = endpoint::check_private_folder(folder); !checked)
    return std::unexpected(ConnectError{ConnectError::Kind::permission, checked.error().display()});
  return {};
}

ConnectError from_socket_error(const sock::SocketError& error) {
  // An os_error of 0 means there is no system text to look up; the error then describes itself and
  // sorts as io.
  return connect_error_from(error.os_error,
                            error.os_error != 0 ? std::string(std::strerror(error.os_error)) : error.describe());
}

}  // namespace

std::expected<AppConnection, ConnectError> connect_app() {
  auto paths = endpoint::current_endpoint();
  if (!paths) {
    const auto kind = paths.error().kind == endpoint::EndpointError::Kind::insecure_directory
                          ? ConnectError::Kind::permission
                          : ConnectError::Kind::io;
    return std::unexpected(ConnectError{kind, paths.error().display()});
  }
  if (auto folder = check_folder(paths->folder); !folder) return std::unexpected(std::move(folder.error()));
  auto fd = sock::connect_to(paths->socket);
  if (!fd) return std::unexpected(from_socket_error(fd.error()));
  auto peer = sock::peer_credentials(fd->get());
  if (!peer) return std::unexpected(from_socket_error(peer.error()));
  if (auto owner = endpoint::check_server_owner(peer->uid, ::geteuid()); !owner)
    return std::unexpected(ConnectError{ConnectError::Kind::permission, owner.error()});
  // The token is optional, so a connection without one still succeeds; prepare_for_app then
  // removes the "token" key.
  return AppConnection{std::move(*fd), endpoint::read_token(paths->token)};
}

}  // namespace native_host
