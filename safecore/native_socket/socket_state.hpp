// What the socket server shares between its threads and outlives a stop:
// the caller token and the registry of connected clients that events go to.
// Its locks are each held only for their own short step, never two at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/free_memory.hpp"
#include "base/secret.hpp"
#include "platform/unix_socket.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"
#include "safecore/native_socket/frame.hpp"

namespace safecore::native_socket {

// The writing half of one connection. A writer holds its lock for the whole
// frame, so replies and events never interleave on a connection.
class ClientWriter {
 public:
  explicit ClientWriter(platform::unix_socket::UniqueFd socket);
  int fd() const noexcept { return raw_fd_; }  // for the connection's own reads
  std::expected<void, FrameError> write(std::string_view payload);
  // Closes the connection; later writes (a broadcast holding an old copy) do nothing.
  void close() noexcept;
  // Ends the connection's traffic both ways, leaving the descriptor to its
  // thread: a read or write it is blocked in returns.
  void shut_down() noexcept;

 private:
  int raw_fd_;
  lock::Guarded<platform::unix_socket::UniqueFd> socket_;
};

class NativeSocketState {
 public:
  NativeSocketState();
  NativeSocketState(const NativeSocketState&) = delete;
  NativeSocketState& operator=(const NativeSocketState&) = delete;

  // ---- The caller token: present while a server runs.
  std::expected<void, Aborted> set_caller_token(std::optional<base::SecretString> token);
  // Whether `presented` equals the token held now, compared in constant time;
  // never with no token held or none presented.
  std::expected<bool, Aborted> caller_token_matches(const std::optional<base::SecretString>& presented);
  lock::Guarded<std::optional<base::SecretString>>& caller_token_lock() noexcept { return caller_token_; }

  // ---- Connected clients, in connection order. Ids count from 1. Behind a
  // poisoned registry a connection is served without being registered.
  std::uint64_t register_client(std::shared_ptr<ClientWriter> writer);
  void unregister_client(std::uint64_t id) noexcept;
  std::size_t client_count();
  // Sends the frame to every registered client; write failures are left to
  // each connection's own thread to notice.
  void broadcast_event(std::string_view event);

  // ---- Accepts that failed for want of descriptors or memory, since the
  // state was made; each one is a try of the accept loop's back-off.
  void note_accept_short_of_resources() noexcept { accepts_short_of_resources_.fetch_add(1); }
  std::uint64_t accepts_short_of_resources() const noexcept { return accepts_short_of_resources_.load(); }

  // ---- Request frames read from clients since the state was made: the
  // round trips clients made.
  void note_request_read() noexcept { requests_read_.fetch_add(1); }
  std::uint64_t requests_read() const noexcept { return requests_read_.load(); }

  // ---- The heap's free pages handed back once a connection that was sent
  // much (pages of a large vault's listing) or had a listing or search made
  // has ended: what its thread made and freed stays in that thread's malloc
  // arena otherwise, tens of megabytes after a few listings or searches of
  // 100,000 items. At most one pass a second, however many connections end.
  static constexpr std::size_t large_replies_bytes = std::size_t{1} << 20;
  static constexpr std::chrono::milliseconds release_spacing{1000};
  void connection_ended(std::size_t replied_bytes, bool made_listing) {
    if (made_listing || replied_bytes >= large_replies_bytes) release_free_memory_soon();
  }
  // From any thread: the releaser itself is asked from one at a time.
  void release_free_memory_soon() {
    std::lock_guard one_asker(free_memory_asked_);
    free_memory_.release_soon();
  }
  std::size_t free_memory_releases() const noexcept { return free_memory_.requests(); }

 private:
  lock::Guarded<std::optional<base::SecretString>> caller_token_;
  lock::Guarded<std::vector<std::pair<std::uint64_t, std::shared_ptr<ClientWriter>>>> clients_;
  std::atomic<std::uint64_t> next_client_id_{1};
  std::atomic<std::uint64_t> accepts_short_of_resources_{0};
  std::atomic<std::uint64_t> requests_read_{0};
  std::mutex free_memory_asked_;
  static void release_then_rest() {
    (void)base::release_free_memory();
    std::this_thread::sleep_for(release_spacing);
  }
  base::FreeMemoryReleaser free_memory_{release_then_rest};  // last: its running pass is joined first
};

// 32 bytes from the system's random source as 64 lower-case hex digits.
std::expected<base::SecretString, std::string> new_caller_token();

}  // namespace safecore::native_socket
