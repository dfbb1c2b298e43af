// What the pipe side keeps for the life of the process, beside the core's
// process state: the running server, the pending fills and the active tab,
// the temporary AI grants, the popup hand-offs and the external-mutation
// flag. Each has its own lock; none is held with another, except that
// starting and stopping hold the server slot while they set the token.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "base/time.hpp"
#include "safecore/ai_inbox/service.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/native_socket/ai_fill_memory.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/listing_snapshots.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/native_socket/remote_approvals.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/native_socket/socket_state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/operations.hpp"

namespace safecore::native_socket {

class PipeState {
 public:
  explicit PipeState(const base::Clock& clock);
  PipeState(const PipeState&) = delete;
  PipeState& operator=(const PipeState&) = delete;

  const base::Clock& clock() const noexcept { return clock_; }

  PendingFills fills;
  ActiveTab active_tab;
  socket_requests::TimedGrants timed_grants;
  socket_requests::TempGrants temp_grants;
  ReadApprovals read_approvals;
  // The user's "until lock" answer to handing out every SSH key.
  std::atomic<bool> ssh_keys_remembered{false};
  popup::PopupState popup;
  // AI fill approvals until lock and AI changes of logins' websites; emptied by locking.
  AiFillMemory fill_memory;
  // The listings clients read a page at a time; emptied by locking.
  ListingSnapshots listings;
  // AI requests waiting for the user's decision; emptied by locking.
  ai_open_request::AiRequestRegistry ai_requests;
  // AI writes queued while locked, run after each unlock, and their report.
  ai_inbox::InboxService inbox;
  std::shared_ptr<NativeSocketState> socket = std::make_shared<NativeSocketState>();

  // The server slot; held for a whole start or stop.
  lock::Mutex server_mutex;
  std::optional<ServerHandle> server GUARDED_BY(server_mutex);
  std::atomic<bool> sweeper_started{false};

  // Every socket operation, served by BrowserOperations.
  socket_requests::LocalOperations& operations() noexcept { return *operations_; }
  DispatchServices services();
  RegistryRelay& registry_relay() noexcept { return relay_; }

 private:
  const base::Clock& clock_;
  RegistryRelay relay_;
  std::unique_ptr<socket_requests::LocalOperations> operations_;
};

PipeState& pipe_state() noexcept;

// The after-unlock step: the process's inbox runs for its own state only.
void process_ai_inbox_after_unlock(session::CoreState& state);

// The pipe handlers that change items or projects call it after the change.
void mark_external_mutation() noexcept;

// Sends the "pending_fill" event for the host to every connected client.
void notify_pending_fill(std::string_view host);

// Queues an AI fill for a site text, announces it; the host, or none when
// the text has no host.
std::optional<std::string> queue_fill_for_origin(std::string_view item_id, std::string_view site);

// The sweeper thread's body: every 30 s drops expired fills and the
// listings read a page at a time that nobody read on (handing back the heap
// pages they held). Never returns.
[[noreturn]] void sweep_pipe_state(PipeState& state);

}  // namespace safecore::native_socket
