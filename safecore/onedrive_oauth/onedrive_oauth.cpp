#include "safecore/onedrive_oauth/onedrive_oauth.hpp"

#include <fmt/format.h>

#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/app_keys.hpp"

namespace safecore::onedrive_oauth {

namespace {

using net::percent_encode;
using sync_core::SyncError;

}  // namespace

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
  const auto id = client_id();
  if (!id) return std::unexpected(SyncError::Unavailable{"onedrive app key not set in this build"});
  auto pkce = oauth::make_pkce();
  if (!pkce) return std::unexpected(pkce.error());
  const net::CloudEndpoints endpoints = net::cloud_endpoints();
  std::string url = fmt::format(
      "{}/consumers/oauth2/v2.0/authorize?client_id={}&response_type=code&redirect_uri={}&scope={}"
      "&code_challenge={}&code_challenge_method=S256&response_mode=query",
      endpoints.microsoft_login, percent_encode(*id), percent_encode(redirect_uri), percent_encode(scope),
      percent_encode(pkce->challenge));
  oauth::PendingOAuth flow{{}, std::move(pkce->verifier), *id, std::move(redirect_uri), std::nullopt};
  if (auto begun = oauth::begin_flow(pending(), std::move(flow), listen, listener_lifetime); !begun)
    return std::unexpected(begun.error());
  return url;
}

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
  auto tokens = oauth::exchange({net::cloud_endpoints().microsoft_login + "/consumers/oauth2/v2.0/token",
                                 std::move(body), "Orbalen/0.1 OneDriveOAuth"});
  if (!tokens) return tokens;
  pending().cancel();
  if (!tokens->refresh_token) tokens->refresh_token = base::SecretString();
  return tokens;
}

sync_core::SyncResult<oauth::TokenResp> wait(std::chrono::milliseconds limit) {
  auto received = oauth::wait_for_code(pending(), limit);
  if (!received) return std::unexpected(received.error());
  return exchange_code(received->code, received->flow.verifier, received->flow.client_id, received->flow.redirect_uri);
}

sync_core::SyncResult<oauth::TokenResp> submit_code(const base::SecretString& code) {
  const std::optional<oauth::PendingOAuth> flow = pending().current();
  if (!flow) return std::unexpected(SyncError::InvalidInput{"oauth not started"});
  return exchange_code(code, flow->verifier, flow->client_id, flow->redirect_uri);
}

void cancel() { pending().cancel(); }

}  // namespace safecore::onedrive_oauth
