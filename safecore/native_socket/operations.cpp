#include "safecore/native_socket/operations.hpp"

#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/native_socket/dispatch.hpp"

namespace safecore::native_socket {

namespace {

std::unexpected<std::string> unavailable() { return std::unexpected(std::string(not_available_error)); }

}  // namespace

OperationResult LocalOperations::get_candidates(const GetCandidates&) { return unavailable(); }
OperationResult LocalOperations::popup_list(const PopupList&) { return unavailable(); }
OperationResult LocalOperations::popup_item(const PopupItem&) { return unavailable(); }
OperationResult LocalOperations::popup_reveal(const PopupReveal&) { return unavailable(); }
std::expected<void, std::string> LocalOperations::popup_copy(const PopupCopy&) { return unavailable(); }
OperationResult LocalOperations::fetch_credentials(const FetchCredentials&) { return unavailable(); }
std::expected<std::string, std::string> LocalOperations::webauthn_rp_origin(std::string_view,
                                                                            const std::optional<std::string>&) {
  return unavailable();
}
OperationResult LocalOperations::webauthn_create(const WebauthnCreate&) { return unavailable(); }
std::expected<base::SecretString, std::string> LocalOperations::webauthn_check_client_data(std::string_view,
                                                                                           std::string_view) {
  return unavailable();
}
OperationResult LocalOperations::webauthn_find_passkeys(const WebauthnGet&, const base::SecretString&) {
  return unavailable();
}
OperationResult LocalOperations::save_credential(const SaveCredential&) { return unavailable(); }
OperationResult LocalOperations::update_credential(const UpdateCredential&) { return unavailable(); }
OperationResult LocalOperations::get_totp_code(const GetTotpCode&) { return unavailable(); }
std::expected<void, std::string> LocalOperations::quick_access_link(std::string_view, bool) { return unavailable(); }

std::expected<std::string, std::string> LocalOperations::resolve_item_selector(std::string_view) {
  return unavailable();
}
OperationResult LocalOperations::cli_list(const CliList&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::cli_search(const CliSearch&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::cli_get(std::string_view, const CliGet&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::ai_fill_login(std::string_view, const std::optional<std::string>&, bool,
                                               const Caller&) {
  return unavailable();
}
OperationResult LocalOperations::ai_fill_app(std::string_view, const AiFillApp&, const Caller&) {
  return unavailable();
}
LoggedResult LocalOperations::cli_resolve_ref(const CliResolveRef&, const Caller&) { return unavailable(); }
std::expected<GeneratedPasswordData, std::string> LocalOperations::generate_password(const GenerateOptions& options) {
  api::crypto::PasswordGeneratorOptions wanted;
  wanted.length = options.length;
  wanted.lowercase = options.lowercase;
  wanted.uppercase = options.uppercase;
  wanted.digits = options.digits;
  wanted.symbols = options.symbols;
  wanted.exclude_ambiguous = options.exclude_ambiguous;
  auto generated = api::crypto::generate_password(std::move(wanted));
  if (!generated) return std::unexpected(generated.error().debug());
  return GeneratedPasswordData{std::move(generated->password), generated->entropy_bits};
}
OperationResult LocalOperations::agent_list_ssh_keys() { return unavailable(); }
OperationResult LocalOperations::cli_create(const CliCreate&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::cli_update(const CliUpdate&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::cli_delete(const CliDelete&, const Caller&) { return unavailable(); }

OperationResult LocalOperations::project_list(const ProjectList&, const Caller&) { return unavailable(); }
LoggedResult LocalOperations::project_get(const ProjectGet&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_set_var(const ProjectSetVar&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_remove_var(const ProjectRemoveVar&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_set_env(const ProjectSetEnv&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_link(const ProjectLink&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_unlink(const ProjectUnlink&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_capture(const ProjectCapture&, const Caller&) { return unavailable(); }
OperationResult LocalOperations::project_grant(std::string_view, std::string_view, std::uint64_t) {
  return unavailable();
}
OperationResult LocalOperations::request_access(const AiRequestAccess&) { return unavailable(); }

RemoteAnswer LocalOperations::answer_for_request(std::string_view) { return {}; }
bool LocalOperations::count_live_pending(std::string_view) { return false; }
void LocalOperations::log_ai_read(const AiReadEntry&) {}

bool is_inbox_write(RequestType type) noexcept {
  switch (type) {
    case RequestType::cli_create:
    case RequestType::project_set_var:
    case RequestType::project_set_env:
    case RequestType::project_link:
    case RequestType::project_capture: return true;
    default: return false;
  }
}

}  // namespace safecore::native_socket
