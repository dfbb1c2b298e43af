// What the dispatcher hands requests to: the local client operations
// (browser, command line, AI clients, projects), the AI inbox and the
// approval relay. Every member is pure, so a process that leaves one out
// does not build; the process serves them with BrowserOperations,
// ai_inbox::InboxService and RegistryRelay.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace base::json {
class Writer;
}

namespace safecore::socket_requests {

// Writes an operation's data record; owns what it writes.
using ReplyData = std::function<void(base::json::Writer&)>;
// The data record, or the error text the client receives unchanged.
using OperationResult = std::expected<ReplyData, std::string>;

// A success that the dispatcher logs as an AI read: the item (or project)
// and what the log entry names beside it.
struct LoggedData {
  ReplyData data;
  std::string item_id;
  std::optional<std::string> field;
  std::optional<std::string> detail;
};
using LoggedResult = std::expected<LoggedData, std::string>;

struct Caller {
  bool as_ai = false;
  std::optional<std::string> client;
  std::optional<std::string> term;
};

struct GenerateOptions {
  std::uint32_t length = 20;
  bool lowercase = true;
  bool uppercase = true;
  bool digits = true;
  bool symbols = true;
  bool exclude_ambiguous = false;

  friend bool operator==(const GenerateOptions&, const GenerateOptions&) = default;
};

struct GeneratedPasswordData {
  base::SecretString password;
  double entropy_bits = 0;
};

// A remote approval as the relay reports it.
struct RemoteAnswer {
  enum class State : std::uint8_t { granted, denied, ended, none };
  State state = State::none;
  std::optional<base::SecretString> text;  // granted: the answer (none: send again); ended: the reason
};

struct AiReadEntry {
  std::optional<std::string> client;
  bool verified = false;
  std::string item_id;
  std::string action;
  std::optional<std::string> field;
  std::optional<std::string> detail;
};

// Every request the socket serves: the process must answer each one, so a
// missing operation fails the build rather than shipping as a refusal.
class LocalOperations {
 public:
  virtual ~LocalOperations() = default;

  // ---- Browser extension.
  virtual OperationResult get_candidates(const GetCandidates& request) = 0;
  virtual OperationResult popup_list(const PopupList& request) = 0;
  virtual OperationResult popup_item(const PopupItem& request) = 0;
  virtual OperationResult popup_reveal(const PopupReveal& request) = 0;
  virtual std::expected<void, std::string> popup_copy(const PopupCopy& request) = 0;
  virtual OperationResult fetch_credentials(const FetchCredentials& request) = 0;
  virtual std::expected<std::string, std::string> webauthn_rp_origin(std::string_view rp_id,
                                                                     const std::optional<std::string>& origin) = 0;
  // `browser` names the admitted caller's browser on the card.
  virtual OperationResult webauthn_create(const WebauthnCreate& request, std::string_view browser) = 0;
  // The decoded client data the passkey lookup signs over.
  virtual std::expected<base::SecretString, std::string> webauthn_check_client_data(std::string_view client_data_b64,
                                                                                    std::string_view origin) = 0;
  virtual OperationResult webauthn_find_passkeys(const WebauthnGet& request, const base::SecretString& client_data,
                                                 std::string_view browser) = 0;
  virtual OperationResult save_credential(const SaveCredential& request) = 0;
  virtual OperationResult update_credential(const UpdateCredential& request) = 0;
  virtual OperationResult get_totp_code(const GetTotpCode& request) = 0;
  virtual std::expected<void, std::string> quick_access_link(std::string_view origin, bool search) = 0;

  // ---- Command line and AI clients. `selector` is an AI client's resolved
  // item id, another caller's selector as sent.
  virtual std::expected<std::string, std::string> resolve_item_selector(std::string_view selector) = 0;
  virtual OperationResult cli_list(const CliList& request, const Caller& caller) = 0;
  virtual OperationResult cli_search(const CliSearch& request, const Caller& caller) = 0;
  virtual OperationResult cli_get(std::string_view selector, const CliGet& request, const Caller& caller) = 0;
  virtual OperationResult ai_fill_login(std::string_view item_id, const std::optional<std::string>& url, bool open,
                                        const Caller& caller) = 0;
  virtual OperationResult ai_fill_app(std::string_view item_id, const AiFillApp& request, const Caller& caller) = 0;
  virtual LoggedResult cli_resolve_ref(const CliResolveRef& request, const Caller& caller) = 0;
  virtual std::expected<GeneratedPasswordData, std::string> generate_password(const GenerateOptions& options) = 0;
  virtual OperationResult agent_list_ssh_keys() = 0;
  virtual OperationResult cli_create(const CliCreate& request, const Caller& caller) = 0;
  virtual OperationResult cli_update(const CliUpdate& request, const Caller& caller) = 0;
  virtual OperationResult cli_delete(const CliDelete& request, const Caller& caller) = 0;

  // ---- Projects and access requests.
  virtual OperationResult project_list(const ProjectList& request, const Caller& caller) = 0;
  virtual LoggedResult project_get(const ProjectGet& request, const Caller& caller) = 0;
  virtual OperationResult project_set_var(const ProjectSetVar& request, const Caller& caller) = 0;
  virtual OperationResult project_remove_var(const ProjectRemoveVar& request, const Caller& caller) = 0;
  virtual OperationResult project_set_env(const ProjectSetEnv& request, const Caller& caller) = 0;
  virtual OperationResult project_link(const ProjectLink& request, const Caller& caller) = 0;
  virtual OperationResult project_unlink(const ProjectUnlink& request, const Caller& caller) = 0;
  virtual OperationResult project_capture(const ProjectCapture& request, const Caller& caller) = 0;
  virtual OperationResult project_grant(std::string_view name, std::string_view stage, std::uint64_t seconds) = 0;
  virtual OperationResult request_access(const AiRequestAccess& request) = 0;

  // ---- Relay and access log.
  virtual RemoteAnswer answer_for_request(std::string_view wake_id) = 0;
  virtual bool count_live_pending(std::string_view wake_id) = 0;
  // The reads of one request, written to the AI access log together.
  virtual void log_ai_reads(std::span<const AiReadEntry> entries) = 0;
};

// The AI inbox: writes that arrive while the vault is locked.
class AiInbox {
 public:
  virtual ~AiInbox() = default;
  // Its entries now; the error is why the inbox folder cannot be found.
  virtual std::expected<std::size_t, std::string> entry_count() = 0;
  // Seals and stores the request text (with the caller the server verified,
  // when there is one); the new entry's id.
  virtual std::expected<std::string, std::string> seal_and_store(std::string_view request_text,
                                                                 std::optional<std::string_view> verified_peer) = 0;
};

// What the relay is asked for an AI request the phone must decide.
struct RelayRequest {
  std::string kind;
  std::string selector;
  std::optional<std::string> field;
  std::optional<std::string> detail;
  std::string client;
  bool verified = false;
  std::optional<std::string> project;
};

struct RelayLookup {
  std::string id;
  bool is_new = true;
};

class ApprovalRelay {
 public:
  virtual ~ApprovalRelay() = default;
  // The error is why no request could be opened (a broken lock, no random id).
  // Whether a request parked here can reach a phone at all: false in a
  // build without the relay service, where nothing would ever answer it.
  virtual bool available() const = 0;
  virtual std::expected<RelayLookup, std::string> lookup_answer(const RelayRequest& request) = 0;
  virtual void end_grant_by_id(std::string_view grant_id, std::string_view reason) = 0;
};

// The request types whose "type" the AI inbox stores while locked.
bool is_inbox_write(RequestType type) noexcept;

}  // namespace safecore::socket_requests
