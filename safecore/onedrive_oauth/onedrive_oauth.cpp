/*
 * Supplies the OneDrive half of the sign-in: the authorization URL, the code's exchange and the
 * client id, which onedrive_sign_in bundles for the shared functions in oauth. Starting, waiting
 * and submitting a code hand that bundle on, and all of them work on the one slot behind
 * pending(). A flow must be started before its code can be waited for or submitted.
 */
#include "safecore/onedrive_oauth/onedrive_oauth.hpp"

#include <fmt/format.h>

#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/app_keys.hpp"
#include "safecore/oauth/provider_sign_in.hpp"

namespace safecore::onedrive_oauth {

namespace {

using net::percent_encode;

// Carries only the challenge; the verifier is first sent in exchange_code. The redirect URI must
// be the same text in both requests, or the token endpoint refuses the code.
std::string onedrive_authorize_url(const oauth::PendingOAuth& flow, std::string_view challenge) {
  return fmt::format(
      "{}/consumers/oauth2/v2.0/authorize?client_id={}&response_type=code&redirect_uri={}&scope={}"
      "&code_challenge={}&code_challenge_method=S256&response_mode=query",
      net::cloud_endpoints().microsoft_login, percent_encode(flow.client_id), percent_encode(flow.redirect_uri),
      percent_encode(scope), percent_encode(challenge));
}

// Built anew for each call, so the client id is looked up each time.
oauth::ProviderSignIn onedrive_sign_in() {
  return {.pending = pending(),
          .client_id = client_id(),
          .missing_client_id = "onedrive app key not set in this build",
          .sends_state = false,
          .authorize_url = onedrive_authorize_url,
          .exchange = exchange_code};
}

}  // namespace

// One slot for the whole process, created on first use; the language makes that creation
// thread-safe.
oauth::PendingSignIn& pending() {
  static oauth::PendingSignIn slot(false);
  return slot;
}

std::optional<std::string> client_id() {
  return oauth::client_id_from("ONEDRIVE_APP_KEY", oauth::built_in_onedrive_client_id());
}

std::string loopback_redirect_uri() { return oauth::loopback_redirect_uri(); }

sync_core::SyncResult<std::string> start_flow(std::string redirect_uri, bool listen,
                                              std::chrono::milliseconds listener_lifetime) {
  return oauth::start_sign_in(onedrive_sign_in(), std::move(redirect_uri), listen, listener_lifetime);
}

// Each value is percent-encoded, so a "&" or "=" inside a code cannot split the form.
sync_core::SyncResult<oauth::TokenResp> exchange_code(const base::SecretString& code,
                                                      const base::SecretString& verifier, std::string_view client_id,
                                                      std::string_view redirect_uri) {
  base::SecretString body("client_id=");
  body.append(percent_encode(client_id))
      .append("&grant_type=authorization_code&code=")
      .append(percent_encode(code.view()))
      .append("&redirect_uri=")
      .append(percent_encode(redirect_uri))
      .append("&code_verifier=")
      .append(percent_encode(verifier.view()))
      .append("&scope=")
      .append(percent_encode(scope));
  // Takes the pending slot along, so that success also ends the flow.
  auto tokens =
      oauth::exchange_and_end(pending(), {net::cloud_endpoints().microsoft_login + "/consumers/oauth2/v2.0/token",
                                          std::move(body), "Orbalen/0.1 OneDriveOAuth"});
  // After a success refresh_token therefore holds a value, and an empty one means that none was
  // granted.
  if (tokens && !tokens->refresh_token) tokens->refresh_token = base::SecretString();
  return tokens;
}

sync_core::SyncResult<oauth::TokenResp> wait(std::chrono::milliseconds limit) {
  return oauth::wait_for_sign_in(onedrive_sign_in(), limit);
}

sync_core::SyncResult<oauth::TokenResp> submit_code(const base::SecretString& code) {
  return oauth::submit_sign_in_code(onedrive_sign_in(), code, {});
}

void cancel() { pending().cancel(); }

}  // namespace safecore::onedrive_oauth
