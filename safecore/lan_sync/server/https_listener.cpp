/*
 * Serves HTTPS through cpp-httplib while a separate watch thread enforces a time limit on each
 * phase but the handling of a request. OpenSSL callbacks register a connection when its handshake
 * starts and report arriving records; the HTTP handlers move the same connection on through body,
 * handling and back to idle. They find it through a thread-local pointer, which works because one
 * worker serves one connection at a time. bind() must succeed before start(), and destruction cuts
 * the connections before it joins the threads.
 */
#include "safecore/lan_sync/server/https_listener.hpp"

#include <httplib.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "safecore/lan_sync/server/request_reading.hpp"
#include "safecore/lan_sync/server/tls_config.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::lan_sync::server {

namespace https_listener_detail {

using Clock = std::chrono::steady_clock;

// Every live TLS connection with the deadline of the phase it is in. A
// connection past its deadline has its socket shut down, which ends the
// worker's blocking read or write and so the connection.
class ConnectionWatch {
 public:
  // A connection goes from handshake to idle, then for each request through head, body if one is
  // read, and handling, and back to idle.
  enum class Phase { handshake, idle, head, body, handling };

  explicit ConnectionWatch(const ConnectionLimits& limits) : limits_(limits) {
    // The thread is started in the constructor's body, when the mutex, the condition and the map
    // that run() uses already exist.
    timer_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "lan-sync-timer");
      run();
    });
  }
  ~ConnectionWatch() {
    {
      // Set under the mutex so that the timer cannot test the flag, miss the notification and then
      // sleep on.
      const lock::MutexLock lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    timer_.join();
  }

  void add(SSL* ssl, int fd) {
    const lock::MutexLock lock(mutex_);
    // A connection that arrives after close_all() was not in its loop, so it is cut here and never
    // stored.
    if (closing_) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    live_[ssl] = Entry{fd, Phase::handshake, Clock::now() + limits_.handshake, false};
    changed_.notify_all();
  }
  // Once the entry is gone the timer can no longer shut its descriptor, whose number the system
  // may later give to another connection. Removing an unknown connection does nothing.
  void remove(SSL* ssl) {
    const lock::MutexLock lock(mutex_);
    live_.erase(ssl);
  }
  void enter(SSL* ssl, Phase phase) {
    const lock::MutexLock lock(mutex_);
    auto found = live_.find(ssl);
    if (found == live_.end()) return;
    found->second.phase = phase;
    found->second.deadline = deadline_of(phase);
    changed_.notify_all();
  }
  // Later handshake messages of TLS 1.3 (tickets, key updates) change nothing.
  void handshake_done(SSL* ssl) {
    const lock::MutexLock lock(mutex_);
    auto found = live_.find(ssl);
    if (found == live_.end() || found->second.phase != Phase::handshake) return;
    found->second.phase = Phase::idle;
    found->second.deadline = deadline_of(Phase::idle);
    changed_.notify_all();
  }
  // The first record of a request after an idle wait starts the head's
  // limits: its time, and the bytes it may take (cpp-httplib would buffer a
  // line of any length).
  void record_arrived(SSL* ssl, std::size_t length) {
    // Counts the payload length of TLS records, which is a little more than the HTTP text inside
    // them. With the default limit of 417,792, records of 400,000 and 20,000 bytes add up to
    // 420,000 and end the connection. Records that come during the handshake, body or handling
    // phase are not counted.
    const lock::MutexLock lock(mutex_);
    auto found = live_.find(ssl);
    if (found == live_.end()) return;
    Entry& entry = found->second;
    if (entry.phase == Phase::idle) {
      entry.phase = Phase::head;
      entry.deadline = deadline_of(Phase::head);
      entry.head_bytes = 0;
      changed_.notify_all();
    }
    if (entry.phase != Phase::head) return;
    entry.head_bytes += length;
    if (entry.head_bytes > limits_.max_head_bytes) shut(entry);
  }
  // Ends the connection now (its reply has been written).
  void close_now(SSL* ssl) {
    const lock::MutexLock lock(mutex_);
    auto found = live_.find(ssl);
    if (found != live_.end()) shut(found->second);
  }
  // No new connection is served from now on, and every open one is ended.
  void close_all() {
    // The flag and the loop share one lock: a connection being added is either in the map and shut
    // here, or sees closing_ and is cut by add().
    const lock::MutexLock lock(mutex_);
    closing_ = true;
    for (auto& [ssl, entry] : live_) shut(entry);
  }

 private:
  struct Entry {
    int fd = -1;
    Phase phase = Phase::handshake;
    // No value means no time limit; run() then skips the entry.
    std::optional<Clock::time_point> deadline;
    bool shut = false;
    std::size_t head_bytes = 0;
  };

  std::optional<Clock::time_point> deadline_of(Phase phase) const {
    // Time is counted from the moment the phase is entered, so nothing left over from one phase
    // carries into the next.
    const auto now = Clock::now();
    switch (phase) {
      case Phase::handshake: return now + limits_.handshake;
      case Phase::idle: return now + limits_.idle;
      case Phase::head: return now + limits_.head;
      case Phase::body: return now + limits_.body;
      case Phase::handling: return std::nullopt;
    }
    return std::nullopt;
  }

  // Shuts the socket down but does not close it: the descriptor still belongs to the worker, which
  // notices the end and cleans up. The flag keeps run() from treating the same expired entry again
  // on each pass.
  static void shut(Entry& entry) {
    if (entry.shut) return;
    entry.shut = true;
    ::shutdown(entry.fd, SHUT_RDWR);
  }

  void run() {
    // The lock is held except while waiting. Each pass shuts what has expired and sleeps until the
    // earliest deadline left. If the timer sleeps towards an idle deadline 30 s away and a new
    // handshake gets 10 s, the notification wakes it and the next pass picks the nearer one. An
    // early wake-up only costs another pass.
    lock::MutexLock lock(mutex_);
    while (!ending_) {
      std::optional<Clock::time_point> next;
      const auto now = Clock::now();
      for (auto& [ssl, entry] : live_) {
        if (!entry.deadline || entry.shut) continue;
        if (*entry.deadline <= now) {
          shut(entry);
          continue;
        }
        if (!next || *entry.deadline < *next) next = entry.deadline;
      }
      if (next)
        changed_.wait_until(lock.native(), *next);
      else
        changed_.wait(lock.native());
    }
  }

  ConnectionLimits limits_;
  lock::Mutex mutex_;
  std::condition_variable changed_;
  std::map<SSL*, Entry> live_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
  bool ending_ GUARDED_BY(mutex_) = false;
  std::thread timer_;
};

// The connection the current worker thread serves (one at a time), and
// whether the listener thread is refusing one over the cap.
thread_local SSL* current_connection = nullptr;
thread_local bool refusing = false;

// The index is registered once for the process. Its free callback runs when OpenSSL frees the
// connection, and so drops the watch's entry and the thread's pointer before either could dangle.
// The value is null for a refused connection, which was never added.
int ssl_watch_index() {
  static const int index = SSL_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void* parent, void* watch, CRYPTO_EX_DATA*, int, long, void*) {
        if (watch != nullptr) static_cast<ConnectionWatch*>(watch)->remove(static_cast<SSL*>(parent));
        if (current_connection == parent) current_connection = nullptr;
      });
  return index;
}

// Null until setup() has stored the watch in the context.
ConnectionWatch* watch_of(const SSL* ssl) {
  return static_cast<ConnectionWatch*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

void on_info(const SSL* ssl, int where, int /*ret*/) {
  auto* mutable_ssl = const_cast<SSL*>(ssl);
  ConnectionWatch* watch = watch_of(ssl);
  if (watch == nullptr) return;
  // OpenSSL can report a handshake start more than once for a connection, so the stored watch also
  // serves as the mark that it is already registered.
  if ((where & SSL_CB_HANDSHAKE_START) != 0 && SSL_get_ex_data(ssl, ssl_watch_index()) == nullptr) {
    if (refusing) {
      ::shutdown(SSL_get_fd(ssl), SHUT_RDWR);
      return;
    }
    SSL_set_ex_data(mutable_ssl, ssl_watch_index(), watch);
    current_connection = mutable_ssl;
    watch->add(mutable_ssl, SSL_get_fd(ssl));
  }
  if ((where & SSL_CB_HANDSHAKE_DONE) != 0) watch->handshake_done(mutable_ssl);
}

void on_message(int write_p, int /*version*/, int content_type, const void* buffer, std::size_t size, SSL* ssl, void*) {
  // Looks at received record headers only. The last two of the five header bytes hold the length,
  // high byte first: 0x01 and 0x00 mean 256.
  if (write_p != 0 || content_type != SSL3_RT_HEADER || size < 5) return;
  const auto* header = static_cast<const unsigned char*>(buffer);
  const std::size_t length = (std::size_t{header[3]} << 8) | header[4];
  if (ConnectionWatch* watch = watch_of(ssl)) watch->record_arrived(ssl, length);
}

void enter_phase(ConnectionWatch& watch, ConnectionWatch::Phase phase) {
  if (current_connection != nullptr) watch.enter(current_connection, phase);
}

// A peer gone mid-reply must not end the process: OpenSSL writes to the
// socket without MSG_NOSIGNAL, so SIGPIPE stays blocked on the server's
// threads (the write then fails with EPIPE).
void block_sigpipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

// A fixed set of named workers; a connection over the cap is refused at once
// on the listener thread (its handshake is cut before it reads anything).
class WorkerQueue final : public httplib::TaskQueue {
 public:
  explicit WorkerQueue(std::size_t capacity) : capacity_(capacity) {
    // The workers start while the vector is still growing, which is harmless because work() does
    // not touch it.
    for (std::size_t i = 0; i < capacity; ++i)
      workers_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "lan-sync-worker");
        block_sigpipe();
        work();
      });
  }
  ~WorkerQueue() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    {
      lock::MutexLock lock(mutex_);
      // Queued jobs count as well, since each will take a worker. With a capacity of 32, 30 busy
      // and 2 queued, the next connection is refused instead of waiting behind a long-lived one.
      if (busy_ + jobs_.size() < capacity_ && !stopping_) {
        jobs_.push_back(std::move(job));
        changed_.notify_one();
        return;
      }
    }
    // The job runs on this thread and outside the lock, and on_info() sees the flag and cuts the
    // handshake. The flag must be cleared afterwards, as the thread goes on accepting.
    refusing = true;
    job();
    refusing = false;
  }

  void shutdown() override {
    {
      const lock::MutexLock lock(mutex_);
      // A second call, such as the destructor's after an explicit shutdown, has nothing left to
      // do.
      if (stopping_) return;
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
      if (worker.joinable()) worker.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        lock::MutexLock lock(mutex_);
        changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return stopping_ || !jobs_.empty(); });
        // Reached with an empty queue only when stopping, so jobs queued before the stop are still
        // run.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
      }
      // Run without the lock, or the other workers and enqueue() would wait for the whole life of
      // a connection.
      job();
      const lock::MutexLock lock(mutex_);
      --busy_;
    }
  }

  std::size_t capacity_;
  lock::Mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  std::size_t busy_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_;
};

LanRequest request_record(const httplib::Request& http) {
  LanRequest request;
  request.method = http.method;
  std::string_view target = http.target;
  const std::size_t query_at = target.find('?');
  // "/items?id=7" gives the path "/items" and hands "id=7" to path_parameter(). Without a '?' the
  // whole target is the path.
  request.path = std::string(target.substr(0, query_at));
// GCC 12 false positive in std::string's assignment of a short literal (fixed in later releases).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (request.path.empty()) request.path = "/";
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (query_at != std::string_view::npos) request.path_param = path_parameter(target.substr(query_at + 1));
  if (http.has_header("Authorization")) request.bearer_token = bearer_token(http.get_header_value("Authorization"));
  return request;
}

// Decides whether the connection must end after a reply that left the body unread: those bytes
// would otherwise be taken for the next request.
bool carries_body(const httplib::Request& http) {
  const std::string length = http.get_header_value("Content-Length");
  return (!length.empty() && length != "0") || http.has_header("Transfer-Encoding");
}

// A declared length above the limit, or one that is not a number.
bool declared_length_over(const httplib::Request& http, std::size_t limit) {
  if (!http.has_header("Content-Length")) return false;
  const std::string length = http.get_header_value("Content-Length");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
  // "12x" stops before the end, while an empty or overflowing number sets the error; each counts
  // as over the limit.
  return error != std::errc() || end != length.data() + length.size() || value > limit;
}

void write_response(httplib::Response& http, LanResponse response, bool close) {
  http.status = response.status;
  http.set_content(std::move(response.body), response.content_type.c_str());
  if (close) http.set_header("Connection", "close");
}

}  // namespace https_listener_detail

struct HttpsListener::Impl {
  Impl(TlsIdentity identity, RequestHandlers request_handlers, ConnectionLimits connection_limits)
      : handlers(std::move(request_handlers)),
        limits(connection_limits),
        cert(identity.cert_der.begin(), identity.cert_der.end()),
        key(identity.key_der.begin(), identity.key_der.end()),
        watch(limits),
        server([this](SSL_CTX& context) { return setup(context); }) {}

  ~Impl() { base::secure_wipe(key.data(), key.size()); }

  bool setup(SSL_CTX& context) {
    // A refusal here leaves the server invalid, which bind() reports as an error.
    if (!configure_tls_server(&context, cert, key)) return false;
    SSL_CTX_set_app_data(&context, &watch);
    SSL_CTX_set_info_callback(&context, https_listener_detail::on_info);
    SSL_CTX_set_msg_callback(&context, https_listener_detail::on_message);
    return true;
  }

  void configure();
  // The body a request may bring: the pairing requests a small one, a paired
  // device's request the full limit, any other none (it is answered unread).
  std::optional<std::size_t> body_limit(const LanRequest& request) {
    // Checked before the token, because a device that is still pairing has none to show.
    if (is_pairing_request(request.method, request.path)) return limits.max_pairing_body;
    if (request.bearer_token && handlers.token_known(request.bearer_token->view())) return limits.max_body;
    return std::nullopt;
  }
  LanResponse read_and_answer(LanRequest request, const httplib::ContentReader& reader, std::size_t limit);

  RequestHandlers handlers;
  ConnectionLimits limits;
  std::vector<std::uint8_t> cert;
  std::vector<std::uint8_t> key;
  // The order of these members matters. The server's constructor calls setup(), which needs cert,
  // key and watch to be ready, and the watch must outlive the server because freeing a connection
  // calls remove().
  https_listener_detail::ConnectionWatch watch;
  httplib::SSLServer server;
  std::uint16_t bound_port = 0;
  std::thread listening;
};

LanResponse HttpsListener::Impl::read_and_answer(LanRequest request, const httplib::ContentReader& reader,
                                                 std::size_t limit) {
  using namespace https_listener_detail;
  enter_phase(watch, ConnectionWatch::Phase::body);
  bool too_large = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 65,536
    // and 60,000 bytes held, a piece of 6,000 exceeds the 5,536 left and is refused whole.
    if (size > limit - request.body.size()) {
      too_large = true;
      return false;
    }
    request.body.append(data, size);
    return true;
  });
  // Entered even after a failed read, so that the body's deadline does not cut the reply.
  enter_phase(watch, ConnectionWatch::Phase::handling);
  if (!read || too_large) return LanResponse::text(413, "body too large or broken");
  return handlers.answer(request);
}

void HttpsListener::Impl::configure() {
  using namespace https_listener_detail;
  // cpp-httplib owns the queue and deletes it when listening ends.
  server.new_task_queue = [this] { return new WorkerQueue(limits.max_connections); };
  // Rounds up past the limit: 10,000 ms becomes 11 s, so the watch's deadline comes first.
  const auto seconds = [](std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count() + 1;
  };
  // The watch enforces the limits; these only back it up.
  server.set_keep_alive_timeout(seconds(limits.idle));
  server.set_read_timeout(seconds(std::max(limits.handshake, limits.head)), 0);
  server.set_write_timeout(30, 0);
  server.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  // The library's own cap is lifted because the limit depends on the request; read_and_answer()
  // applies it.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  // Without SO_REUSEPORT a second live listener on the port is still refused, while SO_REUSEADDR
  // allows a quick rebind after a restart.
  server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server.set_tcp_nodelay(true);
  // Requests without a body of their own are answered here, before
  // cpp-httplib could read one (it would buffer what a GET carries).
  server.set_pre_routing_handler([this](const httplib::Request& http, httplib::Response& response) {
    enter_phase(watch, ConnectionWatch::Phase::handling);
    // POST and PUT go on to the routes below, where the body can be read in pieces.
    if (http.method == "POST" || http.method == "PUT") return httplib::Server::HandlerResponse::Unhandled;
    write_response(response, handlers.answer(request_record(http)), carries_body(http));
    return httplib::Server::HandlerResponse::Handled;
  });
  const auto with_body = [this](const httplib::Request& http, httplib::Response& response,
                                const httplib::ContentReader& reader) {
    LanRequest request = request_record(http);
    if (auto limit = body_limit(request)) {
      LanResponse answer = read_and_answer(std::move(request), reader, *limit);
      // The rest of a refused body is still unread, so the connection cannot be kept.
      const bool refused = answer.status == 413;
      return write_response(response, std::move(answer), refused);
    }
    // Not authorised: answered without reading the body, which the
    // connection's end then discards.
    write_response(response, handlers.answer(request), carries_body(http));
  };
  // A client that waits for "100 Continue" learns of a refusal before it
  // sends the body.
  server.set_expect_100_continue_handler([this](const httplib::Request& http, httplib::Response& response) {
    LanRequest request = request_record(http);
    auto limit = body_limit(request);
    if (!limit) {
      write_response(response, handlers.answer(request), true);
      return response.status;
    }
    // A pairing request that declares 70,000 bytes is over 65,536 and gets 413 before sending
    // them. A chunked body declares no length and is counted while it is read.
    if (declared_length_over(http, *limit)) {
      write_response(response, LanResponse::text(413, "body too large or broken"), true);
      return 413;
    }
    return 100;
  });
  server.Put(".*", with_body);
  server.Post(".*", with_body);
  // cpp-httplib calls the logger after it has written a reply, which makes it the point where the
  // idle time starts and the next record can open a new head.
  server.set_logger(
      [this](const httplib::Request&, const httplib::Response&) { enter_phase(watch, ConnectionWatch::Phase::idle); });
}

HttpsListener::HttpsListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpsListener::~HttpsListener() {
  // Comes first because a worker blocked on an open connection would hold up the join until that
  // connection's time limit. A request already being handled is still waited for.
  impl_->watch.close_all();
  impl_->server.stop();
  if (impl_->listening.joinable()) {
    impl_->listening.join();
  }
  impl_->watch.close_all();
}

std::expected<std::unique_ptr<HttpsListener>, std::string> HttpsListener::bind(std::uint16_t port, TlsIdentity identity,
                                                                               RequestHandlers handlers,
                                                                               ConnectionLimits limits) {
  auto impl = std::make_unique<Impl>(identity, std::move(handlers), limits);
  if (!impl->server.is_valid()) return std::unexpected(std::string("tls context refused"));
  impl->configure();
  // Cleared so that an old error is not reported; if the failed bind sets none, the fallback code
  // supplies the text.
  errno = 0;
  if (port == 0) {
    const int bound = impl->server.bind_to_any_port("0.0.0.0");
    if (bound <= 0) return std::unexpected(std::system_category().message(errno != 0 ? errno : EADDRNOTAVAIL));
    impl->bound_port = static_cast<std::uint16_t>(bound);
  } else {
    if (!impl->server.bind_to_port("0.0.0.0", port))
      return std::unexpected(std::system_category().message(errno != 0 ? errno : EADDRINUSE));
    impl->bound_port = port;
  }
  return std::unique_ptr<HttpsListener>(new HttpsListener(std::move(impl)));
}

std::uint16_t HttpsListener::port() const noexcept { return impl_->bound_port; }

std::expected<void, std::string> HttpsListener::start() {
  try {
    // The thread gets the Impl itself, which stays valid until the destructor has joined the
    // thread.
    Impl* impl = impl_.get();
    impl->listening = std::thread([impl] {
      pthread_setname_np(pthread_self(), "lan-sync-server");
      https_listener_detail::block_sigpipe();
      impl->server.listen_after_bind();
    });
  } catch (const std::system_error& error) {
    // No thread exists in this case, so the destructor finds nothing to join.
    return std::unexpected(std::string(error.what()));
  }
  // A stop that came before the accept loop runs would be lost.
  for (int waited = 0; !impl_->server.is_running() && waited < 5000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

}  // namespace safecore::lan_sync::server
