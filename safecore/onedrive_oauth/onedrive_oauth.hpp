// Signing in to OneDrive (Microsoft personal accounts): authorization code
// with PKCE (S256), no state, as a public client; the code comes back to the
// loopback listener or through the app's own link.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/oauth/pending_sign_in.hpp"
#include "safecore/oauth/sign_in.hpp"

namespace safecore::onedrive_oauth {

inline constexpr std::string_view app_redirect_uri = "orbalen://oauth/onedrive";
inline constexpr std::string_view scope = "Files.ReadWrite.AppFolder offline_access";

// The client id: "ONEDRIVE_APP_KEY", else the built-in one; none without either.
std::optional<std::string> client_id();

// "http://localhost:<port>/callback" for the configured loopback port.
std::string loopback_redirect_uri();

// The authorization URL; with `listen`, the loopback listener is open when
// it returns. Unavailable "onedrive app key not set in this build" without a client id.
sync_core::SyncResult<std::string> start_flow(std::string redirect_uri, bool listen,
                                              std::chrono::milliseconds listener_lifetime = std::chrono::seconds(180));
// On success the pending flow is cleared; an absent refresh token becomes empty.
sync_core::SyncResult<oauth::TokenResp> exchange_code(const base::SecretString& code,
                                                      const base::SecretString& verifier, std::string_view client_id,
                                                      std::string_view redirect_uri);
sync_core::SyncResult<oauth::TokenResp> wait(std::chrono::milliseconds limit = std::chrono::seconds(180));
sync_core::SyncResult<oauth::TokenResp> submit_code(const base::SecretString& code);
void cancel();

oauth::PendingSignIn& pending();

}  // namespace safecore::onedrive_oauth
