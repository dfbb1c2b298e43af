#include "safecore/dropbox_oauth/dropbox_oauth.hpp"

#include <fmt/format.h>

#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/app_keys.hpp"

namespace safecore::dropbox_oauth {

namespace {

using net::percent_encode;
using sync_core::SyncError;

}  // namespace

oauth::PendingSignIn& pending() {
  static oauth::PendingSignIn slot(true);
  return slot;
}

std::string loopback_redirect_uri() { return oauth::loopback_redirect_uri(); }

sync_core::SyncResult<std::string> start_flow(std::string redirect_uri, bool listen,
                                              std::chrono::milliseconds listener_lifetime) {
  const auto client_id = oauth::client_id_from("DROPBOX_APP_KEY", oauth::built_in_dropbox_app_key());
  if (!client_id) return std::unexpected(SyncError::Unavailable{"dropbox app key not set in this build"});
  auto pkce = oauth::make_pkce();
  if (!pkce) return std::unexpected(pkce.error());
  auto state = oauth::random_state();
  if (!state) return std::unexpected(state.error());
  const net::CloudEndpoints endpoints = net::cloud_endpoints();
  std::string url = fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&code_challenge={}&code_challenge_method=S256"
      "&token_access_type=offline&state={}",
      endpoints.dropbox_authorize, percent_encode(*client_id), percent_encode(redirect_uri),
      percent_encode(pkce->challenge), percent_encode(*state));
  oauth::PendingOAuth flow{{}, std::move(pkce->verifier), *client_id, std::move(redirect_uri), std::move(*state)};
  if (auto begun = oauth::begin_flow(pending(), std::move(flow), listen, listener_lifetime); !begun)
    return std::unexpected(begun.error());
  return url;
}

sync_core::SyncResult<oauth::TokenResp> exchange_code(const base::SecretString& code,
                                                      const base::SecretString& verifier, std::string_view client_id,
                                                      std::string_view redirect_uri) {
  base::SecretString body("code=");
  body.append(percent_encode(code.view()))
      .append("&grant_type=authorization_code&client_id=")
      .append(percent_encode(client_id))
      .append("&redirect_uri=")
      .append(percent_encode(redirect_uri))
      .append("&code_verifier=")
      .append(percent_encode(verifier.view()));
  auto tokens = oauth::exchange(
      {net::cloud_endpoints().dropbox_api + "/oauth2/token", std::move(body), "Orbalen/0.1 DropboxOAuth"});
  if (tokens) pending().cancel();
  return tokens;
}

sync_core::SyncResult<oauth::TokenResp> wait(std::chrono::milliseconds limit) {
  auto received = oauth::wait_for_code(pending(), limit);
  if (!received) return std::unexpected(received.error());
  return exchange_code(received->code, received->flow.verifier, received->flow.client_id, received->flow.redirect_uri);
}

sync_core::SyncResult<oauth::TokenResp> submit_code(const base::SecretString& code, std::string_view state) {
  const std::optional<oauth::PendingOAuth> flow = pending().current();
  if (!flow) return std::unexpected(SyncError::InvalidInput{"oauth not started"});
  if (!flow->state || !oauth::same_text(state, *flow->state))
    return std::unexpected(SyncError::InvalidInput{"oauth state mismatch"});
  return exchange_code(code, flow->verifier, flow->client_id, flow->redirect_uri);
}

void cancel() { pending().cancel(); }

}  // namespace safecore::dropbox_oauth
