// A loopback HTTP proxy in front of a real server that answers 500 in the
// server's place from the n-th request on: that request, and every later
// one with the same method and target (so retries of it fail too), until
// the test clears the fault. Each connection carries one request.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fault_proxy {

// A socket listening on a free loopback port, which goes to `port`; throws
// where none can be had, the message beginning with `server`.
int listen_on_loopback(int backlog, int& port, const std::string& server);

class FaultProxy {
 public:
  explicit FaultProxy(int upstream_port);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Requests seen since the last count_from_zero().
  std::uint64_t requests() const;
  // Starts a new count: a request seen before it is left out of the
  // exchanges, also when its server closes only afterwards (the client may
  // have had the whole answer and gone on long before).
  void count_from_zero();
  // Returns once every connection accepted so far has been served: each
  // exchange they carried is recorded or, from an earlier count, dropped.
  void wait_until_served();
  // The nth request from now (1 is the next one) fails, and so does every
  // later one with its method and target.
  void fail_request(std::uint64_t nth);
  // From the nth request from now on, every request fails: a server that
  // stopped answering.
  void fail_every_request_from(std::uint64_t nth);
  // The next `times` requests whose request line begins with `method` and
  // holds `part` fail, after the first `pass_first` of them passed; every
  // other request passes.
  void fail_matching(std::string method, std::string part, std::uint64_t times, std::uint64_t pass_first = 0);
  // As fail_matching, but each such request reaches the server first, whose
  // answer is then dropped: the server did the work, the client sees 500.
  void fail_matching_after_server(std::string method, std::string part, std::uint64_t times);
  void clear_fault();
  // Every answer's ETag gets `suffix` inside its quotes, as a proxy that
  // compresses replies does ("abc" becomes "abc-gzip"); empty: unchanged.
  void rewrite_etags(std::string suffix);
  // Every answer's Date header moved by `seconds` (a server clock apart
  // from the disk that dates its files); 0: unchanged.
  void shift_dates(long seconds);
  // Whether a request failed since the fault was set.
  bool fault_hit() const;
  // The process `pid` (a computer in a forked child) is killed with SIGKILL
  // when the next request whose line begins with `method` and holds `part`
  // arrives, after the first `pass_first` of them passed: the request never
  // reaches the server, and the computer dies waiting for its answer.
  void kill_at_matching(pid_t pid, std::string method, std::string part, std::uint64_t pass_first = 0);
  // Whether that kill came. clear_fault() takes back one that did not.
  bool killed() const;

  // One request passed on since the last count_from_zero(): its request line,
  // the status line the server answered and the bytes it sent back.
  struct Exchange {
    std::string request;
    std::string status;
    std::uint64_t bytes = 0;
    std::uint64_t bytes_up = 0;  // what the client sent, head included
  };
  std::vector<Exchange> exchanges() const;
  // The request lines since the last count_from_zero(), in the order they
  // arrived: the nth is the one fail_request(n) fails.
  std::vector<std::string> request_lines() const;

 private:
  void accept_loop();
  void serve(int client);
  enum class Verdict { pass, fail, fail_after_server };
  // What becomes of a request, and the count it belongs to.
  struct Seen {
    Verdict verdict;
    std::uint64_t count;
  };
  Seen verdict(const std::string& request_line);
  Verdict judge(const std::string& request_line);  // with mutex_ held
  std::string rewritten_head(std::string_view head) const;
  // Kept only while `count` is still the current one.
  void record(Exchange exchange, std::uint64_t count);

  int upstream_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::uint64_t seen_ = 0;
  std::uint64_t count_ = 0;    // how many times counting began from zero
  std::uint64_t fail_at_ = 0;  // 0: no fault
  bool fail_all_after_ = false;
  std::set<std::string> failing_;
  std::string match_method_;
  std::string match_part_;
  std::uint64_t matches_left_ = 0;
  std::uint64_t matches_to_pass_ = 0;
  bool match_after_server_ = false;
  std::string etag_suffix_;
  long date_shift_ = 0;
  bool hit_ = false;
  pid_t kill_pid_ = 0;  // 0: no kill set
  std::string kill_method_;
  std::string kill_part_;
  std::uint64_t kills_to_pass_ = 0;
  bool killed_ = false;
  std::vector<Exchange> exchanges_;
  std::vector<std::string> request_lines_;
  // Threads that serve one connection at a time and then wait for the
  // next: a new thread for each connection cost the sanitized test process
  // more than the exchange it carried. A connection that finds none idle
  // gets a new one, so connections are served as many at once as before.
  void work();
  std::mutex pool_mutex_;
  std::condition_variable pool_ready_;
  std::deque<int> pending_;  // accepted connections no worker took yet
  std::size_t idle_ = 0;     // workers free for a connection not yet pending
  std::size_t serving_ = 0;  // connections a worker took and has not closed yet
  std::condition_variable served_;
  bool pool_stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace fault_proxy
