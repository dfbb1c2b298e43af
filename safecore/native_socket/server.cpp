#include "safecore/native_socket/server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "platform/process_identity.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/native_socket/frame.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/listing_snapshots.hpp"

namespace safecore::native_socket {

namespace us = platform::unix_socket;
namespace endpoint = platform::ipc_endpoint;

namespace {

void log_line(std::string_view message) { base::log_tagged("native-pipe", message); }

// ---- Who is connected, for the limits.

// One open connection as the limits see it. The accept thread may end it
// (shutdown, never close) only while its own thread has not closed it.
struct Slot {
  Slot(int socket_fd, pid_t peer, std::chrono::steady_clock::time_point at) noexcept
      : fd(socket_fd), process(peer), accepted_at(at) {}

  lock::Mutex mutex;
  int fd GUARDED_BY(mutex) = -1;
  bool closed GUARDED_BY(mutex) = false;
  std::atomic<bool> has_token = false;
  // From a whole request read until its reply is ready.
  std::atomic<bool> serving = false;
  // While its ready reply is being written: a client that does not read it
  // serves nobody, so such a connection may give way.
  std::atomic<bool> replying = false;
  pid_t process = 0;                                  // fixed at the start
  std::chrono::steady_clock::time_point accepted_at;  // fixed at the start

  void end() {
    lock::MutexLock lock(mutex);
    if (!closed) ::shutdown(fd, SHUT_RDWR);
  }
};

// Who holds how many of the connections that could give way.
class Holdings {
 public:
  void add(pid_t process) { ++held_[process]; }
  std::size_t of(pid_t process) const {
    const auto found = held_.find(process);
    return found == held_.end() ? 0 : found->second;
  }

 private:
  std::map<pid_t, std::size_t> held_;
};

class Admission {
 public:
  explicit Admission(ServerLimits limits) : limits_(limits), budget_(limits.buffered_bytes) {}
  const ServerLimits& limits() const noexcept { return limits_; }
  ByteBudget& budget() noexcept { return budget_; }

  // A slot for a new connection of `process`, or none when it may not have one.
  std::shared_ptr<Slot> admit(int fd, pid_t process) {
    std::shared_ptr<Slot> gives_way;
    std::shared_ptr<Slot> slot;
    const auto now = std::chrono::steady_clock::now();
    {
      lock::MutexLock lock(mutex_);
      if (from(process) >= limits_.per_process) return nullptr;
      if (const auto shortage = short_of_room()) {
        gives_way = choose_giving_way(process, *shortage == Shortage::tokenless, now);
        // Those counted without the token may have shown it since.
        if (!gives_way && short_of_room()) return nullptr;
        if (gives_way) std::erase(open_, gives_way);
      }
      slot = std::make_shared<Slot>(fd, process, now);
      open_.push_back(slot);
    }
    if (gives_way) gives_way->end();
    return slot;
  }

  void leave(const std::shared_ptr<Slot>& slot) {
    lock::MutexLock lock(mutex_);
    std::erase(open_, slot);
  }

  // Ends the connection of another that holds a reply its client has not
  // read, taken from the process that holds the most such replies, so that
  // `asking` can count its own; false when there is none to end.
  bool end_a_waiting_reply(const Slot& asking) {
    std::shared_ptr<Slot> chosen;
    {
      lock::MutexLock lock(mutex_);
      Holdings held;
      for (const auto& open : open_)
        if (open.get() != &asking && open->replying) held.add(open->process);
      for (const auto& open : open_)
        if (open.get() != &asking && open->replying && (!chosen || held.of(open->process) > held.of(chosen->process)))
          chosen = open;
      if (chosen) std::erase(open_, chosen);
    }
    if (chosen) chosen->end();
    return chosen != nullptr;
  }

 private:
  enum class Shortage { tokenless, connections };

  std::size_t from(pid_t process) const REQUIRES(mutex_) {
    return static_cast<std::size_t>(
        std::count_if(open_.begin(), open_.end(), [&](const auto& open) { return open->process == process; }));
  }
  std::optional<Shortage> short_of_room() const REQUIRES(mutex_) {
    const auto without_token =
        std::count_if(open_.begin(), open_.end(), [](const auto& open) { return !open->has_token; });
    if (static_cast<std::size_t>(without_token) >= limits_.without_token) return Shortage::tokenless;
    if (open_.size() >= limits_.connections) return Shortage::connections;
    return std::nullopt;
  }

  // The connection that makes room for a newcomer of `process`, or none.
  // Room is taken from the process that holds the most connections that
  // could give way, so one process cannot crowd out another: a newcomer
  // takes it from a process that holds more than its own does, or from
  // its own process, or takes a connection that is past its window for a
  // first request. A connection still in that window, of a process no
  // larger than the newcomer's, keeps its place: a client that sends its
  // request at once is served whoever else connects.
  std::shared_ptr<Slot> choose_giving_way(pid_t process, bool only_tokenless,
                                          std::chrono::steady_clock::time_point now) const REQUIRES(mutex_) {
    // Without the token, or (when the pool as a whole is short) idle after a reply.
    const auto may_give_way = [&](const Slot& open) { return !open.has_token || (!only_tokenless && !open.serving); };
    const auto past_window = [&](const Slot& open) {
      return open.has_token || now - open.accepted_at >= limits_.first_request_window;
    };
    // Read once: the connections' threads change what they are meanwhile.
    std::vector<std::shared_ptr<Slot>> candidates;
    Holdings held;
    for (const auto& open : open_)
      if (may_give_way(*open)) {
        candidates.push_back(open);
        held.add(open->process);
      }
    // The first in connection order of the largest holder, past its window if it has one there.
    std::shared_ptr<Slot> chosen;
    for (const auto& open : candidates) {
      if (!chosen || held.of(open->process) > held.of(chosen->process) ||
          (held.of(open->process) == held.of(chosen->process) && past_window(*open) && !past_window(*chosen)))
        chosen = open;
    }
    if (!chosen) return nullptr;
    if (chosen->process == process || held.of(chosen->process) > held.of(process) || past_window(*chosen))
      return chosen;
    return nullptr;
  }

  ServerLimits limits_;
  ByteBudget budget_;
  lock::Mutex mutex_;
  std::vector<std::shared_ptr<Slot>> open_ GUARDED_BY(mutex_);  // in connection order
};

// ---- The caller token in the first bytes of a frame, before it can be
// parsed whole: the members of the request object are walked as JSON (any
// spacing, escapes), so a client's layout never decides whether it counts.

class LeadingMembers {
 public:
  explicit LeadingMembers(std::string_view bytes) : bytes_(bytes) {}

  // Whether any "token" member of the object, among the members whose value
  // the bytes hold whole, is the caller token held now.
  bool show_token(NativeSocketState& state) {
    skip_spaces();
    if (!take('{')) return false;
    for (;;) {
      skip_spaces();
      std::string key;
      if (!read_string(key)) return false;
      skip_spaces();
      if (!take(':')) return false;
      skip_spaces();
      if (key == "token" && at_ < bytes_.size() && bytes_[at_] == '"') {
        base::SecretString token;
        if (!read_string(token)) return false;
        auto matches = state.caller_token_matches(token);
        if (matches && *matches) return true;
      } else if (!skip_value()) {
        return false;
      }
      skip_spaces();
      if (!take(',')) return false;
    }
  }

 private:
  void skip_spaces() {
    while (at_ < bytes_.size() &&
           (bytes_[at_] == ' ' || bytes_[at_] == '\t' || bytes_[at_] == '\n' || bytes_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    if (at_ >= bytes_.size() || bytes_[at_] != c) return false;
    ++at_;
    return true;
  }
  std::optional<std::uint32_t> hex4() {
    if (bytes_.size() - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = bytes_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }
  template <class Out>
  static void put_utf8(Out& out, std::uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  // A whole string at the cursor, its escapes decoded, into `out`.
  template <class Out>
  bool read_string(Out& out) {
    if (!take('"')) return false;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= bytes_.size()) return false;
      const char escaped = bytes_[at_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/': out.push_back(escaped); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto code = hex4();
          if (!code) return false;
          if (*code >= 0xD800 && *code < 0xDC00) {
            if (!take('\\') || !take('u')) return false;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return false;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            return false;
          }
          put_utf8(out, *code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Past one whole value at the cursor; false when the bytes end inside it.
  bool skip_value() {
    if (at_ >= bytes_.size()) return false;
    const char first = bytes_[at_];
    if (first == '"') {
      std::string ignored;
      return read_string(ignored);
    }
    if (first != '{' && first != '[') {
      while (at_ < bytes_.size() && std::string_view(",}] \t\n\r").find(bytes_[at_]) == std::string_view::npos) ++at_;
      return at_ < bytes_.size();
    }
    std::size_t depth = 0;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      if (c == '"') {
        std::string ignored;
        if (!read_string(ignored)) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[')
        ++depth;
      else if ((c == '}' || c == ']') && --depth == 0)
        return true;
    }
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Whether the first bytes of a frame show the caller token held now.
bool leading_bytes_show_token(std::string_view bytes, NativeSocketState& state) {
  return LeadingMembers(bytes).show_token(state);
}

// ---- One connection.

struct Connection {
  std::shared_ptr<ClientWriter> writer;
  std::shared_ptr<Slot> slot;
  std::shared_ptr<Admission> admission;
  platform::ProcessIdentity peer;
};

bool quiet_end(FrameError::Kind kind) { return kind == FrameError::Kind::closed || kind == FrameError::Kind::idle; }

// Counts a ready reply in the bytes all connections hold, until it is
// written. When they are spent, replies other clients have left unread give
// way, the largest holder's first; false when no room came within the wait.
// A reply larger than the whole budget needs all of it.
bool hold_reply(Connection& connection, BudgetShare& share, std::size_t bytes) {
  ByteBudget& budget = connection.admission->budget();
  const auto deadline = std::chrono::steady_clock::now() + connection.admission->limits().reply_room_wait;
  while (!share.grow_to(std::min(bytes, budget.limit()))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An ended connection hands its bytes back once its thread sees the end.
    const bool ended_one = connection.admission->end_a_waiting_reply(*connection.slot);
    ::poll(nullptr, 0, ended_one ? 1 : 5);
  }
  return true;
}

void serve_connection(Connection& connection, NativeSocketState& state, const Dispatcher& dispatch,
                      std::size_t& replied) {
  const ServerLimits& limits = connection.admission->limits();
  BudgetShare share(&connection.admission->budget());
  for (;;) {
    const bool has_token = connection.slot->has_token;
    FrameReading reading;
    reading.idle = has_token ? std::chrono::milliseconds(0) : limits.idle_without_token;
    reading.whole_frame = limits.whole_frame;
    reading.before_token = limits.before_token;
    reading.share = &share;
    if (!has_token)
      reading.carries_token = [&](std::string_view bytes) { return leading_bytes_show_token(bytes, state); };
    auto request = read_frame(connection.writer->fd(), reading);
    if (!request) {
      if (!quiet_end(request.error().kind)) log_line("client error: " + request.error().message);
      return;
    }
    connection.slot->serving = true;
    state.note_request_read();
    // Marked once the parsed request passed the token check, before it runs:
    // a request that waits for the user must not give way to newcomers.
    const cli_confirm::WaitingConnection watched(connection.writer->fd());
    const base::SecretString reply =
        handle_socket_request(request->view(), state, connection.peer, dispatch, &connection.slot->has_token);
    request = base::SecretString();
    share.release();
    if (!hold_reply(connection, share, reply.size())) {
      log_line("client error: no room for a reply while others wait unread");
      return;
    }
    connection.slot->replying = true;
    connection.slot->serving = false;
    const auto written = connection.writer->write(reply.view());
    replied += reply.size();
    connection.slot->replying = false;
    share.release();
    if (!written) {
      if (written.error().kind != FrameError::Kind::closed) log_line("client error: " + written.error().message);
      return;
    }
  }
}

// The body of a connection's thread: registered for events from the start,
// also before its first request, until the connection ends.
void serve_client(Connection connection, std::shared_ptr<NativeSocketState> state, Dispatcher dispatch) {
  const std::uint64_t id = state->register_client(connection.writer);
  const std::uint64_t listings_before = listings_made();
  std::size_t replied = 0;
  try {
    serve_connection(connection, *state, dispatch, replied);
  } catch (const std::exception& failure) {
    log_line(fmt::format("client error: {}", failure.what()));
  }
  state->unregister_client(id);
  connection.admission->leave(connection.slot);
  {
    lock::MutexLock lock(connection.slot->mutex);
    connection.slot->closed = true;
  }
  connection.writer->close();
  // A listing made meanwhile by another connection counts here too: one more pass at most.
  state->connection_ended(replied, listings_made() != listings_before);
}

// ---- The connections' threads, joined at the program's end.

class ConnectionThreads {
 public:
  // Runs `body` on a thread of its own; false once the program is ending.
  // A thread that ended since the last start is joined first.
  template <class Body>
  bool start(const std::shared_ptr<ClientWriter>& writer, Body body) {
    std::vector<std::thread> ended;
    {
      lock::MutexLock lock(mutex_);
      if (ending_) return false;
      take_ended(ended);
      const std::uint64_t id = next_id_++;
      Running& running = running_[id];
      running.writer = writer;
      running.thread = std::thread([this, id, body = std::move(body)]() mutable {
        body();
        lock::MutexLock done(mutex_);
        ended_ids_.push_back(id);
        changed_.notify_all();
      });
    }
    for (auto& thread : ended) thread.join();
    return true;
  }

  // A server starts: connections are served again.
  void resume() {
    lock::MutexLock lock(mutex_);
    ending_ = false;
  }

  void end_all(std::chrono::milliseconds patience) noexcept {
    std::vector<std::thread> ended;
    std::size_t left = 0;
    {
      lock::MutexLock lock(mutex_);
      ending_ = true;
      for (auto& [id, running] : running_)
        if (auto writer = running.writer.lock()) writer->shut_down();
      changed_.wait_for(lock.native(), patience,
                        [this]() REQUIRES(mutex_) { return ended_ids_.size() == running_.size(); });
      take_ended(ended);
      left = running_.size();
      for (auto& [id, running] : running_) running.thread.detach();
      running_.clear();
    }
    for (auto& thread : ended) thread.join();
    if (left > 0) log_line(fmt::format("{} connection(s) still in a call at the end: left to end on their own", left));
  }

 private:
  struct Running {
    std::thread thread;
    std::weak_ptr<ClientWriter> writer;
  };
  void take_ended(std::vector<std::thread>& ended) REQUIRES(mutex_) {
    for (const std::uint64_t id : ended_ids_) {
      auto found = running_.find(id);
      if (found == running_.end()) continue;
      ended.push_back(std::move(found->second.thread));
      running_.erase(found);
    }
    ended_ids_.clear();
  }

  lock::Mutex mutex_;
  std::condition_variable changed_;
  bool ending_ GUARDED_BY(mutex_) = false;
  std::uint64_t next_id_ GUARDED_BY(mutex_) = 1;
  std::map<std::uint64_t, Running> running_ GUARDED_BY(mutex_);
  std::vector<std::uint64_t> ended_ids_ GUARDED_BY(mutex_);
};

// Never destroyed: a connection thread may end after the statics go.
ConnectionThreads& connection_threads() {
  static ConnectionThreads* const threads = new ConnectionThreads();
  return *threads;
}

// ---- Accepting.

// A condition logged once when it begins, again only after it ended.
class OnceLog {
 public:
  void happened(std::string_view line) {
    if (!logged_) log_line(line);
    logged_ = true;
  }
  void ended() noexcept { logged_ = false; }

 private:
  bool logged_ = false;
};

// A line logged at most once a minute, however often it happens.
class RareLog {
 public:
  void happened(std::string_view line) {
    const auto now = std::chrono::steady_clock::now();
    if (last_ && now - *last_ < std::chrono::minutes(1)) return;
    last_ = now;
    log_line(line);
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

struct Acceptor {
  std::shared_ptr<NativeSocketState> state;
  Dispatcher dispatch;
  std::shared_ptr<Admission> admission;
  RareLog refused;
  OnceLog out_of_resources;
};

void set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Only a process of our own user is served; anyone else is closed on at once.
void admit(us::UniqueFd socket, Acceptor& acceptor) {
  auto credentials = us::peer_credentials(socket.get());
  if (!credentials) {
    log_line("accept error: " + credentials.error().describe());
    return;
  }
  if (credentials->uid != ::geteuid()) {
    log_line(fmt::format("accept error: refused a connection from uid {}", credentials->uid));
    return;
  }
  auto slot = acceptor.admission->admit(socket.get(), credentials->pid);
  if (!slot) {
    acceptor.refused.happened("accept error: too many connections");
    return;
  }
  set_send_timeout(socket.get(), acceptor.admission->limits().send_timeout);
  Connection connection{std::make_shared<ClientWriter>(std::move(socket)), slot, acceptor.admission,
                        platform::read_process_identity(credentials->pid, credentials->uid)};
  try {
    if (connection_threads().start(connection.writer,
                                   [connection, state = acceptor.state, dispatch = acceptor.dispatch] {
                                     serve_client(connection, state, dispatch);
                                   }))
      return;
    log_line("accept error: the program is ending");
  } catch (const std::system_error& failure) {
    log_line(fmt::format("accept error: cannot start a connection thread: {}", failure.what()));
  }
  acceptor.admission->leave(slot);
  {
    lock::MutexLock lock(slot->mutex);
    slot->closed = true;
  }
  connection.writer->close();
}

bool out_of_resources(int os_error) {
  return os_error == EMFILE || os_error == ENFILE || os_error == ENOBUFS || os_error == ENOMEM;
}

bool listener_gone(int os_error) { return os_error == EBADF || os_error == EINVAL || os_error == ENOTSOCK; }

void serve_listener(int listener, std::shared_ptr<std::atomic<bool>> running, Acceptor acceptor) {
  constexpr int first_pause_ms = 20, longest_pause_ms = 500;
  int pause_ms = first_pause_ms;
  for (;;) {
    auto accepted = us::accept_from(listener);
    if (!running->load()) {
      log_line("server stopped");
      return;
    }
    if (accepted) {
      acceptor.out_of_resources.ended();
      pause_ms = first_pause_ms;
      admit(std::move(*accepted), acceptor);
      continue;
    }
    const int os_error = accepted.error().os_error;
    if (listener_gone(os_error)) {
      log_line("accept error: " + accepted.error().describe());
      return;
    }
    if (!out_of_resources(os_error)) {
      log_line("accept error: " + accepted.error().describe());
      continue;
    }
    // Descriptors or memory run out: the waiting client stays queued while
    // connections end; the loop slows down rather than spin and log.
    acceptor.out_of_resources.happened("accept error: " + accepted.error().describe());
    acceptor.state->note_accept_short_of_resources();
    ::poll(nullptr, 0, pause_ms);
    pause_ms = std::min(pause_ms * 2, longest_pause_ms);
  }
}

// ---- Starting.

std::unexpected<ServerError> start_failure(std::string message) {
  return std::unexpected(ServerError{std::move(message)});
}

}  // namespace

ServerHandle::ServerHandle(std::shared_ptr<NativeSocketState> state, endpoint::Endpoint where, us::Listener listener)
    : state_(std::move(state)),
      endpoint_(std::move(where)),
      listener_(std::move(listener)),
      running_(std::make_shared<std::atomic<bool>>(true)) {}

ServerHandle::~ServerHandle() { stop_server(*this); }

std::expected<ServerHandle, ServerError> start_server(std::shared_ptr<NativeSocketState> state, Dispatcher dispatch,
                                                      ServerLimits limits) {
  auto where = endpoint::current_endpoint();
  if (!where) return start_failure(where.error().display());
  if (auto folder = endpoint::create_private_folder(where->folder); !folder)
    return start_failure(folder.error().display());
  // The listener first: a live server keeps its socket and its token file.
  auto listener = us::listen_at(where->socket, where->lock, static_cast<int>(limits.backlog));
  if (!listener) return start_failure(listener.error().describe());
  ServerHandle server(std::move(state), std::move(*where), std::move(*listener));
  connection_threads().resume();
  const auto abandon = [&](std::string message) {
    std::error_code ignored;
    std::filesystem::remove(server.endpoint_.token, ignored);
    us::remove_socket_file(server.endpoint_.socket, server.endpoint_.lock, server.listener_.socket_file);
    (void)server.state_->set_caller_token(std::nullopt);
    return start_failure(std::move(message));
  };

  auto token = new_caller_token();
  if (!token) return abandon(token.error());
  if (auto written = base::write_file_atomic(server.endpoint_.token, token->view()); !written)
    return abandon(written.error().describe());
  if (auto held = server.state_->set_caller_token(std::move(*token)); !held) return abandon(held.error().message);
  try {
    server.thread_ = std::thread(
        serve_listener, server.listener_.fd.get(), server.running_,
        Acceptor{server.state_, std::move(dispatch), std::make_shared<Admission>(limits), RareLog{}, OnceLog{}});
  } catch (const std::system_error& failure) {
    return abandon(fmt::format("cannot start the server thread: {}", failure.what()));
  }
  return server;
}

void end_connections(std::chrono::milliseconds patience) noexcept { connection_threads().end_all(patience); }

void stop_server(ServerHandle& server) noexcept {
  if (!server.thread_.joinable()) return;
  server.running_->store(false);
  // The token file and the socket go while the listener still holds the
  // endpoint, so a successor's files are never the ones removed.
  std::error_code ignored;
  std::filesystem::remove(server.endpoint_.token, ignored);
  us::remove_socket_file(server.endpoint_.socket, server.endpoint_.lock, server.listener_.socket_file);
  ::shutdown(server.listener_.fd.get(), SHUT_RDWR);  // wakes the accept thread
  server.thread_.join();
  server.listener_.fd.reset();
  (void)server.state_->set_caller_token(std::nullopt);
}

}  // namespace safecore::native_socket
