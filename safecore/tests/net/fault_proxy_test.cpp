// The counting proxy in front of a loopback server that can hold a
// connection open after its whole answer, as a busy server (or a proxy
// thread that has not run yet) ends a connection long after its client
// went on: an exchange belongs to the count its request arrived in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "safecore/tests/net/support/fault_proxy.hpp"

namespace fault_proxy_test {

using fault_proxy::FaultProxy;

constexpr std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

int loopback_socket(sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return fd;
}

// Answers every request with "ok"; a request for a path beginning "/held"
// gets its whole answer at once, but its connection is closed only on
// release().
class HoldingServer {
 public:
  HoldingServer() {
    listener_ = fault_proxy::listen_on_loopback(16, port_, "holding server");
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~HoldingServer() {
    release();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
  }
  HoldingServer(const HoldingServer&) = delete;
  HoldingServer& operator=(const HoldingServer&) = delete;

  int port() const { return port_; }
  void release() {
    std::lock_guard hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void accept_loop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      connections_.emplace_back([this, client] { serve(client); });
    }
  }
  void serve(int client) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (head.find(" /held") != std::string::npos) {
      std::unique_lock hold(mutex_);
      changed_.wait(hold, [this] { return released_; });
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds to it
};

// Sends `request_line` through the proxy and reads until the answer's body
// is whole, without waiting for the connection to end.
std::string ask(const FaultProxy& proxy, std::string_view request_line) {
  sockaddr_in address{};
  const int fd = loopback_socket(address);
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(proxy.origin().substr(proxy.origin().rfind(':') + 1))));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "no connection";
  }
  const std::string request = std::string(request_line) + "\r\nHost: 127.0.0.1\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buffer[1024];
  while (!got.ends_with("\r\n\r\nok")) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got.substr(got.size() < 2 ? 0 : got.size() - 2);
}

std::vector<std::string> counted_requests(const FaultProxy& proxy) {
  std::vector<std::string> lines;
  for (const auto& exchange : proxy.exchanges()) lines.push_back(exchange.request + " -> " + exchange.status);
  return lines;
}

TEST(FaultProxyCount, AnExchangeThatEndsAfterTheCountBeganIsNotCounted) {
  HoldingServer server;
  FaultProxy proxy(server.port());
  ASSERT_EQ(ask(proxy, "PROPFIND /held/before/ HTTP/1.1"), "ok");
  proxy.count_from_zero();
  ASSERT_EQ(ask(proxy, "GET /after HTTP/1.1"), "ok");
  server.release();
  proxy.wait_until_served();
  EXPECT_EQ(counted_requests(proxy), std::vector<std::string>{"GET /after HTTP/1.1 -> HTTP/1.1 200 OK"});
  EXPECT_EQ(proxy.requests(), 1u);
  EXPECT_EQ(proxy.request_lines(), std::vector<std::string>{"GET /after HTTP/1.1"});
}

TEST(FaultProxyCount, AnExchangeOfTheCountIsCountedOnceItsServerClosed) {
  HoldingServer server;
  FaultProxy proxy(server.port());
  proxy.count_from_zero();
  ASSERT_EQ(ask(proxy, "GET /held/now HTTP/1.1"), "ok");
  server.release();
  proxy.wait_until_served();
  EXPECT_EQ(counted_requests(proxy), std::vector<std::string>{"GET /held/now HTTP/1.1 -> HTTP/1.1 200 OK"});
}

}  // namespace fault_proxy_test
