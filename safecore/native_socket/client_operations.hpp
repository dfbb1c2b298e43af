// The command-line and AI client operations of this build: listing, search,
// reads, the AI item selector and the SSH key list, with who may see what
// applied to every result. The browser's operations are added on top of
// these (BrowserOperations), which is what the process serves.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "safecore/native_socket/ai_fill_memory.hpp"
#include "safecore/native_socket/listing_page.hpp"
#include "safecore/native_socket/listing_snapshots.hpp"
#include "safecore/native_socket/orbalen_program.hpp"
#include "safecore/native_socket/secret_reference.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/operations.hpp"
#include "safecore/socket_requests/visibility.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::cli_confirm {
class ConfirmRegistry;
}
namespace safecore::ai_open_request {
class AiRequestRegistry;
class PhoneRoute;
}  // namespace safecore::ai_open_request
namespace safecore::ai_inbox {
class VouchKey;
}
namespace safecore::relay {
class RelayRegistry;
}

namespace safecore::native_socket {

class ReadApprovals;
struct FillServices;

using UrlOpener = std::function<std::expected<void, std::string>(std::string_view url)>;
// Queues a pending fill of the item for the target's site; its host, or none.
using FillQueue = std::function<std::optional<std::string>(std::string_view item_id, std::string_view target)>;

// What the operations work on; every reference outlives them.
struct ClientServices {
  session::CoreState& state;
  socket_requests::TempGrants& temp_grants;
  ReadApprovals& read_approvals;
  cli_confirm::ConfirmRegistry& confirmations;
  // Set while the user's "until lock" answer to the SSH key list holds.
  std::atomic<bool>& ssh_keys_remembered;
  ai_open_request::AiRequestRegistry& ai_requests;
  // Hands an AI request to the phone while a remote grant is active.
  ai_open_request::PhoneRoute& phone;
  // Tags the verified callers of saves parked in the AI inbox.
  const ai_inbox::VouchKey& inbox_vouch;
  // Where remote approvals are polled.
  relay::RelayRegistry& relay;
  // Project environments opened to AI for a while.
  socket_requests::TimedGrants& timed_grants;
  ProgramCheck is_cli_program{};
  // What AI fills remember until lock; none: the operations keep their own.
  AiFillMemory* fill_memory = nullptr;
  // The listings read a page at a time; none: the operations keep their own.
  ListingSnapshots* listings = nullptr;
  // Website fills: none opens the default browser, queues in the process's pending fills.
  UrlOpener open_url{};
  FillQueue queue_fill{};
};

class ClientOperations : public socket_requests::LocalOperations {
 public:
  explicit ClientOperations(ClientServices services) : s_(std::move(services)) {}

  std::expected<std::string, std::string> resolve_item_selector(std::string_view selector) override;
  socket_requests::OperationResult cli_list(const pipe_records::CliList& request,
                                            const socket_requests::Caller& caller) override;
  socket_requests::OperationResult cli_search(const pipe_records::CliSearch& request,
                                              const socket_requests::Caller& caller) override;
  socket_requests::OperationResult cli_get(std::string_view selector, const pipe_records::CliGet& request,
                                           const socket_requests::Caller& caller) override;
  socket_requests::OperationResult agent_list_ssh_keys() override;
  std::expected<socket_requests::GeneratedPasswordData, std::string> generate_password(
      const socket_requests::GenerateOptions& options) override;
  // Parked in the registry until the user decides (ai_request_access.cpp).
  socket_requests::OperationResult request_access(const pipe_records::AiRequestAccess& request) override;
  // ---- Item writes and fills (client_writes.cpp).
  socket_requests::OperationResult cli_create(const pipe_records::CliCreate& request,
                                              const socket_requests::Caller& caller) override;
  socket_requests::OperationResult cli_update(const pipe_records::CliUpdate& request,
                                              const socket_requests::Caller& caller) override;
  socket_requests::OperationResult cli_delete(const pipe_records::CliDelete& request,
                                              const socket_requests::Caller& caller) override;
  socket_requests::OperationResult ai_fill_login(std::string_view item_id, const std::optional<std::string>& url,
                                                 bool open, const socket_requests::Caller& caller) override;
  socket_requests::OperationResult ai_fill_app(std::string_view item_id, const pipe_records::AiFillApp& request,
                                               const socket_requests::Caller& caller) override;

  // One access-log entry in the item's vault per AI read.
  void log_ai_reads(std::span<const socket_requests::AiReadEntry> entries) override;

  // ---- Remote approvals (remote_approvals.cpp).
  socket_requests::RemoteAnswer answer_for_request(std::string_view wake_id) override;
  bool count_live_pending(std::string_view wake_id) override;

  // ---- Projects and secret references (project_operations.cpp).
  socket_requests::OperationResult project_list(const pipe_records::ProjectList& request,
                                                const socket_requests::Caller& caller) override;
  socket_requests::LoggedResult project_get(const pipe_records::ProjectGet& request,
                                            const socket_requests::Caller& caller) override;
  socket_requests::LoggedResult cli_resolve_ref(const pipe_records::CliResolveRef& request,
                                                const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_link(const socket_requests::ProjectLink& request,
                                                const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_unlink(const pipe_records::ProjectUnlink& request,
                                                  const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_set_var(const pipe_records::ProjectSetVar& request,
                                                   const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_remove_var(const pipe_records::ProjectRemoveVar& request,
                                                      const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_set_env(const pipe_records::ProjectSetEnv& request,
                                                   const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_capture(const pipe_records::ProjectCapture& request,
                                                   const socket_requests::Caller& caller) override;
  socket_requests::OperationResult project_grant(std::string_view name, std::string_view stage,
                                                 std::uint64_t seconds) override;

 private:
  // Where the item lives (else the active vault), its entry in that vault's
  // open map for a caller holding `grants`; none when it is not open.
  std::expected<std::optional<socket_requests::AiOpenEntry>, std::string> open_entry(
      std::string_view item_id, const socket_requests::GrantedItems& grants);
  bool peer_runs_cli() const;
  // A terminal caller's read of `subject` is asked for unless the subject is
  // open to AI with its values shown, or our own program injects it.
  std::expected<void, std::string> approve_terminal_read(const base::Uuid& subject, std::string_view what,
                                                         const std::optional<std::string>& field, bool for_run);
  socket_requests::LoggedResult resolve_item_reference(const ItemReference& reference, bool for_run,
                                                       const socket_requests::Caller& caller);
  socket_requests::LoggedResult resolve_project_reference(const ProjectReference& reference, bool for_run,
                                                          const socket_requests::Caller& caller);

  std::vector<socket_requests::TimedGrant> running_project_grants();
  FillServices fill_services();
  // A listing's reply: the whole, or one page cut from a snapshot made once
  // per paged read (`make` lists every vault).
  socket_requests::OperationResult listing_reply(
      ListingAsk ask, const PageAsk& page, const std::optional<std::string>& stamp,
      const std::function<std::expected<std::vector<pipe_records::CliItemSummary>, std::string>()>& make);
  AiFillMemory& fill_memory() noexcept { return s_.fill_memory != nullptr ? *s_.fill_memory : own_fill_memory_; }
  ListingSnapshots& listings() noexcept { return s_.listings != nullptr ? *s_.listings : own_listings_; }

  ClientServices s_;
  AiFillMemory own_fill_memory_;
  ListingSnapshots own_listings_;
};

}  // namespace safecore::native_socket
