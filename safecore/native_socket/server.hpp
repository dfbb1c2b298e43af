// The local socket server: one accept thread, one thread per connection
// that answers its requests strictly in order, so a request that waits for
// the user blocks only its own connection.
//
// Start: the private folder, the listener (a live server at the same
// endpoint fails the start before anything of it is touched), a new caller
// token in the token file and in memory, then the accept thread. Stop: the
// token file and the socket file go, the accept thread is woken and joined,
// the token is dropped. Connections already open are served on until their
// clients close them, but without a token every request is then refused.
//
// Any process of the user can connect, so what one client may hold is
// bounded: connections in all, from one process, and those that have not
// yet shown the caller token; the bytes all request buffers hold together;
// the wait for a first request and for the end of each frame; replies
// count in the same bytes until their clients take them. When a pool
// is full, a newcomer takes the place of a connection without the token
// (or, when connections in all run short, of one idle after its reply or
// whose client leaves its reply unread) of the process holding the most of
// them, so no process can crowd out another; a reply short of room takes
// it from replies left unread, the largest holder's first; a connection in its first moments gives way only to a
// newcomer of a process holding fewer. Running out of descriptors slows the accept loop down instead of spinning it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "platform/ipc_endpoint.hpp"
#include "platform/unix_socket.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/socket_state.hpp"

namespace safecore::native_socket {

struct ServerError {
  std::string message;
};

struct ServerLimits {
  std::size_t connections = 128;
  // Eight processes at their limit leave half of all connections to the others.
  std::size_t per_process = 8;
  std::size_t without_token = 32;
  // Connections waiting to be accepted: room for a whole pool arriving at
  // once, so a burst of non-blocking connects is not refused by the kernel.
  std::size_t backlog = 128;
  // A new connection's time for its first request before an equal holder may take its place.
  std::chrono::milliseconds first_request_window{1'000};
  // How long a connection that has not shown the token may wait idle.
  std::chrono::milliseconds idle_without_token{30'000};
  // From a frame's first byte to its last.
  std::chrono::milliseconds whole_frame{10'000};
  // A frame's share before the token was seen in it (or earlier on its connection).
  std::size_t before_token = 65'536;
  // Requests being read and replies not yet taken by their clients, together.
  std::size_t buffered_bytes = 64u << 20;
  // How long a ready reply waits for room in that budget, while replies
  // other clients leave unread give way to it.
  std::chrono::milliseconds reply_room_wait{2'000};
  // A reply or event not taken by the client within this ends its connection.
  std::chrono::milliseconds send_timeout{10'000};
};

class ServerHandle {
 public:
  ServerHandle(ServerHandle&&) noexcept = default;
  ServerHandle& operator=(ServerHandle&&) = delete;
  ServerHandle(const ServerHandle&) = delete;
  ServerHandle& operator=(const ServerHandle&) = delete;
  ~ServerHandle();

  const platform::ipc_endpoint::Endpoint& endpoint() const noexcept { return endpoint_; }
  bool running() const noexcept { return thread_.joinable(); }

 private:
  friend std::expected<ServerHandle, ServerError> start_server(std::shared_ptr<NativeSocketState> state,
                                                               Dispatcher dispatch, ServerLimits limits);
  friend void stop_server(ServerHandle& server) noexcept;
  ServerHandle(std::shared_ptr<NativeSocketState> state, platform::ipc_endpoint::Endpoint endpoint,
               platform::unix_socket::Listener listener);

  std::shared_ptr<NativeSocketState> state_;
  platform::ipc_endpoint::Endpoint endpoint_;
  platform::unix_socket::Listener listener_;
  std::shared_ptr<std::atomic<bool>> running_;
  std::thread thread_;
};

// Serves the endpoint of this process's environment.
std::expected<ServerHandle, ServerError> start_server(std::shared_ptr<NativeSocketState> state,
                                                      Dispatcher dispatch = dispatch_request, ServerLimits limits = {});
// Harmless on a stopped server.
void stop_server(ServerHandle& server) noexcept;

// The program is ending (lifecycle::shut_down_core): every connection still
// open, of any server of the process, is shut down and its thread joined,
// so none runs on while the core is torn down; no connection is served
// after, until a server starts again. A thread inside a call that does not end within `patience` (one
// waiting for the user) is left to end on its own, and said in a log line.
void end_connections(std::chrono::milliseconds patience) noexcept;

}  // namespace safecore::native_socket
