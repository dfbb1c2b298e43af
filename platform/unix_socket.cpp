#include "platform/unix_socket.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace platform::unix_socket {

std::string SocketError::describe() const {
  if (os_error == 0) return message;
  return fmt::format("{}: {}", message, std::strerror(os_error));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::unexpected<SocketError> failure(std::string_view what, const std::filesystem::path& path) {
  return std::unexpected(SocketError{errno, fmt::format("{} {}", what, path.string())});
}

std::unexpected<SocketError> failure(std::string_view what) {
  return std::unexpected(SocketError{errno, std::string(what)});
}

// A path socket address; a path that would not fit (or an empty one, which
// would name the abstract namespace) is refused.
std::expected<sockaddr_un, SocketError> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path))
    return std::unexpected(SocketError{ENAMETOOLONG, fmt::format("socket path {}", text)});
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

std::expected<UniqueFd, SocketError> new_socket(int extra_flags = 0) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | extra_flags, 0));
  if (!fd.valid()) return failure("socket");
  return fd;
}

// An exclusive flock held while it lives.
class FolderLock {
 public:
  static std::expected<FolderLock, SocketError> take(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return failure("open", path);
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return failure("flock", path);
    }
    return FolderLock(std::move(fd));
  }

 private:
  explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it drops the lock
};

enum class Occupant { nobody, stale, live, not_a_socket };

// Who holds the path: a connect that nobody accepts is refused at once; one
// that gets through, or finds the backlog full, meets a live server.
Occupant occupant_of(const std::filesystem::path& path, const sockaddr_un& address) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Occupant::nobody : Occupant::not_a_socket;
  if (!S_ISSOCK(info.st_mode)) return Occupant::not_a_socket;
  auto probe = new_socket(SOCK_NONBLOCK);
  if (!probe) return Occupant::live;
  if (::connect(probe->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Occupant::live;
  return errno == ECONNREFUSED ? Occupant::stale : Occupant::live;
}

std::expected<FileId, SocketError> file_id(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return failure("lstat", path);
  return FileId{info.st_dev, info.st_ino};
}

std::expected<void, SocketError> bind_taking_over(int fd, const std::filesystem::path& path,
                                                  const sockaddr_un& address) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return {};
    if (errno != EADDRINUSE) return failure("bind", path);
    switch (occupant_of(path, address)) {
      case Occupant::live:
        return std::unexpected(
            SocketError{EADDRINUSE, fmt::format("a server is already listening on {}", path.string())});
      case Occupant::not_a_socket:
        return std::unexpected(
            SocketError{EEXIST, fmt::format("something other than a socket is at {}", path.string())});
      case Occupant::stale:
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure("unlink stale socket", path);
        break;
      case Occupant::nobody: break;
    }
  }
  return failure("bind", path);
}

}  // namespace

std::expected<Listener, SocketError> listen_at(const std::filesystem::path& socket_path,
                                               const std::filesystem::path& lock_path, int backlog) {
  auto address = address_of(socket_path);
  if (!address) return std::unexpected(std::move(address.error()));
  auto lock = FolderLock::take(lock_path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto fd = new_socket();
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (auto bound = bind_taking_over(fd->get(), socket_path, *address); !bound)
    return std::unexpected(std::move(bound.error()));
  // Private on its own as well, should the folder's mode ever be loosened.
  if (::chmod(socket_path.c_str(), 0600) != 0) return failure("chmod", socket_path);
  auto id = file_id(socket_path);
  if (!id) return std::unexpected(std::move(id.error()));
  if (::listen(fd->get(), backlog) != 0) return failure("listen", socket_path);
  return Listener{std::move(*fd), *id};
}

void remove_socket_file(const std::filesystem::path& socket_path, const std::filesystem::path& lock_path,
                        const FileId& ours) noexcept {
  auto lock = FolderLock::take(lock_path);
  if (!lock) return;
  auto present = file_id(socket_path);
  if (present && *present == ours) ::unlink(socket_path.c_str());
}

std::expected<UniqueFd, SocketError> connect_to(const std::filesystem::path& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(std::move(address.error()));
  auto fd = new_socket();
  if (!fd) return std::unexpected(std::move(fd.error()));
  while (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINTR) return failure("connect", path);
  }
  return std::move(*fd);
}

std::expected<UniqueFd, SocketError> accept_from(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return failure("accept");
  }
}

std::expected<PeerCredentials, SocketError> peer_credentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return failure("SO_PEERCRED");
  return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

std::expected<ReadEnd, SocketError> read_exact(int fd, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::recv(fd, out.data() + done, out.size() - done, 0);
    if (n == 0) return ReadEnd::end_of_file;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("read");
    }
    done += static_cast<std::size_t>(n);
  }
  return ReadEnd::complete;
}

std::expected<void, SocketError> write_all(int fd, std::span<const std::span<const std::uint8_t>> parts) {
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  for (const auto& part : parts)
    if (!part.empty()) pending.push_back(iovec{const_cast<std::uint8_t*>(part.data()), part.size()});
  std::size_t first = 0;
  while (first < pending.size()) {
    msghdr message{};
    message.msg_iov = pending.data() + first;
    message.msg_iovlen = std::min<std::size_t>(pending.size() - first, IOV_MAX);
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("write");
    }
    // Step over what the kernel took, which may end inside a part.
    while (n > 0) {
      iovec& part = pending[first];
      const std::size_t taken = std::min(static_cast<std::size_t>(n), part.iov_len);
      part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + taken;
      part.iov_len -= taken;
      n -= static_cast<ssize_t>(taken);
      if (part.iov_len == 0) ++first;
    }
  }
  return {};
}

}  // namespace platform::unix_socket
