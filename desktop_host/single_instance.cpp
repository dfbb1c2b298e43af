/*
 * Decides by a file lock which process of a user is the running one, and lets another process pass
 * its handoff to it. instance_paths comes first, as it creates the folder that both the lock file
 * and the socket live in. Failures come back as text in the expected's error.
 */
#include "desktop_host/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>

#include "platform/ipc_endpoint.hpp"

namespace desktop_host {

namespace unix_socket = platform::unix_socket;

std::expected<InstancePaths, std::string> instance_paths() {
  const auto folder = platform::ipc_endpoint::ipc_folder(platform::ipc_endpoint::system_folder_roots());
  if (auto made = platform::ipc_endpoint::create_private_folder(folder); !made) {
    return std::unexpected(made.error().display());
  }
  return InstancePaths{folder, folder / "main.lock", folder / "main.sock"};
}

std::expected<std::optional<unix_socket::UniqueFd>, std::string> try_lock_instance(const std::filesystem::path& lock) {
  // O_CLOEXEC keeps the descriptor out of executed programs, which could otherwise hold the lock
  // after this process ends. O_NOFOLLOW makes the open fail if the last path component is a
  // symbolic link.
  unix_socket::UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::unexpected(fmt::format("open {}: {}", lock.string(), std::strerror(errno)));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is a normal outcome, so it returns an empty optional and not an error;
    // an interrupted call is repeated.
    if (errno == EWOULDBLOCK) return std::optional<unix_socket::UniqueFd>();
    if (errno != EINTR) return std::unexpected(fmt::format("flock {}: {}", lock.string(), std::strerror(errno)));
  }
  // The lock lasts as long as this descriptor stays open, so the caller must keep it.
  return std::optional<unix_socket::UniqueFd>(std::move(fd));
}

std::string activation_token_from_environment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::expected<void, std::string> hand_off(const std::filesystem::path& socket,
                                          const platform::desktop::Handoff& handoff, HandoffPatience patience) {
  std::expected<unix_socket::UniqueFd, unix_socket::SocketError> connection =
      std::unexpected(unix_socket::SocketError{0, "no attempt"});
  for (int attempt = 0; attempt < patience.attempts; ++attempt) {
    connection = unix_socket::connect_to(socket);
    if (connection) break;
    // With the defaults, 20 attempts with 150 ms pauses wait about 3 seconds in total.
    std::this_thread::sleep_for(patience.pause);
  }
  if (!connection) return std::unexpected(connection.error().describe());
  const auto peer = unix_socket::peer_credentials(connection->get());
  if (!peer) return std::unexpected(peer.error().describe());
  // The owner is checked before anything is written, so a process of another user receives no part
  // of the handoff.
  if (peer->uid != ::geteuid()) {
    return std::unexpected(fmt::format("the program at {} runs as uid {}, not as us", socket.string(), peer->uid));
  }
  const auto frame = platform::desktop::encode_handoff(handoff);
  const std::span<const std::uint8_t> parts[] = {frame};
  if (auto written = unix_socket::write_all(connection->get(), parts); !written) {
    return std::unexpected(written.error().describe());
  }
  return {};
}

}  // namespace desktop_host
