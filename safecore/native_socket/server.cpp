#include "safecore/native_socket/server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "platform/process_identity.hpp"
#include "safecore/native_socket/frame.hpp"
#include "safecore/native_socket/handle_request.hpp"

namespace safecore::native_socket {

namespace us = platform::unix_socket;
namespace endpoint = platform::ipc_endpoint;

namespace {

void log_line(std::string_view message) { base::log_tagged("native-pipe", message); }

// ---- One connection.

void serve_connection(const std::shared_ptr<ClientWriter>& writer, NativeSocketState& state,
                      const platform::ProcessIdentity& peer, const Dispatcher& dispatch) {
  for (;;) {
    auto request = read_frame(writer->fd());
    if (!request) {
      if (request.error().kind != FrameError::Kind::closed) log_line("client error: " + request.error().message);
      return;
    }
    const base::SecretString reply = handle_socket_request(request->view(), state, peer, dispatch);
    if (auto written = writer->write(reply.view()); !written) {
      if (written.error().kind != FrameError::Kind::closed) log_line("client error: " + written.error().message);
      return;
    }
  }
}

// The body of a connection's thread: registered for events from the start,
// also before its first request, until the connection ends.
void serve_client(us::UniqueFd socket, platform::ProcessIdentity peer, std::shared_ptr<NativeSocketState> state,
                  Dispatcher dispatch) {
  auto writer = std::make_shared<ClientWriter>(std::move(socket));
  const std::uint64_t id = state->register_client(writer);
  try {
    serve_connection(writer, *state, peer, dispatch);
  } catch (const std::exception& failure) {
    log_line(fmt::format("client error: {}", failure.what()));
  }
  state->unregister_client(id);
  writer->close();
}

// ---- Accepting.

// Only a process of our own user is served; anyone else is closed on at once.
void admit(us::UniqueFd socket, const std::shared_ptr<NativeSocketState>& state, const Dispatcher& dispatch) {
  auto credentials = us::peer_credentials(socket.get());
  if (!credentials) {
    log_line("accept error: " + credentials.error().describe());
    return;
  }
  if (credentials->uid != ::geteuid()) {
    log_line(fmt::format("accept error: refused a connection from uid {}", credentials->uid));
    return;
  }
  platform::ProcessIdentity peer = platform::read_process_identity(credentials->pid, credentials->uid);
  try {
    std::thread(serve_client, std::move(socket), std::move(peer), state, dispatch).detach();
  } catch (const std::system_error& failure) {
    log_line(fmt::format("accept error: cannot start a connection thread: {}", failure.what()));
  }
}

bool out_of_resources(int os_error) {
  return os_error == EMFILE || os_error == ENFILE || os_error == ENOBUFS || os_error == ENOMEM;
}

bool listener_gone(int os_error) { return os_error == EBADF || os_error == EINVAL || os_error == ENOTSOCK; }

void serve_listener(int listener, std::shared_ptr<std::atomic<bool>> running, std::shared_ptr<NativeSocketState> state,
                    Dispatcher dispatch) {
  for (;;) {
    auto accepted = us::accept_from(listener);
    if (!running->load()) {
      log_line("server stopped");
      return;
    }
    if (accepted) {
      admit(std::move(*accepted), state, dispatch);
      continue;
    }
    log_line("accept error: " + accepted.error().describe());
    if (listener_gone(accepted.error().os_error)) return;
    // Descriptors or memory run out: give the connections a moment to end.
    if (out_of_resources(accepted.error().os_error)) ::poll(nullptr, 0, 100);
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

std::expected<ServerHandle, ServerError> start_server(std::shared_ptr<NativeSocketState> state, Dispatcher dispatch) {
  auto where = endpoint::current_endpoint();
  if (!where) return start_failure(where.error().display());
  if (auto folder = endpoint::create_private_folder(where->folder); !folder)
    return start_failure(folder.error().display());
  // The listener first: a live server keeps its socket and its token file.
  auto listener = us::listen_at(where->socket, where->lock);
  if (!listener) return start_failure(listener.error().describe());
  ServerHandle server(std::move(state), std::move(*where), std::move(*listener));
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
    server.thread_ =
        std::thread(serve_listener, server.listener_.fd.get(), server.running_, server.state_, std::move(dispatch));
  } catch (const std::system_error& failure) {
    return abandon(fmt::format("cannot start the server thread: {}", failure.what()));
  }
  return server;
}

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
