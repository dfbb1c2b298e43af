// What the Dropbox and OneDrive sign-ins and stores share: the PKCE pair,
// the callback's query parameters and page, the token request and its reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/error.hpp"

namespace safecore::oauth {

// The token endpoint's reply: "access_token" required, "refresh_token"
// optional (absent or null is none); every other member ignored.
struct TokenResp {
  base::SecretString access_token;
  std::optional<base::SecretString> refresh_token;
};

struct Pkce {
  base::SecretString verifier;  // 32 random bytes, unpadded URL-safe Base64
  std::string challenge;        // SHA-256 of the verifier, encoded alike
};

sync_core::SyncResult<Pkce> make_pkce();
// 32 random bytes as unpadded URL-safe Base64 (the Dropbox state).
sync_core::SyncResult<std::string> random_state();

// The decoded value of `name` in the query of an HTTP request line ("+" is a
// space, "%XY" a byte, any other "%" kept); none when absent.
std::optional<base::SecretString> query_param(std::string_view request_line, std::string_view name);

std::string callback_page(std::string_view title, std::string_view text);

// Equal length and equal bytes, every byte examined.
bool same_text(std::string_view a, std::string_view b) noexcept;

sync_core::SyncResult<TokenResp> parse_token_resp(std::string_view text);

struct TokenRequest {
  std::string url;
  base::SecretString body;  // form-encoded
  std::string user_agent;
};

// POSTs a form-encoded token request (a code's exchange, a refresh) with `agent`.
net::HttpResult post_token_form(const net::HttpAgent& agent, std::string url, const base::SecretString& body);

// POSTs the form with a fresh agent (30 s); failures as "oauth token
// exchange: ...", "oauth body: ..." and "oauth parse: ...".
sync_core::SyncResult<TokenResp> exchange(const TokenRequest& request);

}  // namespace safecore::oauth
