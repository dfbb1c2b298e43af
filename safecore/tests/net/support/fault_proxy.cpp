/*
 * Relays HTTP requests from loopback clients to a real server and answers 500 itself where a fault
 * rule says so. The acceptor thread queues connections for pool workers; a worker reads the
 * request head, gets a verdict on its request line, then refuses it or copies bytes both ways
 * until the server closes. mutex_ guards the rules, counts and records shared with the test
 * thread, pool_mutex_ the queue and the worker counts. An exchange is recorded only after its
 * answer went out, so wait_until_served() belongs before reading exchanges().
 */
#include "safecore/tests/net/support/fault_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace fault_proxy {

namespace {

// One send may take only part of the data: if 10 of 16 bytes go out, the view shrinks to the last
// 6 and the loop goes on. Empty data returns true without touching the socket, which serve()
// relies on for requests without a body.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
    // whole test process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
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

// Only `line` is folded to lower case, so `prefix` must already be given in lower case.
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
  // The first line is the request line, which passes unfiltered whatever it begins with.
  bool first = true;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    // Steps over the line break; for a last line without one this lands past the end and stops the
    // loop.
    at = end + 2;
    // The blank line that ended the head is dropped here, because the headers must stay together
    // with the new Connection header and its own blank line at the end.
    if (line.empty()) continue;
    if (!first && (lower_starts_with(line, "connection:") || lower_starts_with(line, "keep-alive:"))) continue;
    first = false;
    out.append(line).append("\r\n");
  }
  out.append("Connection: close\r\n\r\n");
  return out;
}

// Copies both ways until the server closes its side; what the server sent
// is counted, and its first line kept. With `rewrite`, the answer's head is
// held until it is whole and sent as `rewrite` makes it.
void splice(int client, int upstream, std::string& status, std::uint64_t& bytes, std::uint64_t& bytes_up,
            const std::function<std::string(std::string_view)>& rewrite = {}) {
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  char buffer[16384];
  bool client_open = true;
  // Without `rewrite` the head counts as sent from the start, so every piece goes straight
  // through.
  bool head_sent = !rewrite;
  std::string head;
  for (;;) {
    // After the client ended its side, no input is asked for on its socket; the loop then runs on
    // for the server's answer alone.
    fds[0].events = client_open ? POLLIN : 0;
    // The 30 seconds bound one silence, not the whole transfer: each arriving piece starts the
    // wait anew.
    if (::poll(fds, 2, 30000) <= 0) return;
    // Hangups and errors are taken to recv as well, whose result of 0 or less then ends the copy.
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      // Whole reads are appended until a line break is in or 512 bytes are reached, so more than
      // the status line may be collected; serve() cuts it down afterwards.
      if (status.find("\r\n") == std::string::npos && status.size() < 512)
        status.append(buffer, static_cast<std::size_t>(got));
      bytes += static_cast<std::uint64_t>(got);
      std::string_view piece(buffer, static_cast<std::size_t>(got));
      if (!head_sent) {
        head.append(piece);
        // Searched in everything held so far, since the blank line may be split over two reads.
        const std::size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        head_sent = true;
        // The head is passed with its blank line (end + 4); whatever came behind it is the start
        // of the body and goes out unchanged.
        if (!send_all(client, rewrite(std::string_view(head).substr(0, end + 4))) ||
            !send_all(client, std::string_view(head).substr(end + 4)))
          return;
        continue;
      }
      if (!send_all(client, piece)) return;
    }
    if (client_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) {
        // A client that finished sending may still be reading, so only the sending direction is
        // closed towards the server and its answer is still copied.
        client_open = false;
        ::shutdown(upstream, SHUT_WR);
        continue;
      }
      bytes_up += static_cast<std::uint64_t>(got);
      if (!send_all(upstream, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
  }
}

// The request's body after its head: `rest` came with the head, the rest of
// Content-Length is read from the client.
bool forward_body(int client, int upstream, std::string_view head, std::string_view rest) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(at, end - at);
    // 15 is the length of "content-length:"; stoul skips the space after it. Without the header,
    // length stays 0 and only `rest` is sent.
    if (lower_starts_with(line, "content-length:")) length = std::stoul(std::string(line.substr(15)));
    at = end + 2;
  }
  if (!send_all(upstream, rest)) return false;
  std::size_t sent = rest.size();
  char buffer[16384];
  while (sent < length) {
    // Never asks for more than the body still lacks, as a client waiting for its answer sends
    // nothing further. With a length of 20000 and 100 bytes in `rest`, the first read asks for
    // 16384 and, if that is filled, the next for 3516.
    const ssize_t got = ::recv(client, buffer, std::min(sizeof buffer, length - sent), 0);
    if (got <= 0 || !send_all(upstream, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
    sent += static_cast<std::size_t>(got);
  }
  return true;
}

// Reads until the server closes: its answer is dropped.
void drain(int upstream) {
  char buffer[16384];
  pollfd fd{upstream, POLLIN, 0};
  while (::poll(&fd, 1, 30000) > 0 && ::recv(upstream, buffer, sizeof buffer, 0) > 0) {
  }
}

std::string http_date(std::time_t when) {
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

}  // namespace

int listen_on_loopback(int backlog, int& port, const std::string& server) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(server + ": no socket");
  // The port is left at 0, so bind picks a free one, and getsockname then reads back which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error(server + ": cannot listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

FaultProxy::FaultProxy(int upstream_port) : upstream_port_(upstream_port) {
  listener_ = listen_on_loopback(64, port_, "fault proxy");
  acceptor_ = std::thread([this] { accept_loop(); });
}

FaultProxy::~FaultProxy() {
  // Set before the shutdown wakes the acceptor, which then sees it and ends. The listener is
  // closed only after the join, so accept4 never runs on a descriptor number already given back.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard hold(pool_mutex_);
    // Set once the acceptor has ended, so nothing can be queued after it, and under the lock, so a
    // worker about to sleep cannot miss the wake-up.
    pool_stopping_ = true;
  }
  pool_ready_.notify_all();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
}

std::uint64_t FaultProxy::requests() const {
  std::lock_guard hold(mutex_);
  return seen_;
}

// fail_at_ is not moved along: with 5 requests seen, fail_request(2) stores 7, which after this
// call means the seventh of the new count. Start the count first, then set the fault.
void FaultProxy::count_from_zero() {
  std::lock_guard hold(mutex_);
  seen_ = 0;
  ++count_;
  exchanges_.clear();
  request_lines_.clear();
}

void FaultProxy::wait_until_served() {
  std::unique_lock hold(pool_mutex_);
  // A worker moves a connection from pending_ to serving_ under one lock, so no connection can be
  // missed between the two.
  served_.wait(hold, [this] { return pending_.empty() && serving_ == 0; });
}

void FaultProxy::fail_request(std::uint64_t nth) {
  std::lock_guard hold(mutex_);
  // Stored as an absolute number: with 5 requests seen, nth 1 gives 6, the value seen_ has when
  // the next request is judged.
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
  // Switches off a fault set by number, so that requests outside the match pass.
  fail_at_ = 0;
  fail_all_after_ = false;
  failing_.clear();
  match_method_ = std::move(method);
  match_part_ = std::move(part);
  matches_left_ = times;
  matches_to_pass_ = pass_first;
  match_after_server_ = false;
  hit_ = false;
}

void FaultProxy::clear_fault() {
  std::lock_guard hold(mutex_);
  kill_pid_ = 0;
  fail_at_ = 0;
  fail_all_after_ = false;
  failing_.clear();
  matches_left_ = 0;
  matches_to_pass_ = 0;
  match_after_server_ = false;
}

bool FaultProxy::fault_hit() const {
  std::lock_guard hold(mutex_);
  return hit_;
}

void FaultProxy::fail_matching_after_server(std::string method, std::string part, std::uint64_t times) {
  fail_matching(std::move(method), std::move(part), times);
  // Locked only now because fail_matching() takes the same mutex itself, and also resets
  // match_after_server_.
  std::lock_guard hold(mutex_);
  match_after_server_ = true;
}

void FaultProxy::kill_at_matching(pid_t pid, std::string method, std::string part, std::uint64_t pass_first) {
  std::lock_guard hold(mutex_);
  kill_pid_ = pid;
  kill_method_ = std::move(method);
  kill_part_ = std::move(part);
  kills_to_pass_ = pass_first;
  killed_ = false;
}

bool FaultProxy::killed() const {
  std::lock_guard hold(mutex_);
  return killed_;
}

void FaultProxy::rewrite_etags(std::string suffix) {
  std::lock_guard hold(mutex_);
  etag_suffix_ = std::move(suffix);
}

void FaultProxy::shift_dates(long seconds) {
  std::lock_guard hold(mutex_);
  date_shift_ = seconds;
}

FaultProxy::Seen FaultProxy::verdict(const std::string& request_line) {
  std::lock_guard hold(mutex_);
  // Judged and stamped under one lock, so count_from_zero() cannot fall between the request's
  // number and its count.
  return {judge(request_line), count_};
}

FaultProxy::Verdict FaultProxy::judge(const std::string& request_line) {
  ++seen_;
  request_lines_.push_back(request_line);
  // The space after the method makes it match whole: "PROP" does not match a PROPFIND line. The
  // kill is looked at before the other rules, and a request it lets pass still goes on to them.
  if (kill_pid_ > 0 && request_line.starts_with(kill_method_ + " ") &&
      request_line.find(kill_part_) != std::string::npos) {
    if (kills_to_pass_ > 0) {
      --kills_to_pass_;
    } else {
      ::kill(kill_pid_, SIGKILL);
      // Disarmed at once, so the signal is sent a single time.
      kill_pid_ = 0;
      killed_ = true;
      return Verdict::fail;
    }
  }
  if (matches_left_ > 0 && request_line.starts_with(match_method_ + " ") &&
      request_line.find(match_part_) != std::string::npos) {
    if (matches_to_pass_ > 0) {
      --matches_to_pass_;
      return Verdict::pass;
    }
    --matches_left_;
    hit_ = true;
    return match_after_server_ ? Verdict::fail_after_server : Verdict::fail;
  }
  if (fail_at_ == 0) return Verdict::pass;
  // The request line is remembered when the number is reached, so a retry fails too although its
  // own number is higher.
  if (seen_ == fail_at_) failing_.insert(request_line);
  const bool fail = failing_.contains(request_line) || (fail_all_after_ && seen_ >= fail_at_);
  hit_ = hit_ || fail;
  return fail ? Verdict::fail : Verdict::pass;
}

// The answer head with its ETag and Date headers changed as the test set.
std::string FaultProxy::rewritten_head(std::string_view head) const {
  std::string suffix;
  long shift = 0;
  {
    std::lock_guard hold(mutex_);
    suffix = etag_suffix_;
    shift = date_shift_;
  }
  std::string out;
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    std::string line(head.substr(at, end - at));
    at = end + 2;
    // Put in before the closing quote; an ETag line that does not end in a quote stays as it is.
    if (!suffix.empty() && lower_starts_with(line, "etag:") && line.ends_with('"'))
      line.insert(line.size() - 1, suffix);
    if (shift != 0 && lower_starts_with(line, "date:")) {
      std::tm parts{};
      const std::size_t first = line.find_first_not_of(' ', 5);
      // A date that cannot be parsed is left alone. Going through a time value carries over the
      // day: 23:30:00 moved by 3600 becomes 00:30:00 with the next weekday and date.
      if (first != std::string::npos && ::strptime(line.c_str() + first, "%a, %d %b %Y %H:%M:%S GMT", &parts))
        line = "Date: " + http_date(::timegm(&parts) + shift);
    }
    // The blank line at the head's end passes through here too and so ends the new head.
    out.append(line).append("\r\n");
  }
  return out;
}

void FaultProxy::accept_loop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard hold(pool_mutex_);
    pending_.push_back(client);
    // The idle worker is spoken for here, not when it wakes. Otherwise two connections arriving
    // before it woke would both count on it, and the second would have to wait.
    if (idle_ > 0) {
      --idle_;
      pool_ready_.notify_one();
    } else {
      workers_.emplace_back([this] { work(); });
    }
  }
}

// Connections still pending when the proxy stops are served before the
// worker ends, as each accepted one was.
void FaultProxy::work() {
  std::unique_lock hold(pool_mutex_);
  for (;;) {
    pool_ready_.wait(hold, [this] { return !pending_.empty() || pool_stopping_; });
    if (pending_.empty()) return;
    const int client = pending_.front();
    pending_.pop_front();
    ++serving_;
    // Released while serving, so the acceptor and the other workers can go on.
    hold.unlock();
    serve(client);
    ::close(client);
    hold.lock();
    --serving_;
    ++idle_;
    served_.notify_all();
  }
}

void FaultProxy::serve(int client) {
  std::string head;
  char buffer[4096];
  std::size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    // A client that leaves before its head is whole is neither judged nor counted.
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // Body bytes read along with the head; they must be copied before the head is cut.
  const std::string rest = head.substr(end + 4);
  head.resize(end + 4);
  const std::string request_line = head.substr(0, head.find("\r\n"));
  const auto [verdict_of_request, count] = verdict(request_line);
  // The server's answer is read to its end before the 500 goes out, so the client does not retry
  // while the server is still at work. If the server cannot be reached, the client gets the 500
  // all the same.
  if (verdict_of_request == Verdict::fail_after_server) {
    const int upstream = connect_loopback(upstream_port_);
    if (upstream >= 0) {
      if (send_all(upstream, closing_head(head)) && forward_body(client, upstream, head, rest)) drain(upstream);
      ::close(upstream);
    }
  }
  if (verdict_of_request != Verdict::pass) {
    (void)send_all(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ::shutdown(client, SHUT_WR);
    // What the client still sends is read and dropped, so that closing
    // does not reset the connection before it read the answer.
    pollfd fd{client, POLLIN, 0};
    while (::poll(&fd, 1, 2000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    // A failed request shows up in request_lines() but not in exchanges().
    return;
  }
  const int upstream = connect_loopback(upstream_port_);
  if (upstream < 0) return;
  // Counts the bytes as the client sent them, not the changed head that goes upstream; splice()
  // adds the rest of the body.
  Exchange exchange{request_line, {}, 0, head.size() + rest.size()};
  bool rewrites = false;
  {
    std::lock_guard hold(mutex_);
    rewrites = !etag_suffix_.empty() || date_shift_ != 0;
  }
  if (send_all(upstream, closing_head(head)) && send_all(upstream, rest)) {
    if (rewrites)
      splice(client, upstream, exchange.status, exchange.bytes, exchange.bytes_up,
             [this](std::string_view answer) { return rewritten_head(answer); });
    else
      splice(client, upstream, exchange.status, exchange.bytes, exchange.bytes_up);
  }
  ::close(upstream);
  exchange.status = exchange.status.substr(0, exchange.status.find("\r\n"));
  record(std::move(exchange), count);
}

void FaultProxy::record(Exchange exchange, std::uint64_t count) {
  std::lock_guard hold(mutex_);
  // `count` was taken when the request was judged, so one that began before count_from_zero() and
  // ended after it is dropped.
  if (count == count_) exchanges_.push_back(std::move(exchange));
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
