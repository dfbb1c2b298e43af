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
#pragma once

#include <atomic>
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
                                                               Dispatcher dispatch);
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
                                                      Dispatcher dispatch = dispatch_request);
// Harmless on a stopped server.
void stop_server(ServerHandle& server) noexcept;

}  // namespace safecore::native_socket
