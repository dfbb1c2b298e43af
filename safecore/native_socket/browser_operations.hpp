// The browser extension's operations of this build (logins, the popup and
// passkeys) on top of the command-line and AI client operations.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "safecore/native_socket/client_operations.hpp"

namespace safecore::native_socket {

namespace popup {
class PopupState;
}

// What the browser operations add to the client services; every reference outlives them.
struct BrowserServices {
  popup::PopupState& popup;
  UrlOpener open_url;
};

class BrowserOperations : public ClientOperations {
 public:
  BrowserOperations(ClientServices client, BrowserServices browser);

  socket_requests::OperationResult get_candidates(const socket_requests::GetCandidates& request) override;
  socket_requests::OperationResult fetch_credentials(const socket_requests::FetchCredentials& request) override;
  socket_requests::OperationResult get_totp_code(const socket_requests::GetTotpCode& request) override;
  socket_requests::OperationResult save_credential(const socket_requests::SaveCredential& request) override;
  socket_requests::OperationResult update_credential(const socket_requests::UpdateCredential& request) override;
  std::expected<void, std::string> quick_access_link(std::string_view origin, bool search) override;

  socket_requests::OperationResult popup_list(const socket_requests::PopupList& request) override;
  socket_requests::OperationResult popup_item(const socket_requests::PopupItem& request) override;
  socket_requests::OperationResult popup_reveal(const socket_requests::PopupReveal& request) override;
  std::expected<void, std::string> popup_copy(const socket_requests::PopupCopy& request) override;

  std::expected<std::string, std::string> webauthn_rp_origin(std::string_view rp_id,
                                                             const std::optional<std::string>& origin) override;
  socket_requests::OperationResult webauthn_create(const socket_requests::WebauthnCreate& request,
                                                   std::string_view browser) override;
  std::expected<base::SecretString, std::string> webauthn_check_client_data(std::string_view client_data_b64,
                                                                            std::string_view origin) override;
  socket_requests::OperationResult webauthn_find_passkeys(const socket_requests::WebauthnGet& request,
                                                          const base::SecretString& client_data,
                                                          std::string_view browser) override;

 private:
  // The user's word at the desktop, asked through the confirmation registry.
  // The card of `kind` (the desktop's texts for it), waited for.
  std::expected<void, std::string> confirmed(std::string_view kind, std::string_view detail);
  std::expected<void, std::string> reauth(std::string_view title);

  session::CoreState& state_;
  cli_confirm::ConfirmRegistry& confirmations_;
  BrowserServices browser_;
};

// "orbalen://quick-access?origin=" and the form-urlencoded origin, with
// "&search=1" when asked.
std::string quick_access_url(std::string_view origin, bool search);

}  // namespace safecore::native_socket
