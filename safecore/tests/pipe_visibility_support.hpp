// Two unlocked vaults ("default" and "v_team") behind a real socket server
// whose dispatcher runs this build's client operations, for the listing,
// read, approval and lookup tests. The items are AI-readable, use-only and
// hidden ones, archived and trashed ones, a project with links and
// references, SSH keys; `ids` names them by title.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "safecore/ai_inbox/service.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/client_parts.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/socket_test_client.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::test {

// Answers every confirmation the registry holds, as told, and keeps what it was asked.
class ConfirmAnswerer {
 public:
  explicit ConfirmAnswerer(cli_confirm::ConfirmRegistry& registry);
  ~ConfirmAnswerer();
  ConfirmAnswerer(const ConfirmAnswerer&) = delete;
  ConfirmAnswerer& operator=(const ConfirmAnswerer&) = delete;

  void answer_with(bool approved, bool remember = false);
  std::vector<std::string> asked();  // the detail texts, oldest first
  void forget_asked();

 private:
  cli_confirm::ConfirmRegistry& registry_;
  std::mutex mutex_;
  bool approved_ = true;
  bool remember_ = false;
  std::vector<std::string> asked_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A client process of its own, started with a new controlling terminal (a
// pseudo-terminal) or in a new session without any; each line given to it
// goes out over its own connection and its reply line comes back.
class SessionClient {
 public:
  SessionClient(const std::filesystem::path& socket, bool with_terminal);
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;
  std::string request(const std::string& frame_json);

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
};

class VisibilityVaults : public ItemVaults, protected ClientParts {
 protected:
  // Expired AI access requests are logged in the vaults.
  VisibilityVaults()
      : ClientParts(state, clock,
                    [this](const std::vector<ai_open_request::AiRequestRecord>& e) { log_expired_requests(e); }) {}
  void SetUp() override;
  void TearDown() override;

  // Stores the payload in the vault; its id. Each one a second newer than the one before.
  std::string put(vault_core::ItemPayload payload, const std::string& vault_id = "default");
  // The same, bypassing item creation (which would inline a project's references).
  std::string put_as_stored(vault_core::ItemPayload payload, const std::string& vault_id = "default");
  void archive(const std::string& title, const std::string& vault_id = "default");
  void trash(const std::string& title, const std::string& vault_id = "default");

  // One request over a plain connection of this process; the parsed reply.
  nlohmann::json ask(const std::string& request);
  // The same as the AI client "agent" (over the socket: never verified).
  nlohmann::json ask_as_ai(std::string request, const std::string& lang = "en");
  // Run in the process for the verified caller "agent".
  // `context` carries what a replay of a decided request would (its earlier decision).
  nlohmann::json ask_in_process(const std::string& request, const std::string& lang = "en",
                                socket_requests::InProcessContext context = {});
  // The request with the caller token, ready for a SessionClient.
  std::string framed(const std::string& request) const;
  const std::filesystem::path& socket_path() const { return server_->endpoint().socket; }

  // A stored request run in the process through this fixture's dispatcher.
  base::SecretString dispatch_stored(std::string_view request, std::optional<std::string_view> peer,
                                     socket_requests::InProcessContext context);

  void log_expired_requests(const std::vector<ai_open_request::AiRequestRecord>& expired);
  void grant_this_unlock(const std::string& title, bool show_secret, const std::string& client = "agent");

  // The peer taken for this installation's command-line program.
  std::filesystem::path cli_program = "/nonexistent/bin/orbalen";
  // AI fill memory until lock, and the website fills: what was queued
  // (item id, target) and opened, recorded instead of reaching a browser.
  native_socket::AiFillMemory fill_memory;
  std::mutex fills_mutex;
  std::vector<std::pair<std::string, std::string>> queued_fills;
  std::vector<std::string> opened_urls;
  std::optional<std::string> open_failure;  // set: opening fails with it
  std::optional<native_socket::BrowserOperations> operations;
  std::optional<ConfirmAnswerer> answerer;
  // Where locked AI writes wait, as in the process; made by SetUp.
  std::optional<ai_inbox::InboxService> inbox;

 private:
  void seed();
  native_socket::Dispatcher dispatcher_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir / "run").c_str()};
  native_socket::PendingFills fills_{clock};
  native_socket::ActiveTab active_tab_;
  native_socket::popup::PopupState popup_;
  std::shared_ptr<native_socket::NativeSocketState> socket_state_ =
      std::make_shared<native_socket::NativeSocketState>();
  std::optional<native_socket::ServerHandle> server_;
  std::optional<SocketClient> client_;
  std::string token_;
  std::int64_t next_time_ = t0;
};

// Payload builders.
vault_core::ItemPayload login_item(std::string title, std::string username, std::string password,
                                   std::vector<std::string> urls = {}, std::string notes = "");
vault_core::ItemPayload note_item(std::string title, std::string content);
vault_core::ItemPayload open_to_ai(vault_core::ItemPayload payload, bool use_only = false);

std::vector<std::string> titles_of(const nlohmann::json& reply);

}  // namespace safecore::test
