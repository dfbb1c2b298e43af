// Where the core and its local clients meet: the per-user folder, the
// socket and the caller-token file in it. The core, `orbalen` and
// `orbalen-native-host` all resolve them here, so a client started with a
// reduced environment finds the same socket as long as it sees the same
// "ORBALEN_DATA_DIR".
//
// The folder is $XDG_RUNTIME_DIR/orbalen; without that variable
// /run/user/<uid>/orbalen when /run/user/<uid> is ours and private; only
// then /tmp/orbalen-<uid>. In it the socket "orbalen-<uid>-default" and the
// token file "cli.token", or "orbalen-<uid>-<hex>" and "cli-<hex>.token" for
// an overridden data folder.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/secret.hpp"

namespace platform::ipc_endpoint {

struct EndpointError {
  enum class Kind {
    path_too_long,       // the socket path does not fit a socket address
    insecure_directory,  // the folder is a link, someone else's, or open to others
    insecure_file,       // the token file is a link, someone else's, or open to others
    io,                  // a system call failed; `io_text` says which and why
  };
  Kind kind = Kind::io;
  std::string io_text;

  std::string display() const;
};

// The user the names are made for (the effective uid, in decimal).
std::string current_user_id();

// None when "ORBALEN_DATA_DIR" is unset or empty; else the FNV-1a-64 hash of
// its canonical path (the text itself when it cannot be made canonical),
// folded to 32 bits as (h >> 32) ^ h, as 8 lower-case hex digits.
std::optional<std::string> instance_suffix();

// What the folder choice looks at; the system's values in production,
// scratch folders in tests.
struct FolderRoots {
  std::optional<std::filesystem::path> runtime_dir;  // $XDG_RUNTIME_DIR when usable
  std::filesystem::path run_user_dir;                // /run/user/<uid>
  std::filesystem::path shared_tmp;                  // /tmp
};
FolderRoots system_folder_roots();
std::filesystem::path ipc_folder(const FolderRoots& roots);

// "orbalen-<uid>-default" or "orbalen-<uid>-<suffix>".
std::string socket_name(const std::optional<std::string>& suffix);

struct Endpoint {
  std::filesystem::path folder;
  std::filesystem::path socket;
  std::filesystem::path token;
  std::filesystem::path lock;  // taken while a server claims the socket
};

// The paths inside `folder`; fails when the socket path is too long.
std::expected<Endpoint, EndpointError> endpoint_in(const std::filesystem::path& folder,
                                                   const std::optional<std::string>& suffix);
// The paths for this process's environment.
std::expected<Endpoint, EndpointError> current_endpoint();
std::expected<std::filesystem::path, EndpointError> token_path();

// Creates the folder (and missing parents) with mode 0700 unless it exists,
// then checks it as check_private_folder does.
std::expected<void, EndpointError> create_private_folder(const std::filesystem::path& folder);
// Without following a link: a directory owned by us with no group or other
// permission bits, else "insecure IPC directory".
std::expected<void, EndpointError> check_private_folder(const std::filesystem::path& folder);
// The token file, before a client reads it: absent is fine (there is nothing
// to send); present, it must be a regular file of ours, closed to others.
std::expected<void, EndpointError> check_private_file(const std::filesystem::path& file);

// The token file's text, trimmed of White_Space; none when it is missing,
// unreadable, not UTF-8 or empty. Clients read it afresh for every
// connection, as a restarted desktop program writes a new one.
std::optional<base::SecretString> read_token(const std::filesystem::path& path);

// A server of another uid is refused, although connecting succeeded.
std::expected<void, std::string> check_server_owner(uid_t server, uid_t ours);

}  // namespace platform::ipc_endpoint
