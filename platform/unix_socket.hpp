// Unix domain stream sockets by path: the listener that takes over a stale
// socket file and refuses a live one, the client connection, the peer's
// credentials, and whole-buffer reads and writes.
#pragma once

#include <sys/socket.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform::unix_socket {

struct SocketError {
  int os_error = 0;     // errno, 0 when the failure is no system call's
  std::string message;  // names the operation and the path

  std::string describe() const;
};

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  void reset() noexcept;

 private:
  int fd_ = -1;
};

// Which file a path named when it was looked at.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct Listener {
  UniqueFd fd;
  FileId socket_file;
};

// Binds and listens at `socket_path` (mode 0600, close-on-exec, never the
// abstract namespace) under an exclusive flock of `lock_path`. A socket file
// already there is taken over only when nobody accepts on it; a live one, or
// a file there that is no socket, fails the call. At most `backlog`
// connections wait to be accepted; further connects wait in the kernel.
std::expected<Listener, SocketError> listen_at(const std::filesystem::path& socket_path,
                                               const std::filesystem::path& lock_path, int backlog = SOMAXCONN);

// Removes the socket file under the same flock, but only while it is still
// the one `listen_at` made: a successor's socket is never removed.
void remove_socket_file(const std::filesystem::path& socket_path, const std::filesystem::path& lock_path,
                        const FileId& ours) noexcept;

// A blocking connection to the socket at `path` (close-on-exec).
std::expected<UniqueFd, SocketError> connect_to(const std::filesystem::path& path);

// The next connection on the listener (close-on-exec). EINTR is retried.
std::expected<UniqueFd, SocketError> accept_from(int listener);

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The connected process as the kernel recorded it at connect (SO_PEERCRED).
std::expected<PeerCredentials, SocketError> peer_credentials(int fd);

enum class ReadEnd {
  complete,     // the buffer was filled
  end_of_file,  // the peer closed before the buffer was full
};

// Fills the whole buffer, retrying EINTR.
std::expected<ReadEnd, SocketError> read_exact(int fd, std::span<std::uint8_t> out);

// Writes every byte of each part in order (one gathered write where the
// kernel takes it), without raising SIGPIPE.
std::expected<void, SocketError> write_all(int fd, std::span<const std::span<const std::uint8_t>> parts);

}  // namespace platform::unix_socket
