#include "safecore/oauth/provider_sign_in.hpp"

namespace safecore::oauth {

using sync_core::SyncError;

sync_core::SyncResult<std::string> start_sign_in(const ProviderSignIn& provider, std::string redirect_uri, bool listen,
                                                 std::chrono::milliseconds listener_lifetime) {
  if (!provider.client_id) return std::unexpected(SyncError::Unavailable{std::string(provider.missing_client_id)});
  auto pkce = make_pkce();
  if (!pkce) return std::unexpected(pkce.error());
  std::optional<std::string> state;
  if (provider.sends_state) {
    auto made = random_state();
    if (!made) return std::unexpected(made.error());
    state = std::move(*made);
  }
  PendingOAuth flow{{}, std::move(pkce->verifier), *provider.client_id, std::move(redirect_uri), std::move(state)};
  std::string url = provider.authorize_url(flow, pkce->challenge);
  if (auto begun = begin_flow(provider.pending, std::move(flow), listen, listener_lifetime); !begun)
    return std::unexpected(begun.error());
  return url;
}

sync_core::SyncResult<TokenResp> wait_for_sign_in(const ProviderSignIn& provider, std::chrono::milliseconds limit) {
  auto received = wait_for_code(provider.pending, limit);
  if (!received) return std::unexpected(received.error());
  return provider.exchange(received->code, received->flow.verifier, received->flow.client_id,
                           received->flow.redirect_uri);
}

sync_core::SyncResult<TokenResp> submit_sign_in_code(const ProviderSignIn& provider, const base::SecretString& code,
                                                     std::string_view state) {
  const std::optional<PendingOAuth> flow = provider.pending.current();
  if (!flow) return std::unexpected(SyncError::InvalidInput{"oauth not started"});
  if (provider.sends_state && (!flow->state || !same_text(state, *flow->state)))
    return std::unexpected(SyncError::InvalidInput{"oauth state mismatch"});
  return provider.exchange(code, flow->verifier, flow->client_id, flow->redirect_uri);
}

sync_core::SyncResult<TokenResp> exchange_and_end(PendingSignIn& pending, const TokenRequest& request) {
  auto tokens = exchange(request);
  if (tokens) pending.cancel();
  return tokens;
}

}  // namespace safecore::oauth
