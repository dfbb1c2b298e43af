/*
 * Serialises frames to each client under that writer's own lock, and keeps the caller token and
 * the client registry under two more. The id from register_client is what unregister_client later
 * takes, while broadcast_event shares ownership of the registered writers. A poisoned lock becomes
 * an error for token calls and frame writes; the registry calls then do nothing or count zero.
 */
#include "safecore/native_socket/socket_state.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>

#include "base/encoding.hpp"
#include "base/random.hpp"

namespace safecore::native_socket {

// raw_fd_ is declared before socket_, so the number is read before the descriptor's owner is moved
// away; swapping the members would break that.
ClientWriter::ClientWriter(platform::unix_socket::UniqueFd socket)
    : raw_fd_(socket.get()),
      socket_(lock::LockInfo{"client writer", "client writer mutex poisoned"}, std::move(socket)) {}

std::expected<void, FrameError> ClientWriter::write(std::string_view payload) {
  auto socket = socket_.lock();
  if (!socket) return std::unexpected(FrameError{FrameError::Kind::failed, socket.error().message});
  // After close() the descriptor is gone, so a writer still held elsewhere gets `closed` and never
  // writes to a reused number.
  if (!(*socket)->valid()) return std::unexpected(FrameError{FrameError::Kind::closed, {}});
  return write_frame((*socket)->get(), payload);
}

void ClientWriter::close() noexcept { socket_.lock_for_clearing()->reset(); }

void ClientWriter::shut_down() noexcept {
  // Under the lock close() takes: the descriptor is never another's by then.
  auto socket = socket_.lock_for_clearing();
  if (socket->valid()) ::shutdown(socket->get(), SHUT_RDWR);
}

NativeSocketState::NativeSocketState()
    : caller_token_(lock::LockInfo{"cli_token", "cli_token mutex poisoned"}),
      clients_(lock::LockInfo{"native socket clients", "native socket clients mutex poisoned"}) {}

std::expected<void, Aborted> NativeSocketState::set_caller_token(std::optional<base::SecretString> token) {
  auto held = caller_token_.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  **held = std::move(token);
  return {};
}

std::expected<bool, Aborted> NativeSocketState::caller_token_matches(
    const std::optional<base::SecretString>& presented) {
  auto held = caller_token_.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  if (!**held || !presented) return false;
  return base::constant_time_equal((**held)->as_bytes(), presented->as_bytes());
}

std::uint64_t NativeSocketState::register_client(std::shared_ptr<ClientWriter> writer) {
  const std::uint64_t id = next_client_id_.fetch_add(1);
  // The id is spent even when the lock fails; unregistering it later simply finds no entry.
  if (auto clients = clients_.lock()) (*clients)->emplace_back(id, std::move(writer));
  return id;
}

void NativeSocketState::unregister_client(std::uint64_t id) noexcept {
  auto clients = clients_.lock();
  if (!clients) return;
  std::erase_if(**clients, [id](const auto& entry) { return entry.first == id; });
}

std::size_t NativeSocketState::client_count() {
  auto clients = clients_.lock();
  return clients ? (*clients)->size() : 0;
}

void NativeSocketState::broadcast_event(std::string_view event) {
  // Shared pointers are copied under the lock and written to after it, so a slow client holds up
  // neither registration nor removal, and a writer unregistered meanwhile stays alive.
  std::vector<std::shared_ptr<ClientWriter>> writers;
  {
    auto clients = clients_.lock();
    if (!clients) return;
    for (const auto& entry : **clients) writers.push_back(entry.second);
  }
  for (const auto& writer : writers) (void)writer->write(event);
}

std::expected<base::SecretString, std::string> new_caller_token() {
  base::SecretBytes bytes(32);
  if (auto filled = base::fill_random(bytes); !filled) return std::unexpected(std::string("cannot read random bytes"));
  base::SecretString token;
  base::append_hex(token, bytes);
  return token;
}

}  // namespace safecore::native_socket
