// The browser extension's login operations: the candidates for a site, a
// login's credentials and one-time code for an origin it lists, saving a
// captured login and changing its password. Each login address admits a
// site under its own match mode.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/hosts/url_match.hpp"
#include "safecore/session/session.hpp"
#include "safecore/socket_requests/native_request.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace base::json {
class Writer;
}
namespace safecore::session {
class CoreState;
}

namespace safecore::native_socket {

// The host of an absolute URL (lower case, IDNA ASCII form); else the text.
std::string host_of(std::string_view text);
// An absolute URL whose scheme is https.
bool is_https(std::string_view text);
// A login's site URLs: its address texts, then its non-blank URL custom
// fields, trimmed. None for other kinds.
std::vector<std::string> site_urls(const vault_core::ItemPayload& payload);
// Whether one of the login's addresses admits the (lower-case) host under
// its match mode: never nothing, host and exact the same host, base domain
// the same host or registrable domain; URL custom fields as base domain.
bool login_admits_host(const vault_core::ItemPayload& payload, std::string_view host);

// The unlocked vault's session that holds the item (archived and trashed
// entries count), else the active vault's; none when neither is open.
session::Session* session_holding_item(session::SessionMap& sessions, const base::Uuid& id, std::string_view active);

struct FillCandidate {
  std::string id;
  std::string title;
  std::optional<std::string> username;
  std::vector<std::string> urls;
  bool favorite = false;
  std::int64_t last_used_at = 0;
  std::int64_t updated_at = 0;
  hosts::HostNearness nearness = hosts::HostNearness::same_host;
};

// Every unlocked vault's live logins for the host: those on the host itself
// first, then a parent or child host, then the registrable domain; within
// each, favourites first, then by last use and last change; logins with autofill turned off are left out.
std::expected<std::vector<FillCandidate>, std::string> handle_get_candidates(session::CoreState& state,
                                                                             std::string_view host);
void write_candidates(base::json::Writer& writer, const std::vector<FillCandidate>& candidates);

// Asked before a login marked for re-authentication releases its values:
// success when the user confirmed at the desktop, else the error text.
using ReauthCheck = std::function<std::expected<void, std::string>(std::string_view title)>;

struct CredentialsReply {
  std::optional<base::SecretString> username;
  std::optional<base::SecretString> password;
  std::optional<base::SecretString> totp;  // kept null: a fill needs the code, never the secret
  std::optional<base::SecretString> totp_code;
  std::optional<std::uint32_t> totp_remaining;
};
void write_credentials(base::json::Writer& writer, const CredentialsReply& reply);

struct TotpCodeReply {
  base::SecretString code;
  std::uint32_t remaining_seconds = 0;
};

std::expected<CredentialsReply, std::string> handle_fetch_credentials(session::CoreState& state,
                                                                      const socket_requests::FetchCredentials& request,
                                                                      const ReauthCheck& reauth);
std::expected<TotpCodeReply, std::string> handle_get_totp_code(session::CoreState& state,
                                                               const socket_requests::GetTotpCode& request,
                                                               const ReauthCheck& reauth);
// The id of the item written.
std::expected<std::string, std::string> handle_save_credential(session::CoreState& state,
                                                               const socket_requests::SaveCredential& request);
std::expected<std::string, std::string> handle_update_credential(session::CoreState& state,
                                                                 const socket_requests::UpdateCredential& request);

}  // namespace safecore::native_socket
