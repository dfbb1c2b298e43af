// The steps both providers' sign-ins take alike: the start (the client id,
// the PKCE pair, the state where the provider sends one, the flow and its
// listener), the wait for the listener's code, the app link's code and the
// exchange that ends the flow. What each provider writes itself: its
// authorization URL and its token request.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/oauth/pending_sign_in.hpp"
#include "safecore/oauth/sign_in.hpp"

namespace safecore::oauth {

// The code-for-token exchange of one provider.
using CodeExchange =
    std::function<sync_core::SyncResult<TokenResp>(const base::SecretString& code, const base::SecretString& verifier,
                                                   std::string_view client_id, std::string_view redirect_uri)>;

struct ProviderSignIn {
  PendingSignIn& pending;
  // None: the build has no key, and the start is refused with `missing_client_id`.
  std::optional<std::string> client_id;
  std::string_view missing_client_id;
  bool sends_state = false;
  // The authorization URL of a flow about to begin, for its PKCE challenge.
  std::function<std::string(const PendingOAuth& flow, std::string_view challenge)> authorize_url;
  CodeExchange exchange;
};

// The authorization URL; with `listen`, the loopback listener is open when it returns.
sync_core::SyncResult<std::string> start_sign_in(const ProviderSignIn& provider, std::string redirect_uri, bool listen,
                                                 std::chrono::milliseconds listener_lifetime);
// Waits for the listener's code, then exchanges it.
sync_core::SyncResult<TokenResp> wait_for_sign_in(const ProviderSignIn& provider, std::chrono::milliseconds limit);
// Exchanges a code from the app's own link; with a provider that sends a
// state, only with the flow's state.
sync_core::SyncResult<TokenResp> submit_sign_in_code(const ProviderSignIn& provider, const base::SecretString& code,
                                                     std::string_view state);
// The token request; on success the pending flow is cleared.
sync_core::SyncResult<TokenResp> exchange_and_end(PendingSignIn& pending, const TokenRequest& request);

}  // namespace safecore::oauth
