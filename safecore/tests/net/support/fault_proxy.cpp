#include "safecore/tests/net/support/fault_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace fault_proxy {

namespace {

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool lower_starts_with(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The head with its connection headers replaced by "Connection: close".
std::string closing_head(std::string_view head) {
  std::string out;
  std::size_t at = 0;
  bool first = true;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (!first && (lower_starts_with(line, "connection:") || lower_starts_with(line, "keep-alive:"))) continue;
    first = false;
    out.append(line).append("\r\n");
  }
  out.append("Connection: close\r\n\r\n");
  return out;
}

// Copies both ways until the server closes its side; what the server sent
// is counted, and its first line kept.
void splice(int client, int upstream, std::string& status, std::uint64_t& bytes) {
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  char buffer[16384];
  bool client_open = true;
  for (;;) {
    fds[0].events = client_open ? POLLIN : 0;
    if (::poll(fds, 2, 30000) <= 0) return;
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      if (status.find("\r\n") == std::string::npos && status.size() < 512)
        status.append(buffer, static_cast<std::size_t>(got));
      bytes += static_cast<std::uint64_t>(got);
      if (!send_all(client, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
    if (client_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) {
        client_open = false;
        ::shutdown(upstream, SHUT_WR);
        continue;
      }
      if (!send_all(upstream, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
  }
}

}  // namespace

FaultProxy::FaultProxy(int upstream_port) : upstream_port_(upstream_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("fault proxy: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("fault proxy: cannot listen");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FaultProxy::~FaultProxy() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
}

std::uint64_t FaultProxy::requests() const {
  std::lock_guard hold(mutex_);
  return seen_;
}

void FaultProxy::count_from_zero() {
  std::lock_guard hold(mutex_);
  seen_ = 0;
  exchanges_.clear();
  request_lines_.clear();
}

void FaultProxy::fail_request(std::uint64_t nth) {
  std::lock_guard hold(mutex_);
  fail_at_ = seen_ + nth;
  fail_all_after_ = false;
  failing_.clear();
  hit_ = false;
}

void FaultProxy::fail_every_request_from(std::uint64_t nth) {
  std::lock_guard hold(mutex_);
  fail_at_ = seen_ + nth;
  fail_all_after_ = true;
  failing_.clear();
  hit_ = false;
}

void FaultProxy::fail_matching(std::string method, std::string part, std::uint64_t times, std::uint64_t pass_first) {
  std::lock_guard hold(mutex_);
  fail_at_ = 0;
  fail_all_after_ = false;
  failing_.clear();
  match_method_ = std::move(method);
  match_part_ = std::move(part);
  matches_left_ = times;
  matches_to_pass_ = pass_first;
  hit_ = false;
}

void FaultProxy::clear_fault() {
  std::lock_guard hold(mutex_);
  fail_at_ = 0;
  fail_all_after_ = false;
  failing_.clear();
  matches_left_ = 0;
  matches_to_pass_ = 0;
}

bool FaultProxy::fault_hit() const {
  std::lock_guard hold(mutex_);
  return hit_;
}

bool FaultProxy::should_fail(const std::string& request_line) {
  std::lock_guard hold(mutex_);
  ++seen_;
  request_lines_.push_back(request_line);
  if (matches_left_ > 0 && request_line.starts_with(match_method_ + " ") &&
      request_line.find(match_part_) != std::string::npos) {
    if (matches_to_pass_ > 0) {
      --matches_to_pass_;
      return false;
    }
    --matches_left_;
    hit_ = true;
    return true;
  }
  if (fail_at_ == 0) return false;
  if (seen_ == fail_at_) failing_.insert(request_line);
  const bool fail = failing_.contains(request_line) || (fail_all_after_ && seen_ >= fail_at_);
  hit_ = hit_ || fail;
  return fail;
}

void FaultProxy::accept_loop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard hold(mutex_);
    workers_.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
}

void FaultProxy::serve(int client) {
  std::string head;
  char buffer[4096];
  std::size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string rest = head.substr(end + 4);
  head.resize(end + 4);
  const std::string request_line = head.substr(0, head.find("\r\n"));
  if (should_fail(request_line)) {
    (void)send_all(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ::shutdown(client, SHUT_WR);
    // What the client still sends is read and dropped, so that closing
    // does not reset the connection before it read the answer.
    pollfd fd{client, POLLIN, 0};
    while (::poll(&fd, 1, 2000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    return;
  }
  const int upstream = connect_loopback(upstream_port_);
  if (upstream < 0) return;
  Exchange exchange{request_line, {}, 0};
  if (send_all(upstream, closing_head(head)) && send_all(upstream, rest))
    splice(client, upstream, exchange.status, exchange.bytes);
  ::close(upstream);
  exchange.status = exchange.status.substr(0, exchange.status.find("\r\n"));
  record(std::move(exchange));
}

void FaultProxy::record(Exchange exchange) {
  std::lock_guard hold(mutex_);
  exchanges_.push_back(std::move(exchange));
}

std::vector<std::string> FaultProxy::request_lines() const {
  std::lock_guard hold(mutex_);
  return request_lines_;
}

std::vector<FaultProxy::Exchange> FaultProxy::exchanges() const {
  std::lock_guard hold(mutex_);
  return exchanges_;
}

}  // namespace fault_proxy
