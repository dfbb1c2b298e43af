/*
 * Supplies the Dropbox side of an OAuth sign-in with PKCE: the authorize URL, the token request
 * and the slot that holds the flow in progress. dropbox_sign_in() bundles these for the shared
 * oauth code, to which start_flow, wait and submit_code hand over. The authorize URL carries the
 * challenge and the token request later carries the verifier, so no app secret is sent. Start a
 * flow first, then wait for it, submit its code or cancel it.
 */
#include "safecore/dropbox_oauth/dropbox_oauth.hpp"

#include <fmt/format.h>

#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/app_keys.hpp"
#include "safecore/oauth/provider_sign_in.hpp"

namespace safecore::dropbox_oauth {

namespace {

using net::percent_encode;

std::string dropbox_authorize_url(const oauth::PendingOAuth& flow, std::string_view challenge) {
  // The flow's values are percent-encoded because a bare & or = in one would end its parameter
  // early. Offline access asks Dropbox for a refresh token as well.
  return fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&code_challenge={}&code_challenge_method=S256"
      "&token_access_type=offline&state={}",
      net::cloud_endpoints().dropbox_authorize, percent_encode(flow.client_id), percent_encode(flow.redirect_uri),
      percent_encode(challenge), percent_encode(flow.state.value_or("")));
}

oauth::ProviderSignIn dropbox_sign_in() {
  return {.pending = pending(),
          .client_id = oauth::client_id_from("DROPBOX_APP_KEY", oauth::built_in_dropbox_app_key()),
          .missing_client_id = "dropbox app key not set in this build",
          .sends_state = true,
          .authorize_url = dropbox_authorize_url,
          .exchange = exchange_code};
}

}  // namespace

oauth::PendingSignIn& pending() {
  // Built on the first call and kept for the life of the process, so starting, exchanging and
  // cancelling meet in the same slot.
  static oauth::PendingSignIn slot(true);
  return slot;
}

std::string loopback_redirect_uri() { return oauth::loopback_redirect_uri(); }

sync_core::SyncResult<std::string> start_flow(std::string redirect_uri, bool listen,
                                              std::chrono::milliseconds listener_lifetime) {
  return oauth::start_sign_in(dropbox_sign_in(), std::move(redirect_uri), listen, listener_lifetime);
}

sync_core::SyncResult<oauth::TokenResp> exchange_code(const base::SecretString& code,
                                                      const base::SecretString& verifier, std::string_view client_id,
                                                      std::string_view redirect_uri) {
  // The form holds the code and the verifier, so it is built in a SecretString. The redirect URI
  // must equal the one in the authorize URL, or the exchange is refused.
  base::SecretString body("code=");
  body.append(percent_encode(code.view()))
      .append("&grant_type=authorization_code&client_id=")
      .append(percent_encode(client_id))
      .append("&redirect_uri=")
      .append(percent_encode(redirect_uri))
      .append("&code_verifier=")
      .append(percent_encode(verifier.view()));
  return oauth::exchange_and_end(
      pending(), {net::cloud_endpoints().dropbox_api + "/oauth2/token", std::move(body), "Orbalen/0.1 DropboxOAuth"});
}

sync_core::SyncResult<oauth::TokenResp> wait(std::chrono::milliseconds limit) {
  return oauth::wait_for_sign_in(dropbox_sign_in(), limit);
}

sync_core::SyncResult<oauth::TokenResp> submit_code(const base::SecretString& code, std::string_view state) {
  return oauth::submit_sign_in_code(dropbox_sign_in(), code, state);
}

void cancel() { pending().cancel(); }

}  // namespace safecore::dropbox_oauth
