// Reaching the desktop program: the private folder and its socket, the
// server's owner, and the caller token read when the connection opens (a
// restarted desktop program writes a new token and ends this connection).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "platform/unix_socket.hpp"

namespace native_host {

struct ConnectError {
  enum class Kind {
    unavailable,  // no socket, or nobody accepts on it
    permission,   // access denied, a folder not ours, a server of another user
    timeout,      // the attempt would block or timed out
    io,           // anything else; `text` is the system's text
  };
  Kind kind = Kind::io;
  std::string text;
};

// Sorts an errno into the kinds above.
ConnectError connect_error_from(int os_error, std::string text);

// The code of the host's own error reply: "vault_unavailable",
// "permission_denied", "timeout" or "io_error:" and the text.
std::string error_code(const ConnectError& error);

struct AppConnection {
  platform::unix_socket::UniqueFd fd;
  std::optional<base::SecretString> token;
};

// The connection to the current environment's endpoint, after the folder
// and owner checks, with the token as the token file holds it now.
std::expected<AppConnection, ConnectError> connect_app();

}  // namespace native_host
