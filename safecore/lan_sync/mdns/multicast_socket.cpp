/*
 * Opens a UDP socket for IPv4 multicast DNS and wraps it as a transport that sends to the group or
 * to one address and waits for incoming datagrams. The opener sets the sharing options, binds,
 * joins the group and then sets how datagrams leave. It hands the socket out only when all of
 * these steps have succeeded.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "safecore/lan_sync/mdns/transport.hpp"

namespace safecore::lan_sync::mdns {

namespace multicast_socket_detail {

// Reads errno, so it has to run straight after the failing call. In the opener the error text is
// built before the socket's destructor calls close, which could change errno.
std::string os_text(std::string_view step) { return std::string(step) + ": " + std::strerror(errno); }

// Owns the descriptor. Copying is deleted because two copies would close the same number twice.
class MulticastSocket final : public DatagramTransport {
 public:
  explicit MulticastSocket(int fd) : fd_(fd) {}
  ~MulticastSocket() override { ::close(fd_); }
  MulticastSocket(const MulticastSocket&) = delete;
  MulticastSocket& operator=(const MulticastSocket&) = delete;

  bool send_multicast(std::span<const std::uint8_t> bytes) override {
    return send_to(bytes, std::string(mdns_group), mdns_port);
  }

  bool send_to(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port) override {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return false;
    // sendto gives -1 on an error, which never equals the size, so errors and short counts both
    // return false.
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) ==
           static_cast<ssize_t>(bytes.size());
  }

  std::optional<Datagram> receive(std::chrono::milliseconds wait) override {
    pollfd ready{fd_, POLLIN, 0};
    // A timeout (0) and an error (-1) look the same to the caller: nothing arrived. A signal can
    // therefore end the wait early.
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut off.
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in source{};
    socklen_t source_size = sizeof source;
    const ssize_t got =
        ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &source_size);
    if (got < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(got));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &source.sin_addr, text, sizeof text);
    return Datagram{std::move(buffer), text, ntohs(source.sin_port)};
  }

 private:
  int fd_;
};

}  // namespace multicast_socket_detail

std::expected<std::unique_ptr<DatagramTransport>, std::string> open_multicast_socket(
    const std::string& interface_address) {
  using multicast_socket_detail::os_text;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_text("socket"));
  // Wrapped at once, so that each early return below closes the descriptor.
  auto socket = std::make_unique<multicast_socket_detail::MulticastSocket>(fd);
  const int on = 1;
  const int ttl = 255;
  const unsigned char loop = 1;
  const unsigned char multicast_ttl = 255;
  // Both sharing options must be set before bind, or the port is refused when another mDNS program
  // already holds it.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return std::unexpected(os_text("SO_REUSEADDR"));
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) return std::unexpected(os_text("SO_REUSEPORT"));
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(mdns_port);
  // Not the interface's own address: group datagrams are addressed to the group, and a socket
  // bound to a unicast address may not get them.
  bound.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) return std::unexpected(os_text("bind"));
  in_addr interface {};
  // With an empty interface address this stays in place, and the system chooses the interface for
  // joining and sending.
  interface.s_addr = htonl(INADDR_ANY);
  if (!interface_address.empty() && ::inet_pton(AF_INET, interface_address.c_str(), &interface) != 1)
    return std::unexpected("interface address is not IPv4");
  ip_mreq membership{};
  ::inet_pton(AF_INET, std::string(mdns_group).c_str(), &membership.imr_multiaddr);
  membership.imr_interface = interface;
  if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
    return std::unexpected(os_text("join 224.0.0.251"));
  if (!interface_address.empty() && ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0)
    return std::unexpected(os_text("IP_MULTICAST_IF"));
  // Loopback lets other programs on this computer hear us. It also brings our own announcements
  // back to this socket, where answer_query drops them as responses.
  if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicast_ttl, sizeof multicast_ttl) != 0 ||
      ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
      ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
    return std::unexpected(os_text("multicast options"));
  return socket;
}

}  // namespace safecore::lan_sync::mdns
