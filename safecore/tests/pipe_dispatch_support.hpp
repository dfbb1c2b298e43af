// A dispatcher over doubles behind a real socket server, for the dispatch,
// routing and fill tests: operations that record what reached them, an AI
// inbox and a relay that answer with ids, a clock the test moves and an
// unlocked flag the test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/access.hpp"
#include "safecore/socket_requests/operations.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace safecore::test {

// Each operation records "name" (and what matters of its arguments) and
// answers {"op":"name"}, or the error a test put in `fail_with`.
class RecordingOperations : public socket_requests::LocalOperations {
 public:
  using Caller = socket_requests::Caller;
  using Result = socket_requests::OperationResult;

  std::vector<std::string> calls();
  void clear();
  // Stays in force from one request to the next, so a single setting can make several different
  // requests fail, as the test of error prefixes does with three of them.
  std::optional<std::string> fail_with;
  socket_requests::GenerateOptions last_generate;
  std::uint64_t last_grant_seconds = 0;
  socket_requests::RemoteAnswer remote;
  // With `remote` in state none, true makes a poll answer remote_pending and false makes it answer
  // remote_expired.
  bool live_pending = false;
  std::vector<socket_requests::AiReadEntry> logged;
  std::size_t logged_writes = 0;  // calls to log_ai_reads: one per request
  // Runs inside cli_create (a confirmation, for instance); its text is the data's "answer".
  std::function<std::expected<std::string, std::string>()> on_create;

  // Operations recorded without a Caller leave the same text for a terminal and for an AI client;
  // those that pass one on to record() gain " [ai]" when an AI asked.
  Result get_candidates(const socket_requests::GetCandidates&) override { return record("get_candidates"); }
  Result popup_list(const socket_requests::PopupList&) override { return record("popup_list"); }
  Result popup_item(const socket_requests::PopupItem&) override { return record("popup_item"); }
  Result popup_reveal(const socket_requests::PopupReveal&) override { return record("popup_reveal"); }
  std::expected<void, std::string> popup_copy(const socket_requests::PopupCopy&) override;
  Result fetch_credentials(const socket_requests::FetchCredentials&) override { return record("fetch_credentials"); }
  // Reached before the lock test, so it can run on a locked vault. It refuses "bad.example" with
  // rp_id_mismatch, which lets a test tell this check from the lock's own refusal.
  std::expected<std::string, std::string> webauthn_rp_origin(std::string_view rp_id,
                                                             const std::optional<std::string>&) override;
  Result webauthn_create(const socket_requests::WebauthnCreate&, std::string_view) override {
    return record("webauthn_create");
  }
  std::expected<base::SecretString, std::string> webauthn_check_client_data(std::string_view,
                                                                            std::string_view origin) override;
  Result webauthn_find_passkeys(const socket_requests::WebauthnGet&, const base::SecretString&,
                                std::string_view) override {
    return record("webauthn_find_passkeys");
  }
  Result save_credential(const socket_requests::SaveCredential&) override { return record("save_credential"); }
  Result update_credential(const socket_requests::UpdateCredential&) override { return record("update_credential"); }
  Result get_totp_code(const socket_requests::GetTotpCode&) override { return record("get_totp_code"); }
  std::expected<void, std::string> quick_access_link(std::string_view origin, bool search) override;
  // Answers "id-of-" followed by the selector, so "github" becomes "id-of-github"; "unknown" fails
  // with "not_found: no such item". The changed text lets a test see whether a later operation got
  // the resolved id or the selector as typed.
  std::expected<std::string, std::string> resolve_item_selector(std::string_view selector) override;
  Result cli_list(const pipe_records::CliList&, const Caller& c) override { return record("cli_list", c); }
  Result cli_search(const pipe_records::CliSearch&, const Caller& c) override { return record("cli_search", c); }
  Result cli_get(std::string_view selector, const pipe_records::CliGet&, const Caller& c) override {
    return record("cli_get:" + std::string(selector), c);
  }
  // The suffix records the `open` flag as it arrived: a request that leaves it out is recorded
  // with ":open", one with "open":false with ":stay".
  Result ai_fill_login(std::string_view item, const std::optional<std::string>&, bool open, const Caller& c) override {
    return record("ai_fill_login:" + std::string(item) + (open ? ":open" : ":stay"), c);
  }
  Result ai_fill_app(std::string_view item, const pipe_records::AiFillApp&, const Caller& c) override {
    return record("ai_fill_app:" + std::string(item), c);
  }
  socket_requests::LoggedResult cli_resolve_ref(const pipe_records::CliResolveRef&, const Caller& c) override;
  // Keeps the options in last_generate and answers the fixed password "generated" with 64 bits, so
  // what a test compares is how the dispatcher filled in the options.
  std::expected<socket_requests::GeneratedPasswordData, std::string> generate_password(
      const socket_requests::GenerateOptions& options) override;
  Result agent_list_ssh_keys() override { return record("agent_list_ssh_keys"); }
  Result cli_create(const pipe_records::CliCreate&, const Caller& c) override;
  Result cli_update(const pipe_records::CliUpdate&, const Caller& c) override { return record("cli_update", c); }
  Result cli_delete(const pipe_records::CliDelete&, const Caller& c) override { return record("cli_delete", c); }
  Result project_list(const pipe_records::ProjectList&, const Caller& c) override { return record("project_list", c); }
  socket_requests::LoggedResult project_get(const pipe_records::ProjectGet&, const Caller& c) override;
  Result project_set_var(const pipe_records::ProjectSetVar&, const Caller& c) override {
    return record("project_set_var", c);
  }
  Result project_remove_var(const pipe_records::ProjectRemoveVar&, const Caller& c) override {
    return record("project_remove_var", c);
  }
  Result project_set_env(const pipe_records::ProjectSetEnv&, const Caller& c) override {
    return record("project_set_env", c);
  }
  Result project_link(const pipe_records::ProjectLink&, const Caller& c) override { return record("project_link", c); }
  Result project_unlink(const pipe_records::ProjectUnlink&, const Caller& c) override {
    return record("project_unlink", c);
  }
  Result project_capture(const pipe_records::ProjectCapture&, const Caller& c) override {
    return record("project_capture", c);
  }
  Result project_grant(std::string_view, std::string_view, std::uint64_t seconds) override;
  Result request_access(const pipe_records::AiRequestAccess&) override { return record("request_access"); }
  socket_requests::RemoteAnswer answer_for_request(std::string_view wake_id) override;
  bool count_live_pending(std::string_view) override { return live_pending; }
  void log_ai_reads(std::span<const socket_requests::AiReadEntry> entries) override;

 private:
  // Appends the text, with " [ai]" added for an AI caller, and answers with the same text: an AI's
  // read gives {"op":"cli_resolve_ref [ai]"}. With no caller passed, no mark is added.
  Result record(std::string call, std::optional<Caller> caller = std::nullopt);
  void note(std::string call);

  // The public fields above are read and set by tests without this lock, so change them only
  // between requests, once the last reply is in.
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RecordingInbox : public socket_requests::AiInbox {
 public:
  std::expected<std::size_t, std::string> entry_count() override;
  std::expected<std::string, std::string> seal_and_store(std::string_view request_text,
                                                         std::optional<std::string_view> verified_peer) override;
  std::vector<std::string> stored();
  // Lets a test bring the inbox to a chosen fill level without sending that many requests.
  std::size_t preloaded = 0;  // entries counted before the test's own

 private:
  std::mutex mutex_;
  std::vector<std::string> stored_;
};

// An AI request can end up waiting on this relay once routing is on: a search whose approval is
// used up is answered "remote_pending:" plus an id such as relay1.
class RecordingRelay : public socket_requests::ApprovalRelay {
 public:
  bool available() const override { return reachable; }
  bool reachable = true;  // false: a build without the relay service
  std::expected<socket_requests::RelayLookup, std::string> lookup_answer(
      const socket_requests::RelayRequest& request) override;
  void end_grant_by_id(std::string_view grant_id, std::string_view reason) override;
  std::vector<socket_requests::RelayRequest> requests();
  std::vector<std::string> ended();

 private:
  std::mutex mutex_;
  std::vector<socket_requests::RelayRequest> requests_;
  std::vector<std::string> ended_;
};

// A socket server whose dispatcher runs over the doubles above.
class DispatchFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends one request with the token; the reply frame.
  std::string ask(std::string_view request);
  // The same with "id":"mcp" (an AI caller) and the given client name.
  std::string ask_as_ai(std::string_view request, std::string_view client = "agent");
  void set_unlocked(bool unlocked) { unlocked_ = unlocked; }
  // Off: the dispatcher alone, without the routing of AI requests to the
  // inbox and the relay (before the first ask).
  void route_ai_requests(bool on) { routed_ = on; }
  // Connects when there is no connection yet and otherwise returns the one in use, so requests
  // share a connection until reconnect().
  SocketClient& client();
  // The next client() is a new connection.
  void reconnect() { client_.reset(); }
  // Needs a running server: server_ is empty until it has been started, and dereferencing it then
  // is undefined.
  const platform::ipc_endpoint::Endpoint& endpoint() const { return server_->endpoint(); }

  // Declared before gate_ and fills_ because their initializers take it and members are built in
  // order of declaration.
  base::testing::TestClock clock_;
  RecordingOperations operations_;
  RecordingInbox inbox_;
  RecordingRelay relay_;
  session::AccessGate gate_{clock_};
  native_socket::PendingFills fills_{clock_};
  native_socket::ActiveTab active_tab_;
  native_socket::popup::PopupState popup_;
  // The links handed to the URL opener, in order. With open_error_ set, an open fails and the
  // client gets "open_failed: " plus that text.
  std::vector<std::string> opened_;
  std::optional<std::string> open_error_;

 private:
  void start();

  // Must come before runtime_, whose initializer builds a path inside it. Destruction runs the
  // other way, so the guard of the environment variable goes before the directory.
  TempDir dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  std::atomic<bool> unlocked_{false};
  // Takes effect when the server starts, which is why a fixture's SetUp can turn routing off and a
  // test body can still turn it on before its first request.
  bool routed_ = true;
  std::shared_ptr<native_socket::NativeSocketState> state_ = std::make_shared<native_socket::NativeSocketState>();
  // Declared after the doubles, the gate and the state, so that it is destroyed before the objects
  // its dispatcher works on.
  std::optional<native_socket::ServerHandle> server_;
  std::optional<SocketClient> client_;
  std::string token_;
};

}  // namespace safecore::test
