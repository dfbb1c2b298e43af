// The browser extension's passkeys: the relying party bound to the page's
// origin, new passkeys kept as custom items tagged "passkey", and sign-ins
// signed only after the user confirmed them at the desktop.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace base::json {
class Writer;
}
namespace safecore::session {
class CoreState;
}

namespace safecore::native_socket {

inline constexpr std::string_view passkey_tag = "passkey";

// Standard or URL-safe base64, "=" padding optional; the error text is
// "base64 decode: " and the decoder's fault.
std::expected<base::SecretBytes, std::string> decode_b64_lenient(std::string_view text);
// Equal decoded bytes; texts that do not decode are equal only byte for byte.
bool b64_ids_equal(std::string_view a, std::string_view b);

// The page's origin in its ASCII form when the relying party id fits its host.
std::expected<std::string, std::string> webauthn_rp_origin(std::string_view rp_id,
                                                           const std::optional<std::string>& origin);
// The decoded clientDataJSON of a sign-in made on that origin.
std::expected<base::SecretString, std::string> webauthn_check_client_data(std::string_view client_data_b64,
                                                                          std::string_view origin);

// Success once the user has allowed signing in to the relying party with
// the passkey titled so, for its account (empty when it names none); else
// the reply's error text.
using PresenceCheck = std::function<std::expected<void, std::string>(std::string_view rp_id, std::string_view title,
                                                                     std::string_view account)>;

struct WebauthnCreateReply {
  std::string credential_id_b64;
  std::string attestation_object_b64;
  std::string auth_data_b64;
  std::string cose_public_key_b64;
  std::string item_id;
  std::int32_t algorithm = 0;
};
void write_webauthn_create(base::json::Writer& writer, const WebauthnCreateReply& reply);

struct WebauthnGetReply {
  std::string credential_id_b64;
  std::string auth_data_b64;
  std::string signature_b64;
  std::optional<std::string> user_handle_b64;
};
void write_webauthn_get(base::json::Writer& writer, const WebauthnGetReply& reply);

std::expected<WebauthnCreateReply, std::string> handle_webauthn_create(session::CoreState& state,
                                                                       const socket_requests::WebauthnCreate& request);
std::expected<WebauthnGetReply, std::string> webauthn_find_passkeys(session::CoreState& state,
                                                                    const socket_requests::WebauthnGet& request,
                                                                    const base::SecretString& client_data,
                                                                    const PresenceCheck& user_present);

}  // namespace safecore::native_socket
