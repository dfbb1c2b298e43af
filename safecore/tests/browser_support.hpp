// Two unlocked vaults ("default" and "v_team") behind a real socket server
// whose dispatcher runs the browser extension's operations, with a desktop
// stand-in that answers confirmations and can take the popup's copies.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "safecore/ai_inbox/service.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"
#include "safecore/tests/socket_test_client.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::test {

class BrowserVaults : public ItemVaults, protected ClientParts {
 protected:
  BrowserVaults() : ClientParts(state, clock) {}
  void SetUp() override;
  void TearDown() override;

  // Stores the payload; its id. Each item is a second newer than the one before.
  std::string put(vault_core::ItemPayload payload, const std::string& vault_id = "default");
  void set_last_used(const std::string& id, std::int64_t at, const std::string& vault_id = "default");
  void set_favorite(const std::string& id, const std::string& vault_id = "default");
  // Opens the session of a vault that lock_vault closed.
  void reopen_vault(const std::string& vault_id);

  // One request over a connection of this process; the parsed reply.
  nlohmann::json ask(const std::string& request);
  // The reply's error text, "" when it succeeded.
  std::string error_of(const std::string& request);

  // Takes popup copies as the desktop UI's poll does, until stopped.
  void start_taking_copies();
  std::vector<std::string> taken_copies();

  std::vector<std::string> opened_urls();

  // Who may make browser requests: everyone by default, as these tests
  // drive the operations; the caller check's own tests put the real one.
  virtual native_socket::BrowserAdmission browser_admission();
  std::filesystem::path socket_path() const { return server_->endpoint().socket; }
  std::filesystem::path token_path() const { return server_->endpoint().token; }

  native_socket::popup::PopupState popup;
  std::optional<native_socket::BrowserOperations> operations;
  std::optional<ConfirmAnswerer> answerer;

 private:
  native_socket::Dispatcher dispatcher_;
  // Locked AI writes wait here, as in the process; run through dispatcher_.
  std::optional<ai_inbox::InboxService> inbox_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir / "run").c_str()};
  native_socket::PendingFills fills_{clock};
  native_socket::ActiveTab active_tab_;
  std::shared_ptr<native_socket::NativeSocketState> socket_state_ =
      std::make_shared<native_socket::NativeSocketState>();
  std::optional<native_socket::ServerHandle> server_;
  std::optional<SocketClient> client_;
  std::string token_;
  std::int64_t next_time_ = t0;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> copies_;
  std::atomic<bool> stop_taking_{false};
  std::optional<std::thread> taker_;
};

}  // namespace safecore::test
